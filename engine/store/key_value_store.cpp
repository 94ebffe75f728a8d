// The typed key-value store: a JSON object in memory, and its file form with atomic flush.
#include "engine/store/key_value_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "engine/core/number_text.h"

namespace engine {

struct KeyValueStore::Data {
    nlohmann::json values = nlohmann::json::object();
};

KeyValueStore::KeyValueStore() : data_(std::make_unique<Data>()) {}
KeyValueStore::~KeyValueStore() = default;

namespace {

const nlohmann::json* lookup(const nlohmann::json& obj, const std::string& key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

int toInt(double d) {
    if (std::isnan(d)) return 0;
    if (d >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (d <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

}  // namespace

bool KeyValueStore::getBool(const std::string& key) const {
    const nlohmann::json* v = lookup(data_->values, key);
    return v && v->is_boolean() ? v->get<bool>() : false;
}

int KeyValueStore::getInt(const std::string& key) const {
    const nlohmann::json* v = lookup(data_->values, key);
    if (!v) return 0;
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        const auto i = v->get<std::int64_t>();
        return static_cast<int>(
            std::clamp<std::int64_t>(i, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                   ? std::numeric_limits<int>::max()
                   : static_cast<int>(u);
    }
    if (v->is_number_float()) return toInt(v->get<double>());
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    return 0;
}

float KeyValueStore::getFloat(const std::string& key) const {
    const nlohmann::json* v = lookup(data_->values, key);
    if (!v) return 0.0f;
    if (v->is_number()) return static_cast<float>(v->get<double>());
    if (v->is_boolean()) return v->get<bool>() ? 1.0f : 0.0f;
    return 0.0f;
}

std::string KeyValueStore::getString(const std::string& key) const {
    const nlohmann::json* v = lookup(data_->values, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

void KeyValueStore::setBool(const std::string& key, bool value) {
    data_->values[key] = value;
}
void KeyValueStore::setInt(const std::string& key, int value) {
    data_->values[key] = value;
}

void KeyValueStore::setFloat(const std::string& key, float value) {
    // Kept as the shortest decimal that reads back as the same float, so 0.1f is written 0.1 rather
    // than 0.10000000149011612. JSON has no NaN or infinity: those are kept as 0.0.
    if (!std::isfinite(value)) {
        data_->values[key] = 0.0;
        return;
    }
    data_->values[key] = shortestDecimal(value);
}

void KeyValueStore::setString(const std::string& key, const std::string& value) {
    data_->values[key] = value;
}

bool KeyValueStore::has(const std::string& key) const {
    return data_->values.contains(key);
}

void KeyValueStore::flush() {
    ++flushes_;
}

std::string KeyValueStore::toJson() const {
    // Bytes that are not UTF-8 are replaced rather than failing the whole store.
    return data_->values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// storeJsonFault's rules; on success `out` holds the parsed object.
std::string parseStoreJson(std::string_view text, nlohmann::json& out) {
    if (text.size() > kMaxStoreBytes)
        return "larger than " + std::to_string(kMaxStoreBytes / 1024) + " KiB, far above any real save";
    // Nesting is measured before parsing, so that the parser and everything after it (copying,
    // writing, freeing) only ever sees shallow values.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        // JSON has no place for a NUL byte; the parser would stop at one and ignore what follows.
        if (c == '\0') return "not valid JSON (it holds NUL bytes)";
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxStoreNesting)
                return "values nested deeper than " + std::to_string(kMaxStoreNesting) + " levels";
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return "not valid JSON";
    if (!parsed.is_object()) return "not a JSON object";
    out = std::move(parsed);
    return "";
}

}  // namespace

std::string storeJsonFault(std::string_view text) {
    nlohmann::json ignored;
    return parseStoreJson(text, ignored);
}

void KeyValueStore::loadJson(const std::string& json) {
    nlohmann::json parsed;
    const std::string fault = parseStoreJson(json, parsed);
    if (!fault.empty()) throw std::runtime_error("store data is " + fault);
    data_->values = std::move(parsed);
}

// ---------------------------------------------------------------- FileStore

std::string corruptName(const std::string& name) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return name + ".corrupt-" + buf;
}

namespace {

namespace fs = std::filesystem;

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

StoreError refusal(const std::string& path, const std::string& what) {
    return StoreError("save file " + path + " " + what + "; refusing to read, move or replace it");
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads at most `limit` + 1 bytes, so that an oversized file is noticed without reading it whole.
bool readUpTo(int fd, std::size_t limit, std::string& out) {
    char buf[65536];
    while (out.size() <= limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// "store.json.tmp-<pid>-<n>": the temporary files of one writer, told apart by process id.
const char* const kTempInfix = ".tmp-";

// The process id in a temporary name of ours for `base`, or 0 when `name` is not one.
long tempOwner(const std::string& name, const std::string& base) {
    const std::string prefix = base + kTempInfix;
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const char* p = name.c_str() + prefix.size();
    const char* end = name.c_str() + name.size();
    long pid = 0;
    auto [afterPid, ec] = std::from_chars(p, end, pid);
    if (ec != std::errc() || afterPid == p || afterPid == end || *afterPid != '-' || pid <= 0) return 0;
    long n = 0;
    auto [afterN, ec2] = std::from_chars(afterPid + 1, end, n);
    if (ec2 != std::errc() || afterN != end) return 0;
    return pid;
}

}  // namespace

FileStore::FileStore(std::string path) : path_(std::move(path)), file_(path_) {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {  // nothing saved yet
            removeStaleTemporaries();
            return;
        }
        throw refusal(path_, std::string("cannot be looked at (") + std::strerror(errno) + ")");
    }
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (::stat(path_.c_str(), &target) != 0)
            throw refusal(path_, std::string("is a link to nothing usable (") + std::strerror(errno) + ")");
        if (!S_ISREG(target.st_mode))
            throw refusal(path_, std::string("is a link to ") + kindOf(target.st_mode));
        std::error_code ec;
        const fs::path resolved = fs::canonical(path_, ec);
        if (ec) throw refusal(path_, "is a link that cannot be resolved (" + ec.message() + ")");
        file_ = resolved.string();
    } else if (!S_ISREG(st.st_mode)) {
        throw refusal(path_, std::string("is ") + kindOf(st.st_mode));
    }
    removeStaleTemporaries();
    load();
}

void FileStore::load() {
    // O_NONBLOCK: should the path be swapped for a FIFO after the check above, opening it does
    // not wait for a writer; the fstat below then refuses it.
    const int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return moveAside(std::string("cannot be opened: ") + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw refusal(file_, "is no longer a regular file");
    }
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxStoreBytes) {
        ::close(fd);
        return moveAside("larger than " + std::to_string(kMaxStoreBytes / 1024) +
                         " KiB, far above any real save");
    }
    std::string text;
    const bool read = readUpTo(fd, kMaxStoreBytes, text);
    const int readErrno = errno;
    ::close(fd);
    if (!read) return moveAside(std::string("cannot be read: ") + std::strerror(readErrno));
    try {
        loadJson(text);
    } catch (const std::runtime_error& e) {
        data_->values = nlohmann::json::object();
        moveAside(e.what());
    }
}

// Moves an unreadable store file aside (never deletes it) and says so once on stderr. When it
// cannot be moved, it is kept in place and this run saves nothing, so it is never overwritten.
void FileStore::moveAside(const std::string& why) {
    const std::string base = corruptName(file_);
    std::string target = base;
    std::error_code ec;
    for (int n = 2; fs::exists(target, ec) || fs::is_symlink(target, ec); ++n)
        target = base + "-" + std::to_string(n);
    fs::rename(file_, target, ec);
    if (ec) {
        keepFile_ = true;
        std::fprintf(stderr,
                     "store: %s is unreadable (%s) and could not be moved aside (%s); it is kept as it is "
                     "and nothing will be saved this run\n",
                     file_.c_str(), why.c_str(), ec.message().c_str());
    } else {
        std::fprintf(stderr, "store: %s is unreadable (%s); moved it to %s and started empty\n",
                     file_.c_str(), why.c_str(), target.c_str());
    }
}

// Removes temporary files of this store's naming whose writer no longer runs (a crash or a kill
// during a flush leaves them), and the older single "NAME.tmp" form.
void FileStore::removeStaleTemporaries() const {
    const fs::path file(file_);
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const std::string base = file.filename().string();
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        const long pid = tempOwner(name, base);
        // One of this process's own can only be left over: its flushes finish before they return.
        const bool stale = name == base + ".tmp" || pid == static_cast<long>(::getpid()) ||
                           (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (!stale) continue;
        std::error_code typeEc;
        if (entry.is_symlink(typeEc) || !entry.is_regular_file(typeEc)) continue;
        ::unlink(entry.path().c_str());
    }
}

void FileStore::flush() {
    KeyValueStore::flush();
    if (keepFile_) {
        lastError_ = "the unreadable save file " + file_ + " is kept in place, so nothing is saved";
        std::fprintf(stderr, "store: flush of %s refused (%s)\n", path_.c_str(), lastError_.c_str());
        return;
    }
    const std::string bytes = toJson() + "\n";
    std::string tmp;
    auto fail = [&](const std::string& what) {
        lastError_ = what + " " + tmp + ": " + std::strerror(errno);
        if (!tmp.empty()) ::unlink(tmp.c_str());
        std::fprintf(stderr, "store: flush of %s failed (%s); the previous file is kept\n", path_.c_str(),
                     lastError_.c_str());
    };
    const fs::path parent = fs::path(file_).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);  // a failure shows up as the open's error below
    }
    // A name of this writer's own: two processes on one save never write into each other's file.
    static unsigned long sequence = 0;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = file_ + kTempInfix + std::to_string(::getpid()) + "-" + std::to_string(++sequence);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int saved = errno;
        tmp.clear();
        errno = saved;
        return fail("cannot create a temporary file beside " + file_ + ":");
    }
    if (!writeAll(fd, bytes)) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return fail("cannot write");
    }
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return fail("cannot sync");
    }
    if (::close(fd) != 0) return fail("cannot close");
    if (beforeRename_ && !beforeRename_(tmp)) {
        lastError_ = "flush abandoned before the rename";
        return;
    }
    // Whatever took the save's place meanwhile, if it is not a regular file, is left alone.
    struct stat st {};
    if (::lstat(file_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = EEXIST;
        return fail(file_ + " is now " + kindOf(st.st_mode) + "; not replacing it with");
    }
    if (::rename(tmp.c_str(), file_.c_str()) != 0) return fail("cannot rename");
    // The rename itself is durable only once the folder holding it is synced.
    const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    lastError_.clear();
}

}  // namespace engine
