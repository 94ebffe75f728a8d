// The headless runner: drives `app` from a script (one command a line, read as lines arrive) and
// prints one JSON document a line for each output command (docs/runner.md), or plays a replay.
#pragma once

#include <istream>
#include <ostream>

#include "engine/core/application.h"
#include "engine/platform/host/launch_options.h"

namespace engine {

int runHeadless(const LaunchOptions& options, Application& app);
// The same on given streams (for tests); errors go to `err`.
int runScript(std::istream& script, std::ostream& out, std::ostream& err, const LaunchOptions& options,
              Application& app);
// Plays the replay options.replayPath on a copy of its store and prints the final dump and the
// store; a replay file that cannot be read exits 2, one that no longer plays as recorded 1.
int runReplay(std::ostream& out, std::ostream& err, const LaunchOptions& options, Application& app);

}  // namespace engine
