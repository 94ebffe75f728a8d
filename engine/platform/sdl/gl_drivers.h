// Keeps the GL driver libraries that SDL loaded (libEGL, Mesa's DRI/gallium driver, LLVM, ...) in
// memory until the process ends, even after SDL closes its video subsystem. Closing a GL context
// would otherwise unload them, and a later context in the same process (a test binary, a second
// screenshot size) would load them again; it also lets the leak checker name the driver's own
// process-lifetime allocations (see the suppressions in gl_drivers.cpp). Call with a context current.
#pragma once

namespace engine {

void keepGlDriversLoaded();

}  // namespace engine
