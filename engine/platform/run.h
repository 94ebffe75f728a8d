// Entry point shared by every shell: parses the command line and runs `app` in the desktop window
// or, with --headless, in the scripted runner.
//
//   fletchway [--size WxH] [--store PATH] [--assets DIR] [--mute]
//   fletchway --headless --script FILE|- [--size WxH] [--store PATH] [--assets DIR]
// Returns the process exit status.
#pragma once

#include "engine/core/application.h"

namespace engine {

int runApplication(int argc, char** argv, Application& app);

}  // namespace engine
