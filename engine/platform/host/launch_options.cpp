// Launch options shared by every shell: parsing, the binary's folder, and the Director's set-up.
#include "engine/platform/host/launch_options.h"

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/assets/asset_pack.h"
#include "engine/assets/assets.h"
#include "engine/core/director.h"
#include "engine/platform/host/option_table.h"
#include "engine/store/key_value_store.h"

namespace engine {

namespace {

// Largest width or height --size accepts, inclusive; parseSide tests against it and the error text
// for --size quotes it, so the two stay in step.
constexpr int kMaxFrameSide = 16384;

// Succeeds only when the whole text is one decimal number from 1 to kMaxFrameSide; `out` is left
// alone on failure.
bool parseSide(std::string_view text, int& out) {
    if (text.empty()) return false;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is not part of the number and still reports
    // success, so "640px" is caught only by the end test. A number too big for an int is caught by
    // `ec`.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    if (value < 1 || value > kMaxFrameSide) return false;
    out = value;
    return true;
}

// "960x640" (an upper-case X is accepted too).
bool parseFrameSize(std::string_view text, int& w, int& h) {
    // The split is at the first x: "960x640x2" leaves "640x2" as the height, which parseSide
    // refuses. When only the height is bad, `w` has already been written, so a caller must not use
    // either side after false.
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    return parseSide(text.substr(0, x), w) && parseSide(text.substr(x + 1), h);
}

}  // namespace

// Reading starts at index 0, so the caller passes the arguments without the program name. On
// failure the result is nullopt and `error` holds the message; on success `error` is not touched.
// An option given twice keeps its last value.
std::optional<LaunchOptions> parseLaunchOptions(int argc, char** argv, std::string& error) {
    LaunchOptions options;
    bool scriptGiven = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        std::string inlineValue;
        bool hasInlineValue = false;
        // Only the first '=' splits, so a value may contain more of them: "--store=a=b" becomes
        // option "--store" with value "a=b".
        if (arg.rfind("--", 0) == 0) {
            const std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                hasInlineValue = true;
                arg.resize(eq);
            }
        }
        // Takes the option's value from "--opt=value" or from the next argument.
        auto value = [&](std::string& out) {
            // An inline value wins; otherwise the next argument is taken whatever it looks like,
            // even another option, and advancing `i` keeps the loop from reading it again.
            if (hasInlineValue) {
                out = inlineValue;
            } else if (i + 1 < argc && argv[i + 1]) {
                out = argv[++i];
            } else {
                error = "option " + arg + " needs a value";
                return false;
            }
            // Empty values are refused because an empty path later means that the option was not
            // given.
            if (out.empty()) {
                error = "option " + arg + " needs a non-empty value";
                return false;
            }
            return true;
        };
        // "--mute=1" is an error, so a value is not silently dropped.
        auto flag = [&]() {
            if (hasInlineValue) {
                error = "option " + arg + " takes no value";
                return false;
            }
            return true;
        };

        const OptionEntry* entry = findOption(arg);
        if (entry == nullptr || entry->id == OptionId::Help || entry->id == OptionId::Version) {
            // --help and --version are answered before options are parsed (runApplication).
            error = "unknown option \"" + std::string(argv[i] ? argv[i] : "") + "\"";
            return std::nullopt;
        }
        std::string text;
        // The table's argument text decides the form: an entry without one is a flag and leaves
        // `text` empty. Both lambdas have already set `error` when they return false.
        if (entry->argument.empty() ? !flag() : !value(text)) return std::nullopt;
        switch (entry->id) {
            case OptionId::Headless:
                options.headless = true;
                break;
            case OptionId::Mute:
                options.mute = true;
                break;
            case OptionId::Fullscreen:
                options.fullscreen = true;
                break;
            case OptionId::Record:
                options.recordPath = text;
                break;
            case OptionId::Replay:
                options.replayPath = text;
                break;
            case OptionId::Script:
                options.script = text;
                scriptGiven = true;
                break;
            case OptionId::Store:
                options.storePath = text;
                break;
            case OptionId::Assets:
                options.assetsDir = text;
                break;
            case OptionId::Size:
                if (!parseFrameSize(text, options.frameWidth, options.frameHeight)) {
                    error = "option --size wants WIDTHxHEIGHT in pixels (1 to " +
                            std::to_string(kMaxFrameSide) + " each), got \"" + text + "\"";
                    return std::nullopt;
                }
                options.sizeGiven = true;
                break;
            // Not reached, since both ids were refused right after the lookup.
            case OptionId::Help:
            case OptionId::Version:
                break;
        }
    }
    const bool replaying = !options.replayPath.empty();
    // Conflicts are judged after all arguments are read, so their order on the command line does
    // not matter. The first match is the one reported: --script with --replay but no --headless is
    // told about the missing --headless.
    const char* conflict = nullptr;
    if (options.headless && !scriptGiven && !replaying) {
        conflict = "--headless needs --script FILE (or - for standard input) or --replay FILE";
    } else if (!options.headless && scriptGiven) {
        conflict = "--script is only used with --headless";
    } else if (replaying && scriptGiven) {
        conflict = "--replay and --script cannot be used together";
    } else if (replaying && !options.recordPath.empty()) {
        conflict = "--replay and --record cannot be used together";
    } else if (replaying && !options.storePath.empty()) {
        conflict = "--replay plays on its own copy of the recorded store: --store cannot be used with it";
    } else if (replaying && options.sizeGiven) {
        conflict = "--replay plays in the frame it was recorded in: --size cannot be used with it";
    } else if (options.headless && options.fullscreen) {
        conflict = "--fullscreen is only used in the window";
    }
    if (conflict != nullptr) {
        error = conflict;
        return std::nullopt;
    }
    return options;
}

// Full screen comes from the parameter, not from `options.fullscreen`, so the caller decides what
// is recorded. The result is what Host::launch takes.
std::vector<std::string> recordedOptions(const LaunchOptions& options, bool fullscreen) {
    std::vector<std::string> out;
    if (options.mute) out.emplace_back("mute");
    if (fullscreen) out.emplace_back("fullscreen");
    return out;
}

// Gives "." when the link cannot be read. For "/opt/game/bin/app" the result is "/opt/game/bin".
std::string executableFolder() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return ".";
    // readlink writes no terminating zero, so the length has to come from `n`.
    std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // A binary directly under the root would otherwise give an empty path.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A folder named by the player is used or refused, with no fallback to the installed ones. Throws
// when no folder is found.
std::string assetsFolder(const LaunchOptions& options) {
    std::error_code ec;
    if (!options.assetsDir.empty()) {
        // With `ec`, a path that cannot be examined counts as not a directory, so the message
        // below is what the caller gets.
        if (!std::filesystem::is_directory(options.assetsDir, ec))
            throw std::runtime_error("asset folder \"" + options.assetsDir + "\" not found");
        return options.assetsDir;
    }
    const std::filesystem::path binary = executableFolder();
    // In order of preference: for a binary in /opt/game/bin, first /opt/game/bin/assets, then the
    // share folder under /opt/game.
    const std::filesystem::path candidates[] = {binary / "assets",
                                                binary.parent_path() / "share" / "games" / "fletchway"};
    for (const std::filesystem::path& folder : candidates) {
        if (std::filesystem::is_directory(folder, ec)) return folder.lexically_normal().string();
    }
    throw std::runtime_error("no asset folder: neither \"" + candidates[0].string() + "\" nor \"" +
                             candidates[1].lexically_normal().string() + "\" exists (use --assets DIR)");
}

// The arrive-later setting is made before the launch check, so the check sees the assets as they
// will be used.
std::unique_ptr<Assets> openAssets(const LaunchOptions& options) {
    auto assets = std::make_unique<Assets>(assetsFolder(options));
    assets->setFilesArriveLater(options.assetsArriveLater);
    // A broken install (no manifest, a file missing) fails here, naming the file; a damaged or
    // replaced file fails when it is first read, before anything decodes it.
    checkAssetPackAtLaunch(*assets);
    return assets;
}

// Runs before Host::launch, which needs the frame size, assets and store in place. Null `opened`
// means the assets are opened here, which can throw before any store is set.
void configureDirector(const LaunchOptions& options, Size framePixels,
                       const std::function<std::unique_ptr<KeyValueStore>()>& defaultStore,
                       std::unique_ptr<Assets> opened) {
    Director& d = Director::get();
    d.setFrameSize(framePixels);
    d.setAssets(opened ? std::move(opened) : openAssets(options));

    // `defaultStore` is called only without --store, so the default store is not even created when
    // another was chosen.
    if (options.storePath.empty())
        d.setStore(defaultStore());
    else
        d.setStore(std::make_unique<FileStore>(options.storePath));
}

}  // namespace engine
