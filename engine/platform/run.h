// The program's entry point. On the desktop, runApplication parses the command line (the options
// in engine/platform/host/option_table.h; --help prints them with the usage lines) and runs `app`
// in the desktop window or, with --headless, in the scripted runner; it returns the process's exit
// status. The browser build defines its own runApplication (web/web_shell.cpp): it takes no command
// line and starts the page's loop.
#pragma once

#include "engine/core/application.h"

namespace engine {

int runApplication(int argc, char** argv, Application& app);

// Makes large blocks (decoded images: an atlas is several MiB) go back to the system when freed.
// glibc otherwise raises its threshold for that after the first such block is freed, and later
// ones stay in the heap, holding the process's memory at its peak. runApplication calls it.
void returnLargeBlocksWhenFreed();

}  // namespace engine
