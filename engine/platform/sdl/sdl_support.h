// Small SDL helpers shared by the desktop window and the headless runner's offscreen context.
#pragma once

#include <string>

namespace engine {

// The GL loader handed to the Renderer: SDL_GL_GetProcAddress.
void* sdlProcLoader(const char* name);

// SDL probes Wayland first and complains when there is no runtime folder: when XDG_RUNTIME_DIR is
// unset or empty, makes a private one and sets it. Returns the folder made, or "" when none was.
std::string ensureRuntimeDir();

}  // namespace engine
