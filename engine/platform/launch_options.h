// Command-line options shared by the shells.
#pragma once

#include <optional>
#include <string>

namespace engine {

struct LaunchOptions {
    bool headless = false;
    std::string script;    // --script FILE, or "-" for standard input
    int frameWidth = 960;  // --size WxH: the frame in pixels
    int frameHeight = 640;
    std::string storePath;  // --store PATH ("" = the shell's default)
    std::string assetsDir;  // --assets DIR ("" = the "assets" folder beside the binary)
    bool mute = false;      // --mute
};

// Parses argv (without argv[0]). On a bad option returns nullopt and sets `error`.
std::optional<LaunchOptions> parseLaunchOptions(int argc, char** argv, std::string& error);

// The folder holding the running binary (resolved through links), or "." if unknown.
std::string executableFolder();

}  // namespace engine
