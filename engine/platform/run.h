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

// Makes large blocks (decoded images: an atlas is several MiB) go back to the system when freed.
// glibc otherwise raises its threshold for that after the first such block is freed, and later
// ones stay in the heap, holding the process's memory at its peak. runApplication calls it.
void returnLargeBlocksWhenFreed();

}  // namespace engine
