// The typed key-value store: a JSON object in memory, and its file form with atomic flush.
#include "engine/store/key_value_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include <utility>

#include "engine/base/number_text.h"
#include "engine/store/atomic_file.h"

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

std::vector<std::string> KeyValueStore::takeNotice() {
    return std::exchange(notice_, {});
}

void KeyValueStore::noticeUnreadable(bool movedAside) {
    notice_ = {"Your saved progress could not be read",
               movedAside ? "It was kept aside and a new save begun"
                          : "It is kept as it was; nothing is saved this time"};
}

void KeyValueStore::noteFlushOutcome(const std::string& problem) {
    if (!problem.empty() && !failing_)
        notice_ = {"Your progress could not be saved", "The game goes on and tries again later"};
    failing_ = !problem.empty();
}

std::string KeyValueStore::saveText(std::string& problem) const {
    std::string text = toJson() + "\n";
    problem = storeJsonFault(text);
    if (problem.empty()) return text;
    problem =
        "the store would be " + problem + " (" + std::to_string(text.size()) + " bytes), so it is not saved";
    return "";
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

StoreError refusal(const std::string& path, const std::string& what) {
    return StoreError("save file " + path + " " + what + "; refusing to read, move or replace it");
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

}  // namespace

FileStore::FileStore(std::string path) : path_(std::move(path)), file_(path_) {
    struct stat st {};
    if (::lstat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {  // nothing saved yet
            removeStaleTemporaries(file_);
            return;
        }
        throw refusal(path_, std::string("cannot be looked at (") + std::strerror(errno) + ")");
    }
    if (S_ISLNK(st.st_mode)) {
        struct stat target {};
        if (::stat(path_.c_str(), &target) != 0)
            throw refusal(path_, std::string("is a link to nothing usable (") + std::strerror(errno) + ")");
        if (!S_ISREG(target.st_mode))
            throw refusal(path_, std::string("is a link to ") + fileKindName(target.st_mode));
        std::error_code ec;
        const fs::path resolved = fs::canonical(path_, ec);
        if (ec) throw refusal(path_, "is a link that cannot be resolved (" + ec.message() + ")");
        file_ = resolved.string();
    } else if (!S_ISREG(st.st_mode)) {
        throw refusal(path_, std::string("is ") + fileKindName(st.st_mode));
    }
    removeStaleTemporaries(file_);
    load();
}

void FileStore::load() {
    // O_NONBLOCK: should the path be swapped for a FIFO after the check above, opening it does
    // not wait for a writer; the fstat below then refuses it.
    // A file that cannot be opened or read may be perfectly good (a permission, a disk that comes
    // back): it is not moved aside or replaced, and the game does not start on an empty store.
    const int fd = ::open(file_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw refusal(file_, std::string("cannot be opened (") + std::strerror(errno) + ")");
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
    if (!read) throw refusal(file_, std::string("cannot be read (") + std::strerror(readErrno) + ")");
    try {
        loadJson(text);
        onDisk_ = std::move(text);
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
        noticeUnreadable(false);
        std::fprintf(stderr,
                     "store: %s is unreadable (%s) and could not be moved aside (%s); it is kept as it is "
                     "and nothing will be saved this run\n",
                     file_.c_str(), why.c_str(), ec.message().c_str());
    } else {
        noticeUnreadable(true);
        std::fprintf(stderr, "store: %s is unreadable (%s); moved it to %s and started empty\n",
                     file_.c_str(), why.c_str(), target.c_str());
    }
}

void FileStore::flush() {
    KeyValueStore::flush();
    if (keepFile_) {
        lastError_ = "the unreadable save file " + file_ + " is kept in place, so nothing is saved";
        std::fprintf(stderr, "store: flush of %s refused (%s)\n", path_.c_str(), lastError_.c_str());
        return;
    }
    std::string problem;
    std::string text = saveText(problem);
    if (!text.empty() && lastError_.empty() && text == onDisk_) {
        noteFlushOutcome("");
        return;
    }
    const fs::path parent = fs::path(file_).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);  // a failure shows up as the write's error
    }
    if (!text.empty() && writeFileAtomically(file_, text, problem, beforeRename_)) {
        lastError_.clear();
        onDisk_ = std::move(text);
        noteFlushOutcome("");
        return;
    }
    lastError_ = problem;
    noteFlushOutcome(lastError_);
    struct stat st {};
    const bool previous = ::lstat(file_.c_str(), &st) == 0;
    std::fprintf(stderr, "store: flush of %s failed (%s); %s\n", path_.c_str(), lastError_.c_str(),
                 previous ? "the previous file is kept" : "there is no earlier save, so nothing is saved");
}

}  // namespace engine
