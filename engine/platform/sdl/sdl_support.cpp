/*
 * Passes GL symbol lookups to SDL and supplies a temporary runtime folder when the environment
 * names none.
 */
#include "engine/platform/sdl/sdl_support.h"

#include <SDL.h>
#include <stdlib.h>

#include <filesystem>

namespace engine {

void* sdlProcLoader(const char* name) {
    return SDL_GL_GetProcAddress(name);
}

std::string ensureRuntimeDir() {
    const char* existing = std::getenv("XDG_RUNTIME_DIR");
    if (existing != nullptr && *existing != '\0') return {};
    std::string pattern = (std::filesystem::temp_directory_path() / "fletchway-xdg-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    return pattern;
}

}  // namespace engine
