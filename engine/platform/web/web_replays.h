// Runs in the page as links (replay_link.h): the run to watch that the page's address carries
// ("…#replay=…"), a run given as text (a link, or a replay file dropped on the page), and the
// message that tells the player why one cannot be watched.
#pragma once

#include <optional>
#include <string>

#include "engine/platform/host/replay_file.h"

namespace engine {

// The page's address (location.href).
std::string pageAddress();
// The page's address when it holds a replay link, else nullopt.
std::optional<std::string> replayLinkInAddress();
// A link or a replay file's text; throws ReplayError naming it `name`.
Replay replayFromText(const std::string& text, const std::string& name);
// What the player is told when a run cannot be watched.
std::string cannotWatchMessage(const ReplayError& error);

}  // namespace engine
