#include "engine/store/atomic_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace engine {

namespace {

namespace fs = std::filesystem;

// "store.json.tmp-<pid>-<n>": the temporary files of one writer, told apart by process id.
const char* const kTempInfix = ".tmp-";

// The temporary files this process is writing right now (by file name: the sequence number makes
// each unique within the process), and that sequence.
std::mutex inFlightMutex;
std::set<std::string> inFlight;
unsigned long sequence = 0;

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

// Creates a temporary file of this process's own beside `target` and registers it as in flight.
int createTemporary(const std::string& target, std::string& tmp) {
    std::lock_guard<std::mutex> lock(inFlightMutex);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = target + kTempInfix + std::to_string(::getpid()) + "-" + std::to_string(++sequence);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0) inFlight.insert(fs::path(tmp).filename().string());
    return fd;
}

void settle(const std::string& tmp) {
    std::lock_guard<std::mutex> lock(inFlightMutex);
    inFlight.erase(fs::path(tmp).filename().string());
}

// The file a write to `path` replaces: `path` itself, or the regular file its link names. "" with
// `problem` set when it is something that must not be replaced.
std::string replacedFile(const std::string& path, std::string& problem) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return path;  // nothing there yet, or the open will say why
    if (S_ISREG(st.st_mode)) return path;
    if (!S_ISLNK(st.st_mode)) {
        problem = std::string("it is ") + fileKindName(st.st_mode) + "; not replacing it";
        return "";
    }
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) {
        problem =
            std::string("it is a link to nothing usable (") + std::strerror(errno) + "); not replacing it";
        return "";
    }
    if (!S_ISREG(target.st_mode)) {
        problem = std::string("it is a link to ") + fileKindName(target.st_mode) + "; not replacing it";
        return "";
    }
    std::error_code ec;
    const fs::path resolved = fs::canonical(path, ec);
    if (ec) {
        problem = "it is a link that cannot be resolved (" + ec.message() + ")";
        return "";
    }
    return resolved.string();
}

}  // namespace

const char* fileKindName(unsigned int mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a link";
    return "not a regular file";
}

std::string replaceRefusal(const std::string& path) {
    std::string problem;
    replacedFile(path, problem);
    return problem;
}

bool writeFileAtomically(const std::string& path, const std::string& contents, std::string& problem,
                         const BeforeRenameHook& beforeRename) {
    problem.clear();
    const auto fail = [&](const std::string& what) {
        problem = "cannot write \"" + path + "\": " + what;
        return false;
    };
    const std::string target = replacedFile(path, problem);
    if (target.empty()) return fail(problem);
    removeStaleTemporaries(target);

    std::string tmp;
    const int fd = createTemporary(target, tmp);
    if (fd < 0)
        return fail(std::string("cannot create a temporary file beside it (") + std::strerror(errno) + ")");
    // Until it is renamed or removed, the temporary file is this write's own.
    const auto abandon = [&](const std::string& what, int error) {
        ::unlink(tmp.c_str());
        settle(tmp);
        return fail(what + " " + tmp + " (" + std::strerror(error) + ")");
    };
    if (!writeAll(fd, contents)) {
        const int error = errno;
        ::close(fd);
        return abandon("cannot write", error);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return abandon("cannot sync", error);
    }
    if (::close(fd) != 0) return abandon("cannot close", errno);
    if (beforeRename && !beforeRename(tmp)) {
        settle(tmp);
        return fail("abandoned before the rename");
    }
    // Whatever took the file's place meanwhile, if it is not a regular file, is left alone.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ::unlink(tmp.c_str());
        settle(tmp);
        return fail(std::string("it is now ") + fileKindName(st.st_mode) + "; not replacing it");
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) return abandon("cannot rename", errno);
    settle(tmp);
    // The rename itself is durable only once the folder holding it is synced.
    const fs::path parent = fs::path(target).parent_path();
    const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void removeStaleTemporaries(const std::string& path) {
    const fs::path file(path);
    const fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    const std::string base = file.filename().string();
    const long self = static_cast<long>(::getpid());
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::lock_guard<std::mutex> lock(inFlightMutex);
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        const long pid = tempOwner(name, base);
        const bool stale =
            name == base + ".tmp" || (pid == self && inFlight.count(name) == 0) ||
            (pid > 0 && pid != self && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (!stale) continue;
        std::error_code typeEc;
        if (entry.is_symlink(typeEc) || !entry.is_regular_file(typeEc)) continue;
        ::unlink(entry.path().c_str());
    }
}

}  // namespace engine
