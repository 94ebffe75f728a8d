// gl2.h comes first with its prototypes; the Renderer's table of entry points names them.
#include <GLES2/gl2.h>
#undef GL_GLES_PROTOTYPES

#include <cstring>

#include "engine/platform/web/web_gl.h"
#include "engine/render/gl_functions.h"

namespace engine {

void* webGlProcLoader(const char* name) {
    struct Entry {
        const char* name;
        void* address;
    };
#define FLETCH_WEB_GL_ENTRY(type, fn) {"gl" #fn, reinterpret_cast<void*>(&gl##fn)},
    static const Entry kEntries[] = {FLETCH_GL_FUNCTIONS(FLETCH_WEB_GL_ENTRY)
                                         FLETCH_GL_FRAMEBUFFER_FUNCTIONS(FLETCH_WEB_GL_ENTRY)};
#undef FLETCH_WEB_GL_ENTRY
    for (const Entry& entry : kEntries)
        if (std::strcmp(entry.name, name) == 0) return entry.address;
    return nullptr;
}

}  // namespace engine
