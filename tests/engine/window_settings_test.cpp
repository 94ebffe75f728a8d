// The window's settings file: what it keeps, and what it does with a file that is not its own.
#include "engine/platform/desktop/window_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Saves window settings to a JSON file and loads them back, feeds the loader files it must reject,
// and checks how a remembered size is limited to the display. The file tests share a temporary
// folder, made before each test and deleted after it, and read the outcome both from the returned
// settings and from the problem text. The display test touches no file, so it does without the
// fixture.
class WindowSettingsTest : public ::testing::Test {
  protected:
    // The process id keeps test processes running at once out of each other's folder. This must
    // stay declared before path, which is initialised from it.
    fs::path dir = fs::temp_directory_path() / ("fletch-settings-" + std::to_string(::getpid()));
    std::string path = (dir / "settings.json").string();
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(WindowSettingsTest, KeepsFullScreenTheWindowSizeAndMute) {
    std::string problem;
    EXPECT_EQ(engine::loadWindowSettings(path, problem), engine::WindowSettings{});
    EXPECT_EQ(problem, "") << "a missing file is no problem";

    // The two cases differ in all four fields, so a field that is dropped or stuck at one value
    // fails at least one of them.
    for (const engine::WindowSettings& chosen :
         {engine::WindowSettings{true, 1280, 800, false}, engine::WindowSettings{false, 960, 640, true}}) {
        ASSERT_TRUE(engine::saveWindowSettings(path, chosen, problem)) << problem;
        EXPECT_EQ(engine::loadWindowSettings(path, problem), chosen);
        EXPECT_EQ(problem, "");
    }
    // A file written before the sound could be muted keeps its window and plays the sound.
    std::ofstream(path, std::ios::trunc) << R"({"fullscreen": true, "window": {"w": 1280, "h": 800}})";
    const engine::WindowSettings chosen{true, 1280, 800, false};
    EXPECT_EQ(engine::loadWindowSettings(path, problem), chosen);
    EXPECT_EQ(problem, "");
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // Nothing creates the folder "none", so this save has nowhere to write.
    EXPECT_FALSE(engine::saveWindowSettings((dir / "none" / "settings.json").string(), chosen, problem));
    EXPECT_NE(problem.find("settings.json"), std::string::npos) << problem;
}

TEST_F(WindowSettingsTest, AFileThatIsNotSettingsGivesTheDefaultsAndSaysWhy) {
    // A missing mute is accepted, but a mute of the wrong type rejects the whole file, full screen
    // and size included. The width 99999999999 is beyond a 32-bit int.
    const std::vector<std::string> bad = {
        "",
        "not json",
        "[1, 2]",
        R"({"fullscreen": "yes", "window": {"w": 960, "h": 640}})",
        R"({"fullscreen": true})",
        R"({"fullscreen": true, "window": {"w": 0, "h": 640}})",
        R"({"fullscreen": true, "window": {"w": 960.5, "h": 640}})",
        R"({"fullscreen": true, "window": {"w": 99999999999, "h": 640}})",
        R"({"fullscreen": true, "window": {"w": 960, "h": 640}, "mute": "yes"})",
        std::string(100 * 1024, ' '),
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text.substr(0, 60));
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the load reads it.
        std::ofstream(path, std::ios::trunc) << text;
        std::string problem;
        EXPECT_EQ(engine::loadWindowSettings(path, problem), engine::WindowSettings{});
        EXPECT_NE(problem.find(path), std::string::npos) << problem;
        EXPECT_NE(problem.find("using the defaults"), std::string::npos) << problem;
    }
}

TEST(WindowFit, ARememberedWindowOpensBetweenTheMinimumAndTheDisplay) {
    struct Case {
        int w, h, displayW, displayH, wantW, wantH;
    };
    // The display limit has to be applied after the minimum: 960 on a 400 wide display passes the
    // minimum of 480, then drops to 400. The other way round would end at 480.
    const Case cases[] = {
        {1, 1, 1920, 1080, 480, 320},            // a 1x1 window opens at the minimum
        {960, 640, 1920, 1080, 960, 640},        // a usual one is kept
        {16384, 16384, 1920, 1080, 1920, 1080},  // never larger than the display
        {1, 5000, 0, 0, 480, 5000},              // an unknown display sets no upper bound
        {960, 640, 400, 300, 400, 300},          // a display below the minimum wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        engine::WindowSettings s;
        s.width = c.w;
        s.height = c.h;
        s.fullscreen = true;
        const engine::WindowSettings fitted = engine::fitWindowToDisplay(s, c.displayW, c.displayH);
        EXPECT_EQ(fitted.width, c.wantW);
        EXPECT_EQ(fitted.height, c.wantH);
        EXPECT_TRUE(fitted.fullscreen);
    }
}

}  // namespace
