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
#include "engine/platform/host/option_table.h"
#include "engine/store/atomic_file.h"

namespace engine {

namespace {

const char* const kAbout = "Fletchway: an archery sports game in five events.\n\n";

// What --help prints after the options.
const char* const kKeys =
    "\n"
    "Keys:\n"
    "  Space or Enter      SHOOT\n"
    "  Up or W             JUMP (archery hurdles)\n"
    "  1, 2, 3             the team event's archers, left to right (also Left, Down, Right)\n"
    "  arrow keys, Enter   move the focus on a menu and press the focused button (also the\n"
    "                      requirement panel and the menu at the end of an event)\n"
    "  Escape, Backspace   back; on the title menu, quit\n"
    "  F11, Alt+Enter      full screen on or off\n"
    "  P or Pause          pause (also when the window loses the focus); any key or click goes on\n"
    "  M                   sound off or on (remembered in settings.json)\n"
    "\n"
    "Mouse or touch: press the buttons on the screen. On a touch screen the pause and sound\n"
    "controls sit in a top corner.\n"
    "--replay FILE also takes a file holding a replay link (...#replay=...) from the browser game.\n";

}  // namespace

// Has glibc take blocks of 1 MiB (1 << 20 bytes) and more straight from the system with mmap, so
// that freeing one gives its memory back at once. Setting the threshold by hand also stops glibc
// from raising it by itself as large blocks are freed. With another C library this does nothing.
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
        const OptionEntry* entry = findOption(arg);
        if (entry != nullptr && entry->id == OptionId::Help) {
            std::cout << usageText() << "\n" << kAbout << optionsHelp() << kKeys;
            return 0;
        }
        if (entry != nullptr && entry->id == OptionId::Version) {
            std::cout << "fletchway " << FLETCHWAY_VERSION << "\n";
            return 0;
        }
    }

    std::string error;
    const std::optional<LaunchOptions> options = parseLaunchOptions(count, args, error);
    if (!options) {
        std::cerr << "fletchway: " << error << "\n" << usageText();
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
