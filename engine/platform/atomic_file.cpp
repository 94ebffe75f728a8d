/*
 * Writes the contents to a sibling ".tmp" file and renames it over the target, deleting the
 * temporary file if either step fails.
 */
#include "engine/platform/atomic_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace engine {

bool writeFileAtomically(const std::string& path, const std::string& contents, std::string& problem) {
    problem.clear();
    const std::string tmp = path + ".tmp";
    std::error_code ec;
    {
        std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
        file << contents;
        // Buffered bytes go out now, so a failed write shows in the check below.
        file.flush();
        if (!file) {
            std::filesystem::remove(tmp, ec);
            problem = "cannot write \"" + path + "\"";
            return false;
        }
    }
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        // The message is read before remove() overwrites ec.
        problem = "cannot write \"" + path + "\": " + ec.message();
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace engine
