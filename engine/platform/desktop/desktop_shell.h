// The desktop shell: an SDL2 window with a GL ES 2 (or GL 2.1) context, SDL2_mixer sound and a
// save file in the user's preference folder. Runs `app` until the window closes or the game ends.
#pragma once

#include "engine/core/application.h"
#include "engine/platform/host/launch_options.h"

namespace engine {

int runDesktop(const LaunchOptions& options, Application& app);

}  // namespace engine
