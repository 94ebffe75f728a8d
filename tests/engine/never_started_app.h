// An application for runner tests that must stop before launch: it records whether the runner
// ever started it.
#pragma once

#include "engine/core/application.h"

class NeverStarted : public engine::Application {
  public:
    bool applicationDidFinishLaunching() override {
        started = true;
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    bool started = false;
};
