// Launch options shared by the shells: what the command line (or the web page) asks for, and the
// one set-up of the Director's frame size, asset folder and store from them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/base/geometry.h"

namespace engine {

struct LaunchOptions {
    bool headless = false;
    std::string script;    // --script FILE, or "-" for standard input
    int frameWidth = 960;  // --size WxH: the frame in pixels
    int frameHeight = 640;
    bool sizeGiven = false;          // --size was on the command line (else the window keeps its last size)
    std::string storePath;           // --store PATH ("" = the shell's default)
    std::string assetsDir;           // --assets DIR ("" = found by assetsFolder() below)
    bool mute = false;               // --mute
    bool fullscreen = false;         // --fullscreen: the window starts full screen
    std::string recordPath;          // --record FILE: the run's replay is written there too
    std::string replayPath;          // --replay FILE: plays a recorded run instead of taking input
    bool assetsArriveLater = false;  // the page: files of the pack come after the launch (Assets)
};

// How a run was launched, as its replay records it: "mute", and "fullscreen" for a window that
// started full screen.
std::vector<std::string> recordedOptions(const LaunchOptions& options, bool fullscreen = false);

// Parses argv (without argv[0]). On a bad option returns nullopt and sets `error`.
std::optional<LaunchOptions> parseLaunchOptions(int argc, char** argv, std::string& error);

// The folder holding the running binary (resolved through links), or "." if unknown.
std::string executableFolder();

// Where the asset pack is: --assets DIR when given; otherwise the "assets" folder beside the binary
// (a build tree), else share/games/fletchway beside the binary's parent folder (an installed game:
// /usr/games/fletchway finds /usr/share/games/fletchway, wherever the tree was unpacked). Throws
// std::runtime_error naming the folders it tried when there is none.
std::string assetsFolder(const LaunchOptions& options);

class KeyValueStore;

// The asset pack of the folder from assetsFolder(), checked at launch (checkAssetPackAtLaunch):
// throws, naming the folder or the file, when there is none or a file is missing.
std::unique_ptr<Assets> openAssets(const LaunchOptions& options);

// Sets the Director's frame size (the shell's drawable pixels), its assets (`opened`, or else
// openAssets(), which throws) and its store: a file store at --store PATH, or else the shell's own
// default, made by `defaultStore` only when needed.
void configureDirector(const LaunchOptions& options, Size framePixels,
                       const std::function<std::unique_ptr<KeyValueStore>()>& defaultStore,
                       std::unique_ptr<Assets> opened = nullptr);

}  // namespace engine
