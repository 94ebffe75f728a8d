// The desktop window's settings, kept in a small JSON file of their own in the preference folder
// (not in the game's store, whose keys are the game's): whether the game runs full screen, the
// size of its window when it does not, and whether the player muted the sound (M).
//
//   {"fullscreen": false, "window": {"w": 960, "h": 640}, "mute": false}
//
// A file from before "mute" was kept reads as not muted.
// A missing file gives the defaults. One that cannot be read or holds something else also gives
// the defaults and a one-line `problem`, which the shell prints; it is replaced on the next save.
#pragma once

#include <string>

namespace engine {

struct WindowSettings {
    bool fullscreen = false;
    int width = 960;  // the window (not full screen), in window coordinates
    int height = 640;
    bool mute = false;
    bool operator==(const WindowSettings&) const = default;
};

WindowSettings loadWindowSettings(const std::string& path, std::string& problem);

// The smallest window a remembered size opens: the game's smallest design area at one pixel a point.
constexpr int kMinWindowWidth = 480;
constexpr int kMinWindowHeight = 320;
// `settings` with its window brought within the minimum above and the display's usable area
// (`display`, in window coordinates; a side of 0 or less is unknown and sets no bound). On a
// display smaller than the minimum the display wins.
WindowSettings fitWindowToDisplay(WindowSettings settings, int displayWidth, int displayHeight);
// Writes the file atomically (writeFileAtomically: a temporary file of this writer's own beside
// it, synced, then a rename); false and `problem` set when it cannot.
bool saveWindowSettings(const std::string& path, const WindowSettings& settings, std::string& problem);

}  // namespace engine
