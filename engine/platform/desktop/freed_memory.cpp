#include "engine/platform/desktop/freed_memory.h"

#include <cstddef>  // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {

void returnFreedHeapPages() {
#if defined(__GLIBC__)
    // Every arena, and the free pages inside them too, not only the top of the main heap.
    (void)malloc_trim(0);
#endif
}

}  // namespace engine
