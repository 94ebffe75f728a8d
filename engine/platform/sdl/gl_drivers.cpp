// The GL drivers kept loaded for the life of the process, and the leak checker's list of their
// own process-lifetime allocations.
#include "engine/platform/sdl/gl_drivers.h"

#include <dlfcn.h>
#include <link.h>

#include <string>

// GL, EGL, X11 and D-Bus libraries keep a few allocations for the life of the process; they are
// not leaks of ours (the same list as tools/lsan.supp, built in so that a test binary run by hand
// needs no LSAN_OPTIONS). keepGlDriversLoaded() keeps the drivers mapped, so these names resolve.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the name the leak checker calls
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libEGL_mesa\nleak:libGLX_mesa\nleak:libgallium\nleak:swrast_dri\nleak:libLLVM\n"
           "leak:libglapi\nleak:libEGL.so\nleak:libGLESv2.so\nleak:libGLdispatch\nleak:libSDL2\n"
           "leak:libdbus\nleak:libX11.so\n";
}

namespace engine {

void keepGlDriversLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            static const char* const kDrivers[] = {"libEGL", "libGLX",        "libGL.",  "libGLES",
                                                   "_dri",   "gallium",       "libLLVM", "glapi",
                                                   "libdrm", "libGLdispatch", "libgbm"};
            for (const char* part : kDrivers) {
                if (name.find(part) == std::string::npos) continue;
                // Takes one more reference, marked never to unload.
                dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
                break;
            }
            return 0;
        },
        nullptr);
}

}  // namespace engine
