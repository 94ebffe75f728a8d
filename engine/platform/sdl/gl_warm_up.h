// GlWarmUp: the system's GL driver loaded and its shader compiler set up on a thread of its own
// while the main thread starts SDL and opens the window. Loading the driver (on Mesa: the gallium
// driver with LLVM, some 15 ms here) and setting up the compiler for the first shader (its
// built-in functions, some 4 ms) are paid once a process, whichever context comes first; paid on
// this thread, they overlap SDL's start instead of coming after it, before the first frame.
//
//   GlWarmUp warmUp;       // at once: the thread makes a context of its own (EGL, surfaceless,
//                          // GL ES 2) and compiles and links a small program in it
//   ... SDL_Init, the window, its context, the renderer, the first frame ...
//   warmUp.release();      // the thread frees its context and ends (the destructor waits)
//
// The warm-up context lives until release(): what the compiler set up for it is shared by the
// process's contexts only while one of them holds it, so it must outlive the window's renderer
// being made. Where there is no EGL, no surfaceless platform or no GL ES 2, the thread gives up
// quietly and nothing else changes. Destroying a GlWarmUp releases it and waits for the thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace engine {

class GlWarmUp {
  public:
    GlWarmUp();
    ~GlWarmUp();
    GlWarmUp(const GlWarmUp&) = delete;
    GlWarmUp& operator=(const GlWarmUp&) = delete;

    // Lets the thread free its context and end; returns at once.
    void release();
    // Waits for the warm-up (not for the release); true when it made its context and linked its
    // program, false when the system offers no such context.
    bool waitWarmedUp();

  private:
    void run();

    std::mutex mutex_;
    std::condition_variable changed_;
    bool done_ = false;  // the warm-up has finished (or given up)
    bool warmedUp_ = false;
    bool released_ = false;
    std::thread thread_;
};

}  // namespace engine
