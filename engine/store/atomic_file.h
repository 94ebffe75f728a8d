// Replacing a small file whole (the save, the window settings, replays) so that a crash, a kill or
// a second process writing the same file never leaves it torn, empty or stale: the new bytes go to
// a temporary file of this writer's own beside it ("PATH.tmp-<pid>-<n>", created exclusively), which
// is synced, renamed over PATH, and the folder synced so the rename itself survives a power loss.
// Whichever rename comes last installs a complete file.
#pragma once

#include <functional>
#include <string>

namespace engine {

// For tests: called after the temporary file is written and synced, just before the rename.
// Returning false abandons the write there, as a crash at that moment would.
using BeforeRenameHook = std::function<bool(const std::string& tmpPath)>;

// Writes `contents` to `path` as above; the folder must exist. A link to a regular file is followed
// (the file it names is replaced, the link stays). A path that exists and is not a regular file or
// a link to one (a device, FIFO, socket, folder, dangling link) is never replaced. False, with
// `problem` naming the file and the cause, when nothing was installed; the old file is then kept
// and no temporary file is left behind (except when `beforeRename` abandoned the write).
bool writeFileAtomically(const std::string& path, const std::string& contents, std::string& problem,
                         const BeforeRenameHook& beforeRename = nullptr);

// Why writeFileAtomically would refuse to replace `path` ("it is a FIFO; not replacing it"), or
// "" when it may (nothing there yet, a regular file, a link to one): a caller that writes only at
// the end of a run checks its target at the start.
std::string replaceRefusal(const std::string& path);

// Removes the temporary files of `path` that no write of a running process owns: those of a process
// that has ended (a crash or a kill during a write leaves them), this process's own that no write
// of its is busy with (left by an earlier process with the same id), and the older fixed
// "PATH.tmp". Another process's file is kept while that process runs.
void removeStaleTemporaries(const std::string& path);

// "a folder", "a FIFO", ... for a file mode that is not a regular file's (for messages).
const char* fileKindName(unsigned int mode);

}  // namespace engine
