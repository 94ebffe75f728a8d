// Writing a small file of the shells' own (settings, replays) so that a crash leaves the old file
// or the new one, never a torn one: a temporary file beside it, then a rename over it.
#pragma once

#include <string>

namespace engine {

// False, with `problem` naming the file, when it cannot be written.
bool writeFileAtomically(const std::string& path, const std::string& contents, std::string& problem);

}  // namespace engine
