// GameApp: the application object the platform shells run. At launch it sets the frame interval,
// chooses the design resolution from the frame's shape, stores the layout scale, preloads the two
// click sounds and opens the title menu. Going to the background pauses the engine; coming back
// resumes it.
//
// One instance per process: setInstance() installs a new one (destroying the one before),
// instance() returns it.
#pragma once

#include <memory>

#include "engine/core/application.h"

class GameApp : public engine::Application {
  public:
    GameApp() = default;
    ~GameApp() override = default;

    // Installs `app` as the process-wide instance and returns it.
    static GameApp& setInstance(std::unique_ptr<GameApp> app);
    // The process-wide instance; one is made on first use if none was installed.
    static GameApp& instance();
    static bool hasInstance();

    // Launch set-up. The design resolution follows the frame: 512 x 384 when fh / fw is exactly
    // 0.75 in single precision, else 568 x 320 when fw / fh (single precision) exceeds 1.6, else
    // 480 x 320.
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

  private:
    static std::unique_ptr<GameApp>& slot();
};
