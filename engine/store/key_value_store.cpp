// The typed key-value store: a JSON object in memory, and its file form with atomic flush.
#include "engine/store/key_value_store.h"

#include <fcntl.h>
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
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    double d = static_cast<double>(value);
    if (ec == std::errc()) {
        std::from_chars(buf, end, d);
    }
    data_->values[key] = d;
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

void KeyValueStore::loadJson(const std::string& json) {
    nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded()) throw std::runtime_error("store data is not valid JSON");
    if (!parsed.is_object()) throw std::runtime_error("store data is not a JSON object");
    data_->values = std::move(parsed);
}

// ---------------------------------------------------------------- FileStore

namespace {

namespace fs = std::filesystem;

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Moves an unreadable store file aside (never deletes it) and says so once on stderr.
void moveAside(const std::string& path, const std::string& why) {
    const std::string base = path + ".corrupt-" + timestamp();
    std::string target = base;
    std::error_code ec;
    for (int n = 2; fs::exists(target, ec) || fs::is_symlink(target, ec); ++n)
        target = base + "-" + std::to_string(n);
    fs::rename(path, target, ec);
    if (ec)
        std::fprintf(stderr,
                     "store: %s is unreadable (%s) and could not be moved aside (%s); starting empty\n",
                     path.c_str(), why.c_str(), ec.message().c_str());
    else
        std::fprintf(stderr, "store: %s is unreadable (%s); moved it to %s and started empty\n", path.c_str(),
                     why.c_str(), target.c_str());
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

}  // namespace

FileStore::FileStore(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    const bool present = fs::exists(path_, ec) || fs::is_symlink(path_, ec);
    if (!present) return;
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in || !fs::is_regular_file(path_, ec)) {
        moveAside(path_, "cannot be read");
        return;
    }
    try {
        loadJson(text.str());
    } catch (const std::runtime_error& e) {
        data_->values = nlohmann::json::object();
        moveAside(path_, e.what());
    }
}

void FileStore::flush() {
    KeyValueStore::flush();
    const std::string bytes = toJson() + "\n";
    const std::string tmp = path_ + ".tmp";
    auto fail = [&](const std::string& what) {
        lastError_ = what + " " + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        std::fprintf(stderr, "store: flush of %s failed (%s); the previous file is kept\n", path_.c_str(),
                     lastError_.c_str());
    };
    const fs::path parent = fs::path(path_).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);  // a failure shows up as the open's error below
    }
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot create");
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
    if (::rename(tmp.c_str(), path_.c_str()) != 0) return fail("cannot rename");
    // The rename itself is durable only once the folder holding it is synced.
    const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    lastError_.clear();
}

}  // namespace engine
