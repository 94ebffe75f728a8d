// Freed heap pages back to the system. glibc keeps the pages of freed small blocks in its arenas
// (one a thread that allocates: the GL driver's rasteriser and compiler threads, the decoders), so
// what a shader compile or a decode allocated and freed stays in the process's resident memory
// and under every later peak. The desktop shell calls this after such work: once the warm-up's
// context is gone and the first frame's shaders are compiled, after images went up to the GPU
// (their pixels and decode buffers freed), and after a scene change freed the old scene's images.
// Without glibc it does nothing.
#pragma once

namespace engine {

void returnFreedHeapPages();

}  // namespace engine
