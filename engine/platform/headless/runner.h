// The headless runner: drives `app` from a script (one command a line, read as lines arrive) and
// prints one JSON document a line for each output command. See the README for the commands.
#pragma once

#include <istream>
#include <ostream>

#include "engine/core/application.h"
#include "engine/platform/launch_options.h"

namespace engine {

int runHeadless(const LaunchOptions& options, Application& app);
// The same on given streams (for tests); errors go to `err`.
int runScript(std::istream& script, std::ostream& out, std::ostream& err, const LaunchOptions& options,
              Application& app);

}  // namespace engine
