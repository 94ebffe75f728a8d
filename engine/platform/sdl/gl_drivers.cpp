// The GL drivers kept loaded for the life of the process, and the leak checker's list of their
// own process-lifetime allocations.
#include "engine/platform/sdl/gl_drivers.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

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
    // The names first, the references after: dlopen inside dl_iterate_phdr's callback would hold
    // the loader's locks in the opposite order to another thread's dlopen (a deadlock when SDL
    // loads libraries on the main thread meanwhile).
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            static const char* const kDrivers[] = {"libEGL", "libGLX",        "libGL.",  "libGLES",
                                                   "_dri",   "gallium",       "libLLVM", "glapi",
                                                   "libdrm", "libGLdispatch", "libgbm"};
            for (const char* part : kDrivers) {
                if (name.find(part) == std::string::npos) continue;
                static_cast<std::vector<std::string>*>(out)->push_back(name);
                break;
            }
            return 0;
        },
        &drivers);
    // Takes one more reference to each, marked never to unload.
    for (const std::string& name : drivers) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace engine
