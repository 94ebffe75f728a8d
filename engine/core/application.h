// The three calls a platform shell makes into the application it runs.
#pragma once

namespace engine {

class Application {
  public:
    virtual ~Application() = default;
    // Once, after the shell has set up the display, store, sound and assets. False aborts the run.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
};

}  // namespace engine
