/*
 * Loads, bounds and saves the window's settings as JSON. Loading is all or nothing: one bad value
 * gives up the whole file for the defaults. It checks sides only against a fixed range, and
 * fitting them to a real display is a separate step for the caller.
 */
#include "engine/platform/desktop/window_settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "engine/store/atomic_file.h"

namespace engine {

namespace {
constexpr int kMaxSide = 16384;
// Files this small hold the settings; anything bigger is not ours.
constexpr std::uintmax_t kMaxFileSize = 64 * 1024;

// Writes `out` only on success. A number with a fraction part, even 960.0, is not an integer to
// the JSON library and is refused.
bool readSide(const nlohmann::json& window, const char* key, int& out) {
    const auto it = window.find(key);
    if (it == window.end() || !it->is_number_integer()) return false;
    const auto v = it->get<long long>();
    // Checked before narrowing to int: 4294967297 is refused here instead of turning into 1.
    if (v < 1 || v > kMaxSide) return false;
    out = static_cast<int>(v);
    return true;
}
}  // namespace

WindowSettings loadWindowSettings(const std::string& path, std::string& problem) {
    problem.clear();
    WindowSettings settings;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return settings;
    // Returns fresh defaults, not `settings`, which may already hold the file's width when its
    // height turns out bad.
    const auto bad = [&](const std::string& what) {
        problem = "window settings \"" + path + "\": " + what + "; using the defaults";
        return WindowSettings{};
    };
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxFileSize) return bad("not a settings file");
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    // An empty file passes this test and is refused by the parser below.
    if (!file) return bad("cannot be read");
    // With false as the last argument bad JSON gives a discarded value instead of an exception.
    const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return bad("not a JSON object");
    const auto fullscreen = j.find("fullscreen");
    const auto window = j.find("window");
    if (fullscreen == j.end() || !fullscreen->is_boolean()) return bad("\"fullscreen\" is not true or false");
    if (window == j.end() || !window->is_object() || !readSide(*window, "w", settings.width) ||
        !readSide(*window, "h", settings.height))
        return bad("\"window\" is not {\"w\": W, \"h\": H} in pixels, 1 to " + std::to_string(kMaxSide));
    const auto mute = j.find("mute");
    if (mute != j.end() && !mute->is_boolean()) return bad("\"mute\" is not true or false");
    settings.fullscreen = fullscreen->get<bool>();
    settings.mute = mute != j.end() && mute->get<bool>();
    return settings;
}

// The minimum is applied first and the display last, so the display wins: a width of 300 on a
// display 400 wide is raised to 480, then cut to 400.
WindowSettings fitWindowToDisplay(WindowSettings settings, int displayWidth, int displayHeight) {
    const auto fit = [](int side, int minimum, int display) {
        side = std::max(side, minimum);
        return display > 0 ? std::min(side, display) : side;
    };
    settings.width = fit(settings.width, kMinWindowWidth, displayWidth);
    settings.height = fit(settings.height, kMinWindowHeight, displayHeight);
    return settings;
}

bool saveWindowSettings(const std::string& path, const WindowSettings& settings, std::string& problem) {
    const nlohmann::json j = {{"fullscreen", settings.fullscreen},
                              {"window", {{"w", settings.width}, {"h", settings.height}}},
                              {"mute", settings.mute}};
    return writeFileAtomically(path, j.dump() + "\n", problem);
}

}  // namespace engine
