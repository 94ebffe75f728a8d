// The GL loader of the web shell: the WebGL 1 entry points that emscripten links statically, by
// name, so the Renderer loads them like on every other shell (without the size cost of
// emscripten's general proc-address lookup).
#pragma once

namespace engine {

void* webGlProcLoader(const char* name);

}  // namespace engine
