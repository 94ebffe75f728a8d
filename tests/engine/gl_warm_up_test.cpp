// The GL driver warmed up on a thread of its own while another thread loads libraries, as SDL does
// on the main thread while the desktop window opens.
#include "engine/platform/sdl/gl_warm_up.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/platform/sdl/gl_drivers.h"

namespace {

// Loads and unloads a small library that nothing else uses (so each load maps it anew) over and
// over until `stop`, as a thread starting SDL would.
void loadLibrariesUntil(const std::atomic<bool>& stop) {
    while (!stop.load()) {
        if (void* library = dlopen("libpopt.so.0", RTLD_NOW | RTLD_LOCAL)) dlclose(library);
    }
}

// On this machine (Mesa) the warm-up makes its context and links its program; a failure there
// would only cost the head start, silently, so it is checked here. Done, it is released and the
// thread ends, while the other thread's library loading goes on.
TEST(GlWarmUp, MakesItsContextAndLinksWhileAnotherThreadLoadsLibraries) {
    std::atomic<bool> stop{false};
    std::thread loader(loadLibrariesUntil, std::cref(stop));
    {
        engine::GlWarmUp warmUp;
        EXPECT_TRUE(warmUp.waitWarmedUp());
        warmUp.release();
    }
    stop = true;
    loader.join();
}

// Keeping the drivers loaded takes references while another thread loads libraries: it must not
// hold the loader's locks in the order opposite to dlopen's (a deadlock, which the test's time
// limit would show).
TEST(GlWarmUp, KeepingTheDriversLoadedRacesNoOtherThreadsLoading) {
    {
        engine::GlWarmUp warmUp;  // loads the drivers, so that there are references to take
        ASSERT_TRUE(warmUp.waitWarmedUp());
    }
    std::atomic<bool> stop{false};
    std::thread loader(loadLibrariesUntil, std::cref(stop));
    for (int i = 0; i < 200; ++i) engine::keepGlDriversLoaded();
    stop = true;
    loader.join();
}

}  // namespace
