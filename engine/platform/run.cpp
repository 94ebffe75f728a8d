// Command line of the desktop binary: --help and --version, option parsing and the dispatch to the
// desktop window or the headless runner.
#include "engine/platform/run.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#if defined(__GLIBC__)  // known once a C++ library header is in
#include <malloc.h>
#endif

#include "engine/platform/desktop/desktop_shell.h"
#include "engine/platform/headless/runner.h"
#include "engine/platform/host/launch_options.h"
#include "engine/store/atomic_file.h"

namespace engine {

namespace {

const char* const kUsage =
    "usage: fletchway [--size WxH] [--fullscreen] [--store PATH] [--assets DIR] [--mute] [--record FILE]\n"
    "       fletchway --replay FILE [--fullscreen] [--assets DIR] [--mute]\n"
    "       fletchway --headless --script FILE|- [--size WxH] [--store PATH] [--assets DIR] [--record FILE]\n"
    "       fletchway --headless --replay FILE [--assets DIR]\n"
    "       fletchway --help | --version\n";

const char* const kHelp =
    "Fletchway: an archery sports game in five events.\n"
    "\n"
    "Options:\n"
    "  --size WxH        the window in pixels (default: its size when the game last ended, at\n"
    "                    first 960x640; headless, 960x640); its shape picks the game's layout\n"
    "                    (480x320, 568x320 or 512x384 points)\n"
    "  --fullscreen      start full screen (the game also remembers the last choice)\n"
    "  --store PATH      the save file (default: store.json in the user's preference folder)\n"
    "  --assets DIR      the asset folder (default: assets/ beside the binary, else\n"
    "                    ../share/games/fletchway from the binary's folder)\n"
    "  --mute            no sound\n"
    "  --record FILE     also write this run's replay to FILE (every run in the window is\n"
    "                    written to last.replay beside the save file)\n"
    "  --replay FILE     play a recorded run back, on a copy of its store: the save file is\n"
    "                    not touched (Escape or closing the window ends it); with --headless,\n"
    "                    print the final dump and store\n"
    "  --headless        no window: run the game from a script or a replay\n"
    "  --script FILE|-   the headless script, or - for standard input\n"
    "  --version         print the version and exit\n"
    "  --help, -h        print this help and exit\n"
    "  --opt=value works as well as --opt value.\n"
    "\n"
    "Keys:\n"
    "  Space or Enter      SHOOT\n"
    "  Up or W             JUMP (archery hurdles)\n"
    "  1, 2, 3             the team event's archers, left to right (also Left, Down, Right)\n"
    "  arrow keys, Enter   move the focus on a menu and press the focused button (also the\n"
    "                      requirement panel and the menu at the end of an event)\n"
    "  Escape, Backspace   back; on the title menu, quit\n"
    "  F11, Alt+Enter      full screen on or off\n"
    "\n"
    "Mouse or touch: press the buttons on the screen.\n";

}  // namespace

void returnLargeBlocksWhenFreed() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

int runApplication(int argc, char** argv, Application& app) {
    returnLargeBlocksWhenFreed();
    const int count = argc > 0 ? argc - 1 : 0;
    char** args = argc > 0 ? argv + 1 : argv;
    for (int i = 0; i < count; ++i) {
        const std::string_view arg = args[i] ? args[i] : "";
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage << "\n" << kHelp;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "fletchway " << FLETCHWAY_VERSION << "\n";
            return 0;
        }
    }

    std::string error;
    const std::optional<LaunchOptions> options = parseLaunchOptions(count, args, error);
    if (!options) {
        std::cerr << "fletchway: " << error << "\n" << kUsage;
        return 2;
    }
    // A recording is written when the run ends: a folder that is not there, or a target that is
    // not a regular file (a folder, a FIFO, a device), would lose the whole run then.
    if (!options->recordPath.empty()) {
        const std::filesystem::path folder = std::filesystem::path(options->recordPath).parent_path();
        std::error_code ec;
        if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
            std::cerr << "fletchway: --record " << options->recordPath << ": there is no folder \""
                      << folder.string() << "\"\n";
            return 2;
        }
        const std::string refusal = replaceRefusal(options->recordPath);
        if (!refusal.empty()) {
            std::cerr << "fletchway: --record " << options->recordPath << ": " << refusal << "\n";
            return 2;
        }
    }
    try {
        return options->headless ? runHeadless(*options, app) : runDesktop(*options, app);
    } catch (const std::exception& e) {
        std::cerr << "fletchway: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace engine
