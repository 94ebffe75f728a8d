// The headless runner driven through string streams: a tiny application with engine nodes only
// (a screen layer, a sprite with an action, a menu button, a timer and a back-key listener).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/audio/sound_player.h"
#include "engine/core/action.h"
#include "engine/core/application.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/sprite.h"
#include "engine/platform/headless/runner.h"
#include "engine/store/key_value_store.h"
#include "tests/engine/core_fixture.h"

namespace {

using nlohmann::json;

// Drives the headless script runner in memory: script text goes in through a stream, and each line
// of output comes back as one JSON document. The demo layer supplies something for each command to
// act on, and its positions, z orders and timings are the source of the numbers the tests expect.
// The fixture owns the demo application and resets the shared director after each test; a test
// that runs several scripts in a loop also resets it between runs. The last test replaces the
// string stream with a source that records the output seen before each line is handed over.
class DemoLayer : public engine::Layer {
  public:
    DemoLayer() {
        auto hero = engine::Sprite::createFromFile("a.png");
        hero->setName("hero");
        hero->setTag(7);
        hero->setPosition(100, 100);
        hero->setScale(2.0f, -1.0f);
        // Still running when the scene is dumped at tick 0, so the dump shows one action and the
        // hero at its starting point.
        hero->runAction(engine::moveBy(10.0f, engine::Vec2(50, 0)));
        addChild(std::move(hero), 0);

        // Added after the hero but with a lower z: it must come first in the dump.
        auto back = engine::Sprite::createFromFile("wide.png");
        back->setOpacity(128);
        back->setVisible(false);
        addChild(std::move(back), -1);

        auto menu = std::make_unique<engine::Menu>();
        menu->setPosition(200, 150);
        // The menu owns the button and this pointer only borrows it. It stays valid after the menu
        // is moved into the layer, since moving the unique_ptr does not move the menu itself.
        engine::Button* button =
            menu->addButton(engine::Button::create("a.png", "pressed.png", [](engine::Button*) {
                auto& d = engine::Director::get();
                d.sound().playEffect("clicked.wav");
                // Read, add one, write back: the first tap finds no "taps" key and stores 1.
                d.store().setInt("taps", d.store().getInt("taps") + 1);
                d.store().setBool("tapped", true);
            }));
        button->setPosition(40, 10);  // centre at window (240, 160), 4x4 points
        addChild(std::move(menu), 5, 42);

        auto score = engine::BitmapLabel::create("AB", "runner.fnt");
        score->setPosition(240, 300);
        addChild(std::move(score), 10);

        // Acts on release, and only for the back key; other codes pass without effect.
        setKeyReleasedHandler([](int code) {
            if (code == engine::kKeyBack) engine::Director::get().end();
        });
        // At 60 ticks a second, 1.5 s is 90 ticks, the figure the timer test counts on.
        schedule(&DemoLayer::Chime, 1.5f);
    }
    void Chime(float) { engine::Director::get().sound().playEffect("chime.wav"); }
};

class DemoApp : public engine::Application {
  public:
    bool applicationDidFinishLaunching() override {
        auto& d = engine::Director::get();
        d.setDesignResolution(engine::Size(480, 320));
        // The sprite is discarded at once; the line exists so that a missing image fails during
        // launch.
        if (!missingImage.empty()) (void)engine::Sprite::createFromFile(missingImage);
        auto scene = std::make_unique<engine::Scene>();
        scene->addChild(std::make_unique<DemoLayer>());
        d.runWithScene(std::move(scene));
        // With startOk false the launch reports failure even though the scene has already been
        // handed to the director.
        return startOk;
    }
    void applicationDidEnterBackground() override { ++backgrounds; }
    void applicationWillEnterForeground() override { ++foregrounds; }

    std::string missingImage;
    bool startOk = true;
    int backgrounds = 0;
    int foregrounds = 0;
};

// What one script run left behind. The status starts at -1, which none of the tests expects, so a
// result that was never filled in cannot pass for a finished run.
struct RunResult {
    int status = -1;
    std::vector<json> docs;  // one per output line
    std::string out;
    std::string err;
};

class RunnerTest : public ::testing::Test {
  protected:
    // The director outlives the fixture, so without this its scene, store and tick count would
    // carry over into the next test.
    void TearDown() override { engine::Director::get().reset(); }

    // Runs once, before the first test of the suite. The font covers A (65) and B (66) as two 4x4
    // cells side by side on the 8x4 sheet, which is all the label "AB" needs.
    static void SetUpTestSuite() {
        // A two-glyph bitmap font on the fixture's sheet image.
        std::ofstream(std::filesystem::path(coretest::fixtureFolder()) / "runner.fnt")
            << "info face=\"t\" size=4\n"
               "common lineHeight=4 base=4 scaleW=8 scaleH=4 pages=1\n"
               "page id=0 file=\"sheet.png\"\n"
               "chars count=2\n"
               "char id=65 x=0 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=4 page=0\n"
               "char id=66 x=4 y=0 width=4 height=4 xoffset=0 yoffset=0 xadvance=4 page=0\n";
    }

    engine::LaunchOptions options() {
        engine::LaunchOptions o;
        o.headless = true;
        // The commands come from the stream passed to runScript; run() never opens a script by
        // name.
        o.script = "-";
        o.assetsDir = coretest::fixtureFolder();
        return o;
    }

    RunResult run(const std::string& script, const engine::LaunchOptions& o) {
        std::istringstream in(script);
        std::ostringstream out, err;
        RunResult r;
        r.status = engine::runScript(in, out, err, o, app);
        r.out = out.str();
        r.err = err.str();
        std::istringstream lines(r.out);
        // Parsing throws on anything that is not JSON, so a stray line of plain text in the output
        // fails the test by itself.
        for (std::string line; std::getline(lines, line);) r.docs.push_back(json::parse(line));
        return r;
    }
    RunResult run(const std::string& script) { return run(script, options()); }

    // Searches depth first, a node before its children, and returns the first match or null. The
    // pointer leads into the document passed in, so that document must outlive it.
    static const json* findType(const json& node, const std::string& type) {
        if (node["type"] == type) return &node;
        for (const json& child : node["children"]) {
            if (const json* hit = findType(child, type)) return hit;
        }
        return nullptr;
    }

    // One application serves all the runs of a test, so its counters add up and its failure
    // switches stay set until changed.
    DemoApp app;
};

TEST_F(RunnerTest, DumpDescribesTheSceneTree) {
    const RunResult r = run("dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.docs.size(), 1u);
    const json& d = r.docs[0];
    // A dump runs no tick, so as the first command it sees the scene just as launch left it.
    EXPECT_EQ(d["tick"], 0);
    EXPECT_EQ(d["window"], json({{"w", 480}, {"h", 320}}));
    EXPECT_EQ(d["screen"], "DemoLayer");

    const json& scene = d["scene"];
    EXPECT_EQ(scene["type"], "Scene");
    // An unset tag is written as null, while fields that do not apply, such as a layer's image,
    // are left out altogether.
    EXPECT_TRUE(scene["tag"].is_null());
    ASSERT_EQ(scene["children"].size(), 1u);
    const json& layer = scene["children"][0];
    EXPECT_EQ(layer["type"], "DemoLayer");
    EXPECT_FALSE(layer.contains("image"));

    // Draw order: the z -1 sprite first, then the hero (z 0), the menu (z 5), the label (z 10).
    const json& kids = layer["children"];
    ASSERT_EQ(kids.size(), 4u);
    EXPECT_EQ(kids[0]["image"], "wide.png");
    EXPECT_EQ(kids[0]["z"], -1);
    EXPECT_EQ(kids[0]["visible"], false);
    EXPECT_EQ(kids[0]["opacity"], 128);

    const json& hero = kids[1];
    EXPECT_EQ(hero["type"], "Sprite");
    EXPECT_EQ(hero["name"], "hero");
    EXPECT_EQ(hero["tag"], 7);
    EXPECT_EQ(hero["pos"], json({100, 100}));
    EXPECT_EQ(hero["anchor"], json({0.5, 0.5}));
    EXPECT_EQ(hero["scale"], json({2, -1}));
    EXPECT_EQ(hero["rotation"], 0);
    // The 4x4 image scaled by 2 and -1 covers 8x4 points. Centred on (100, 100), that starts at
    // 100 - 4 = 96 and 100 - 2 = 98; the negative scale flips the image but the box keeps a
    // positive height.
    EXPECT_EQ(hero["box"], json({96, 98, 8, 4}));
    EXPECT_EQ(hero["actions"], 1);
    EXPECT_EQ(hero["children"], json::array());

    const json& menu = kids[2];
    EXPECT_EQ(menu["type"], "Menu");
    EXPECT_EQ(menu["tag"], 42);
    ASSERT_EQ(menu["children"].size(), 1u);
    const json& button = menu["children"][0];
    EXPECT_EQ(button["type"], "Button");
    EXPECT_EQ(button["image"], "a.png");
    // The box is in the parent's coordinates: 4x4 centred on (40, 10) starts at (38, 8). The world
    // box adds the menu's position (200, 150), which gives (238, 158).
    EXPECT_EQ(button["box"], json({38, 8, 4, 4}));
    EXPECT_EQ(button["worldBox"], json({238, 158, 4, 4}));

    const json& label = kids[3];
    EXPECT_EQ(label["type"], "BitmapLabel");
    EXPECT_EQ(label["text"], "AB");
    EXPECT_EQ(label["font"], "runner.fnt");
    EXPECT_FALSE(label.contains("image"));
    EXPECT_FALSE(hero.contains("text"));
}

TEST_F(RunnerTest, TapRunsTheButtonAndSoundsAreTakenOnce) {
    const RunResult r =
        run("tap 240 160\n"
            "sounds\n"
            "sounds\n"
            "store\n"
            "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.docs.size(), 4u);
    EXPECT_EQ(r.docs[0], json::parse(R"({"sounds": ["clicked.wav"]})"));
    // The first "sounds" took the list with it, so the second finds it empty.
    EXPECT_EQ(r.docs[1], json::parse(R"({"sounds": []})"));
    EXPECT_EQ(r.docs[2], json::parse(R"({"store": {"taps": 1, "tapped": true}})"));
    EXPECT_EQ(r.docs[3]["tick"], 1);  // an input command runs one tick
}

TEST_F(RunnerTest, ButtonShowsPressedImageBetweenDownAndUp) {
    const RunResult r =
        run("down 240 160\n"
            "dump\n"
            "sounds\n"
            "up 240 160\n"
            "dump\n"
            "sounds\n"
            "tap 10 10\n"
            "sounds\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.docs.size(), 5u);
    // Dereferenced without a null check: if no Button were in the tree, the test would crash here
    // and not merely fail.
    EXPECT_EQ((*findType(r.docs[0]["scene"], "Button"))["image"], "pressed.png");
    EXPECT_EQ(r.docs[1]["sounds"], json::array());
    EXPECT_EQ((*findType(r.docs[2]["scene"], "Button"))["image"], "a.png");
    // One tick for the down and one for the up. The click sound belongs to the up, which is why
    // the "sounds" between them is empty.
    EXPECT_EQ(r.docs[2]["tick"], 2);
    EXPECT_EQ(r.docs[3]["sounds"], json({"clicked.wav"}));
    EXPECT_EQ(r.docs[4]["sounds"], json::array());  // a tap beside the button does nothing
}

TEST_F(RunnerTest, WaitCountsTicksAndTimersFireOnTime) {
    // The 1.5 s timer is scheduled at launch, so it fires at tick 90, then at 180.
    const RunResult r =
        run("tick 89\n"
            "sounds\n"
            "wait 0.0166\n"  // rounds to one tick
            "sounds\n"
            "wait 1.5\n"
            "sounds\n"
            "dump\n");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.docs.size(), 4u);
    EXPECT_EQ(r.docs[0]["sounds"], json::array());
    EXPECT_EQ(r.docs[1]["sounds"], json({"chime.wav"}));
    EXPECT_EQ(r.docs[2]["sounds"], json({"chime.wav"}));
    // 89 ticks, one for the rounded 0.0166 s and 90 for 1.5 s make 180.
    EXPECT_EQ(r.docs[3]["tick"], 180);
}

TEST_F(RunnerTest, BadLinesStopWithStatusTwoNamingTheLine) {
    const char* const bad[] = {
        "jump",     "tick",      "tick x",     "tick -1",      "tick 1.5",     "tick 99999999999",
        "wait",     "wait soon", "wait -1",    "wait nan",     "tap 1",        "tap 1 2 3",
        "tap a b",  "down 1",    "up x 2",     "move",         "key",          "key back",
        "dump now", "store 1",   "sounds all", "background x", "foreground x", "screenshot",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        // The loop launches the application again for each line, and TearDown runs only after the
        // last one.
        engine::Director::get().reset();
        const RunResult r = run(std::string("dump\n# a comment\n\n   \n") + line + "\ndump\n");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.docs.size(), 1u);  // the line after the bad one never runs
        EXPECT_NE(r.err.find("fletchway: script line 5: "), std::string::npos) << r.err;
    }
}

// A screenshot is written only to a regular file: a FIFO with no reader would block the run for
// ever and a device would swallow the image.
TEST_F(RunnerTest, ScreenshotsGoOnlyToRegularFiles) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fletch-shot-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "fifo.png").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    engine::LaunchOptions o = options();
    // A tenth of the 480x320 design size in each direction, which keeps the shape and makes the
    // image small.
    o.frameWidth = 48;
    o.frameHeight = 32;
    for (const auto& [target, kind] : {std::pair<std::string, std::string>{fifo, "a FIFO"},
                                       {"/dev/null", "a character device"},
                                       {dir.string(), "a folder"}}) {
        SCOPED_TRACE(target);
        engine::Director::get().reset();
        const RunResult r = run("screenshot " + target + "\ndump\n", o);
        // The line is well formed and the work behind it fails, so the status is 1 and not the 2
        // of a bad line. The run stops there, and the dump after it prints nothing.
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.docs.empty());
        EXPECT_NE(r.err.find("screenshot \"" + target + "\": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("it is " + kind), std::string::npos) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    engine::Director::get().reset();
    const std::string png = (dir / "shot.png").string();
    const RunResult ok = run("screenshot " + png + "\n", o);
    EXPECT_EQ(ok.status, 0) << ok.err;
    std::ifstream written(png, std::ios::binary);
    std::string magic(8, '\0');
    written.read(magic.data(), 8);
    // The eight bytes that open every PNG file. None of them is zero, so comparing with a plain
    // string literal covers all eight.
    EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");
    std::filesystem::remove_all(dir);
}

TEST_F(RunnerTest, BackKeyEndsTheRunAndFlushesTheStore) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fletch-runner-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string storePath = (dir / "save.json").string();
    // Process ids are reused, so an earlier run may have left a save here, and its "taps" would be
    // added to.
    std::filesystem::remove(storePath);

    engine::LaunchOptions o = options();
    o.storePath = storePath;
    // The tap changes the store in memory, key 7 is ignored by the layer, and key 6 is the back
    // key that ends the game. The file can hold the tap only if the store was flushed on the way
    // out.
    const RunResult r = run("tap 240 160\nkey 7\nkey 6\ndump\n", o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.docs.empty());  // nothing runs after the game ended
    std::ifstream saved(storePath);
    ASSERT_TRUE(saved.good());
    const json stored = json::parse(saved);
    EXPECT_EQ(stored["taps"], 1);
    EXPECT_EQ(stored["tapped"], true);
    std::filesystem::remove_all(dir);
}

TEST_F(RunnerTest, BackgroundAndForegroundReachTheApp) {
    const RunResult r = run("background\nforeground\nbackground\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(app.backgrounds, 2);
    EXPECT_EQ(app.foregrounds, 1);
    EXPECT_EQ(engine::Director::get().store().flushCount(), 3);  // two backgrounds + the end
}

TEST_F(RunnerTest, StartFailuresExitWithStatusOne) {
    {
        app.missingImage = "nothere.png";
        const RunResult r = run("dump\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("nothere.png"), std::string::npos) << r.err;
        // Launch failed before the first command, so the dump printed nothing.
        EXPECT_TRUE(r.out.empty());
    }
    {
        app.missingImage.clear();
        app.startOk = false;
        const RunResult r = run("dump\n");
        EXPECT_EQ(r.status, 1);
        // Only the prefix is compared, since the application returns false without giving a
        // reason.
        EXPECT_NE(r.err.find("fletchway: "), std::string::npos);
    }
    {
        // The switch is put back first, so that the missing assets folder is the one thing left to
        // fail.
        app.startOk = true;
        engine::LaunchOptions o = options();
        o.assetsDir = "/nonexistent/fletch-assets";
        const RunResult r = run("dump\n", o);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("/nonexistent/fletch-assets"), std::string::npos) << r.err;
    }
}

// A script source that hands out one line at a time and, before each new line, notes what the
// runner has written so far: proof that commands run (and output is flushed) as lines arrive.
class LineByLine : public std::streambuf {
  public:
    // The output stream is kept by reference: it must be the one the runner writes to, and it must
    // outlive this source.
    LineByLine(std::vector<std::string> lines, const std::ostringstream& out)
        : lines_(std::move(lines)), out_(out) {}
    std::vector<std::string> seen;

  protected:
    // Called when the buffered line is used up and the reader wants more, so entry i of seen is
    // the output as it stood just before line i was handed out. The end of input adds no entry.
    int_type underflow() override {
        if (next_ >= lines_.size()) return traits_type::eof();
        seen.push_back(out_.str());
        // Held in a member because the stream's read pointers lead into it until the next call.
        current_ = lines_[next_++] + "\n";
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        // The conversion keeps a character with a negative value from being taken for the end of
        // input.
        return traits_type::to_int_type(current_[0]);
    }

  private:
    std::vector<std::string> lines_;
    const std::ostringstream& out_;
    std::size_t next_ = 0;
    std::string current_;
};

TEST_F(RunnerTest, CommandsRunAsLinesArrive) {
    std::ostringstream out, err;
    LineByLine source({"tick 3", "dump", "store"}, out);
    std::istream in(&source);
    ASSERT_EQ(engine::runScript(in, out, err, options(), app), 0) << err.str();
    ASSERT_EQ(source.seen.size(), 3u);
    // Taken after "tick 3" had run, a command that prints nothing.
    EXPECT_EQ(source.seen[1], "");
    EXPECT_EQ(json::parse(source.seen[2])["tick"], 3);  // the dump was out before "store" was read
}

}  // namespace
