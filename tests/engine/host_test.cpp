// The host: a run recorded and played back tick for tick, the one touch and its pointer, the
// background (once, with one flush), the end of a run (one flush, the replay written once to each
// target), and residency after a scene change.
#include "engine/platform/host/host.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/sound_player.h"
#include "engine/core/keys.h"
#include "engine/core/sprite.h"
#include "engine/store/key_value_store.h"
#include "tests/engine/core_fixture.h"
#include "tests/engine/render_fixture.h"

using namespace engine;

namespace {

// An application whose screen logs, with the tick count, every touch and key it hears, and which
// pauses the Director in the background as the game does.
class LoggingApp : public Application {
  public:
    std::vector<std::string> log;
    int backgrounds = 0;
    bool applicationDidFinishLaunching() override {
        auto scene = std::make_unique<Scene>();
        auto listener = std::make_unique<Node>();
        auto note = [this](const std::string& what) {
            log.push_back(std::to_string(Director::get().getTickCount()) + " " + what);
        };
        listener->setTouchHandlers({[note](Vec2 p) {
                                        note("began " + std::to_string(p.x) + " " + std::to_string(p.y));
                                        return true;
                                    },
                                    [note](Vec2 p) { note("moved " + std::to_string(p.x)); },
                                    [note](Vec2 p) { note("ended " + std::to_string(p.x)); }});
        listener->setKeyReleasedHandler([note](int code) { note("key " + std::to_string(code)); });
        scene->addChild(std::move(listener));
        Director::get().runWithScene(std::move(scene));
        return true;
    }
    void applicationDidEnterBackground() override {
        ++backgrounds;
        log.push_back("background");
        Director::get().pause();
    }
    void applicationWillEnterForeground() override {
        log.push_back("foreground");
        Director::get().resume();
    }
};

class HostTest : public coretest::CoreTest {
  protected:
    std::ostringstream err;
};

// What a shell does: inputs arrive between ticks, some while the game is in the background; the
// recording played back by another host gives the screen the same inputs on the same ticks.
TEST_F(HostTest, ARecordedRunPlaysBackTickForTick) {
    LoggingApp recorded;
    director().store().setInt("scale", 50);
    director().setFrameSize({1024, 768});
    Replay replay;
    {
        Host host(recorded, err);
        ASSERT_TRUE(host.launch({"mute"}));
        host.runTicks(3);
        host.scriptInput(InputKind::TouchBegan, {10, 20}, 0);
        host.runTicks(1);
        host.scriptInput(InputKind::TouchEnded, {10, 20}, 0);
        host.enterBackground();
        host.runTicks(50);  // paused: no tick runs
        host.keyUp(6);
        host.enterForeground();
        host.runTicks(7);
        replay = *host.recording();
    }
    EXPECT_EQ(replay.gameVersion, FLETCHWAY_VERSION);
    EXPECT_EQ(replay.frameWidth, 1024);
    EXPECT_EQ(replay.frameHeight, 768);
    EXPECT_EQ(replay.options, std::vector<std::string>{"mute"});
    EXPECT_EQ(replay.store, R"({"scale":50})");
    EXPECT_EQ(replay.endTick, 11u);
    using K = InputKind;
    EXPECT_EQ(replay.inputs, (std::vector<ReplayInput>{{3, K::TouchBegan, {10, 20}, 0},
                                                       {4, K::TouchEnded, {10, 20}, 0},
                                                       {4, K::Background, {}, 0},
                                                       {4, K::KeyReleased, {}, 6},
                                                       {4, K::Foreground, {}, 0}}));

    director().reset();
    director().store().setInt("scale", 99);  // the replay brings its own store
    LoggingApp played;
    Host host(played, err, replay);
    ASSERT_TRUE(host.launch());
    EXPECT_EQ(director().store().getInt("scale"), 50);
    EXPECT_FALSE(host.recording().has_value()) << "a replay is not recorded again";
    host.pointerDown(Host::kMousePointer, {480, 320});  // the player's input is not taken
    host.keyUp(7);
    EXPECT_EQ(host.playReplay(), Host::ReplayEnd::Finished);
    EXPECT_TRUE(host.replayOver());
    EXPECT_EQ(director().getTickCount(), 11u);
    EXPECT_EQ(played.log, recorded.log);
    EXPECT_EQ(recorded.log, std::vector<std::string>({"4 began 10.000000 20.000000", "background",
                                                      "foreground", "5 ended 10.000000", "5 key 6"}));
}

TEST_F(HostTest, AReplayThatLeavesTheGamePausedIsStuck) {
    LoggingApp app;
    Replay replay;
    replay.inputs = {{2, InputKind::Background, {}, 0}};
    replay.endTick = 10;
    Host host(app, err, replay);
    ASSERT_TRUE(host.launch());
    EXPECT_EQ(host.playReplay(), Host::ReplayEnd::Stuck);
    EXPECT_EQ(director().getTickCount(), 2u);
}

// Frame pixels into design points: 1000 x 640 shows 480 x 320 at scale 2 with bars of 20 px left
// and right. One pointer is the touch; it begins only inside the design area and, once begun, is
// followed into the bars.
TEST_F(HostTest, OnePointerIsTheTouchFromInsideTheDesignArea) {
    LoggingApp app;
    director().setFrameSize({1000, 640});
    Host host(app, err);
    ASSERT_TRUE(host.launch());
    EXPECT_FALSE(host.pointerDown(7, {10, 320})) << "in the bars";
    EXPECT_FALSE(host.isTouchDown());
    EXPECT_TRUE(host.pointerDown(7, {20, 640}));
    EXPECT_TRUE(host.isTouch(7));
    EXPECT_FALSE(host.pointerDown(Host::kMousePointer, {500, 320})) << "a second pointer while one is down";
    host.pointerMove(Host::kMousePointer, {600, 320});
    host.pointerUp(Host::kMousePointer, {600, 320});
    EXPECT_TRUE(host.isTouch(7)) << "only the touch's own pointer ends it";
    host.pointerMove(7, {0, 0});
    host.pointerUp(7, {1000, 0});
    EXPECT_FALSE(host.isTouchDown());
    host.runTicks(1);
    EXPECT_EQ(app.log, std::vector<std::string>(
                           {"1 began 0.000000 0.000000", "1 moved -10.000000", "1 ended 490.000000"}));
    EXPECT_TRUE(host.pointerDown(Host::kMousePointer, {500, 320})) << "the next touch may be another pointer";
}

// Hidden: the application hears it once and the store is flushed once; frames run no tick and
// the time hidden is never played.
TEST_F(HostTest, TheBackgroundIsOneCallAndOneFlushAndStopsTheClock) {
    LoggingApp app;
    Host host(app, err);
    ASSERT_TRUE(host.launch());
    host.frame(0.0);
    host.frame(2 * kTickSeconds);
    EXPECT_EQ(director().getTickCount(), 2u);
    const int flushes = director().store().flushCount();
    host.enterBackground();
    host.enterBackground();
    EXPECT_EQ(app.backgrounds, 1);
    EXPECT_EQ(director().store().flushCount(), flushes + 1);
    const Host::Frame hidden = host.frame(30.0);
    EXPECT_TRUE(hidden.running);
    EXPECT_FALSE(hidden.drew);
    host.enterForeground();
    host.frame(60.0);
    host.frame(60.0 + kTickSeconds);
    EXPECT_EQ(director().getTickCount(), 3u);
    ASSERT_TRUE(host.recording());
    EXPECT_EQ(host.recording()->inputs.size(), 2u) << "one background, one foreground";
}

// The end of a run: one flush, the replay written once to every target; a required target that
// cannot be written fails the run, another is only reported. Calling it again does nothing.
TEST_F(HostTest, QuitFlushesOnceAndWritesTheReplayToEachTarget) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("fletch-host-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string kept = (dir / "last.replay").string();
    const std::string asked = (dir / "asked.replay").string();
    const std::string nowhere = (dir / "no" / "such.replay").string();
    struct Case {
        std::vector<std::pair<std::string, bool>> targets;
        int status;
    } cases[] = {
        {{{kept, false}, {asked, true}}, 0},
        {{{nowhere, false}, {asked, true}}, 0},
        {{{kept, false}, {nowhere, true}}, 1},
    };
    for (const Case& c : cases) {
        fs::remove(kept);
        fs::remove(asked);
        director().reset();
        LoggingApp app;
        Host host(app, err);
        for (const auto& [path, required] : c.targets) host.writeRecordingTo(path, required);
        ASSERT_TRUE(host.launch());
        host.runTicks(5);
        const int flushes = director().store().flushCount();
        EXPECT_EQ(host.quit(0), c.status);
        EXPECT_EQ(director().store().flushCount(), flushes + 1);
        EXPECT_EQ(host.quit(0), 0) << "a second quit does nothing";
        EXPECT_EQ(director().store().flushCount(), flushes + 1);
        for (const auto& [path, required] : c.targets) {
            if (path == nowhere) continue;
            EXPECT_EQ(readReplayFile(path).endTick, 5u) << path;
        }
    }
    EXPECT_NE(err.str().find(nowhere), std::string::npos) << err.str();
    fs::remove_all(dir);
}

// After a scene change, only the images the running scene holds stay on the GPU.
TEST_F(HostTest, AfterASceneChangeOnlyTheRunningScenesImagesStayResident) {
    RENDER_TEST_CONTEXT(ctx);
    LoggingApp app;
    director().setFrameSize({static_cast<float>(ctx->width()), static_cast<float>(ctx->height())});
    Host host(app, err);
    host.setRenderer(&ctx->renderer());
    ASSERT_TRUE(host.launch());
    director().getRunningScene()->addChild(Sprite::createFromFile("a.png"));
    EXPECT_TRUE(host.frame(0.0).drew);
    host.afterFrame();
    const Texture& a = *director().assets().texture("a.png");
    EXPECT_TRUE(ctx->renderer().isOnGpu(a));
    host.runTicks(2);

    auto next = std::make_unique<Scene>();
    next->addChild(Sprite::createFromFile("wide.png"));
    director().replaceScene(std::move(next));
    host.frame(kTickSeconds);
    host.afterFrame();
    EXPECT_FALSE(ctx->renderer().isOnGpu(a)) << "the old scene's image is freed";
    EXPECT_TRUE(ctx->renderer().isOnGpu(*director().assets().texture("wide.png")));
    host.setRenderer(nullptr);
}

// A screen at rest runs its ticks and draws nothing; a change, the foreground and a shell's request
// draw again.
TEST_F(HostTest, FramesOfAScreenAtRestTickButDrawNothing) {
    RENDER_TEST_CONTEXT(ctx);
    LoggingApp app;
    director().setFrameSize({static_cast<float>(ctx->width()), static_cast<float>(ctx->height())});
    Host host(app, err);
    host.setRenderer(&ctx->renderer());
    ASSERT_TRUE(host.launch());
    Sprite* sprite = director().getRunningScene()->addChild(Sprite::createFromFile("a.png"));
    double now = 0.0;
    auto frame = [&] {
        now += kTickSeconds;
        const Host::Frame f = host.frame(now);
        host.afterFrame();
        return f.drew;
    };
    EXPECT_TRUE(frame());
    const std::uint64_t ticks = host.ticksRun();
    int drawn = 0;
    for (int i = 0; i < 120; ++i) drawn += frame() ? 1 : 0;
    EXPECT_EQ(drawn, 0);
    EXPECT_GE(host.ticksRun(), ticks + 118) << "ticks run on";

    sprite->setPosition(5, 5);
    EXPECT_TRUE(frame()) << "moved";
    EXPECT_FALSE(frame());
    host.redrawNextFrame();
    EXPECT_TRUE(frame()) << "asked for";
    host.enterBackground();
    EXPECT_FALSE(frame()) << "hidden";
    host.enterForeground();
    EXPECT_TRUE(frame()) << "back in the foreground";
    host.setRenderer(nullptr);
}

// A store that fails every save, as a full disk does.
class FailingStore : public MemoryStore {
  public:
    bool failing = true;
    void flush() override {
        MemoryStore::flush();
        noteFlushOutcome(failing ? "disk full" : "");
    }
};

// The player is told once when saving starts failing: over the screen, until the next touch or
// key or for a few seconds; a full-frame screen (a pause) holds the notice back until it is gone.
TEST_F(HostTest, AFailingSaveIsShownOnceOverTheScreenUntilATouchOrAFewSeconds) {
    LoggingApp app;
    auto store = std::make_unique<FailingStore>();
    FailingStore& failing = *store;
    director().setStore(std::move(store));
    Host host(app, err);
    ASSERT_TRUE(host.launch());
    ScreenOverlay& overlay = director().overlay();
    failing.flush();
    host.runTicks(1);
    ASSERT_TRUE(overlay.shown());
    EXPECT_EQ(overlay.style(), ScreenOverlay::Style::Notice);
    EXPECT_EQ(overlay.lines().front(), "Your progress could not be saved");
    EXPECT_TRUE(host.showsNotice());
    host.scriptInput(InputKind::TouchBegan, {10, 10}, 0);
    EXPECT_FALSE(overlay.shown()) << "gone at the next touch";
    EXPECT_EQ(app.log.size(), 0u);
    host.runTicks(1);
    EXPECT_EQ(app.log.size(), 1u) << "the touch still reaches the game";

    failing.flush();  // still failing: not said again
    host.runTicks(1);
    EXPECT_FALSE(overlay.shown());
    failing.failing = false;
    failing.flush();
    failing.failing = true;
    failing.flush();  // failing again after a save that worked: said again
    host.runTicks(1);
    EXPECT_TRUE(overlay.shown());
    host.runTicks(static_cast<long long>(Host::kNoticeSeconds * kTicksPerSecond));
    EXPECT_FALSE(overlay.shown()) << "gone after a few seconds";

    overlay.show({"PAUSED"}, ScreenOverlay::Style::FullFrame);
    host.notify({"Your progress will not be saved"});
    host.runTicks(1);
    EXPECT_EQ(overlay.lines(), std::vector<std::string>{"PAUSED"}) << "a pause screen is not replaced";
    overlay.hide();
    host.runTicks(1);
    EXPECT_EQ(overlay.lines(), std::vector<std::string>{"Your progress will not be saved"});
    host.keyDown(20);
    EXPECT_FALSE(overlay.shown()) << "gone at the next key";
}

}  // namespace

// The player's pause, from each of its causes: no tick runs and the clock holds while paused, the
// input that ends it never reaches the game, and play goes on from the tick it stood at.
TEST_F(HostTest, APauseHoldsTheTicksAndTheClockAndTheInputThatEndsItOnlyResumes) {
    struct Case {
        const char* cause;
        std::function<void(Host&)> begin;
        std::function<void(Host&)> end;  // what the player does to go on
    };
    const std::vector<Case> cases = {
        {"P", [](Host& h) { h.keyDown(kKeyPause), h.keyUp(kKeyPause); },
         [](Host& h) { h.keyDown(kKeyPause), h.keyUp(kKeyPause); }},
        {"focus lost", [](Host& h) { h.focusLost(); },
         [](Host& h) {
             h.pointerDown(1, {480, 320}), h.pointerMove(1, {490, 320}), h.pointerUp(1, {490, 320});
         }},
        {"minimised", [](Host& h) { h.minimised(); },
         [](Host& h) { h.keyDown(kKeySpace), h.keyUp(kKeySpace); }},
        {"sideways cover",
         [](Host& h) {
             h.setCovered(true);
             h.pointerDown(1, {480, 320}), h.pointerUp(1, {480, 320});  // a tap on the cover
         },
         [](Host& h) {
             h.setCovered(false);
             EXPECT_TRUE(h.paused()) << "turned back, the game waits for the player";
             h.pointerDown(Host::kMousePointer, {100, 100}), h.pointerUp(Host::kMousePointer, {100, 100});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        director().reset();
        LoggingApp app;
        Host host(app, err);
        RecordingSoundPlayer sounds;
        host.enableCommands(sounds);
        ASSERT_TRUE(host.launch());
        // Frames at 60 Hz from `from` to `to` seconds.
        const auto play = [&](double from, double to) {
            for (int i = 0; from + i * kTickSeconds <= to + 1e-9; ++i) host.frame(from + i * kTickSeconds);
        };
        play(0.0, 1.0);  // a second of play: 60 ticks
        ASSERT_EQ(director().getTickCount(), 60u);
        c.begin(host);
        EXPECT_TRUE(host.paused());
        EXPECT_NE(host.command("dump").find("\"paused\":true"), std::string::npos);
        play(1.0, 30.0);
        host.runTicks(100);  // a script's ticks wait too
        EXPECT_EQ(director().getTickCount(), 60u) << "ticks ran while paused";
        c.end(host);
        EXPECT_FALSE(host.paused());
        play(30.0, 30.5);  // half a second of play, none of the paused time
        EXPECT_EQ(director().getTickCount(), 90u);
        EXPECT_EQ(app.log, std::vector<std::string>{}) << "the input that resumed reached the game";
        host.pointerDown(2, {480, 320});
        host.pointerUp(2, {480, 320});
        host.frame(30.5 + kTickSeconds);
        EXPECT_EQ(app.log.size(), 2u) << "the next tap plays";
        EXPECT_NE(host.command("dump").find("\"paused\":false"), std::string::npos);
    }
}

TEST_F(HostTest, ScriptsPauseAndGoOnAsThePlayerDoes) {
    LoggingApp app;
    Host host(app, err);
    RecordingSoundPlayer sounds;
    host.enableCommands(sounds);
    ASSERT_TRUE(host.launch());
    host.command("tick 10");
    host.command("pause");
    host.command("wait 2");
    EXPECT_EQ(director().getTickCount(), 10u);
    host.command("tap 10 10");  // goes on; its own tick runs
    EXPECT_EQ(director().getTickCount(), 11u);
    host.command("key " + std::to_string(kKeyPause));
    EXPECT_TRUE(host.paused());
    host.command("key 6");
    EXPECT_FALSE(host.paused());
    host.command("key 6");
    EXPECT_EQ(app.log, std::vector<std::string>{"13 key 6"});
    // Replays know nothing of the pause: none of it was recorded.
    const Replay recorded = *host.recording();
    for (const ReplayInput& input : recorded.inputs) EXPECT_EQ(input.key, 6);
}

TEST_F(HostTest, MMutesAndUnmutesAndThePlayersChoiceIsHeard) {
    LoggingApp app;
    Host host(app, err);
    std::vector<bool> heard;
    host.setMuteListener([&](bool muted) { heard.push_back(muted); });
    ASSERT_TRUE(host.launch());
    host.keyDown(kKeyMute);
    host.keyUp(kKeyMute);
    EXPECT_TRUE(director().sound().muted());
    host.pause();
    host.keyDown(kKeyMute);  // also while paused, without going on
    host.keyUp(kKeyMute);
    EXPECT_FALSE(director().sound().muted());
    EXPECT_TRUE(host.paused());
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    host.runTicks(1);
    EXPECT_TRUE(app.log.empty());
}

TEST_F(HostTest, TheControlsPauseMuteAndShareOnATouchScreenAndKeepTheirTapsFromTheGame) {
    LoggingApp app;
    Host host(app, err);
    int shared = 0;
    host.setShareHandler([&] { ++shared; });
    ASSERT_TRUE(host.launch());
    host.frame(0.0);
    EXPECT_TRUE(host.controls().slots().empty()) << "no touch screen seen yet";
    host.showControls();
    host.frame(kTickSeconds);
    ASSERT_EQ(host.shownControls(), (std::vector<Host::Control>{Host::Control::Pause, Host::Control::Sound}));
    const auto tap = [&](std::size_t slot) {
        const Rect r = host.controls().slots().at(slot);
        const Vec2 centre(r.getMidX(), r.getMidY());
        host.pointerDown(3, centre);
        host.pointerUp(3, centre);
    };
    tap(0);
    EXPECT_TRUE(host.paused());
    tap(1);
    EXPECT_TRUE(director().sound().muted());
    EXPECT_TRUE(host.paused()) << "the sound control does not end the pause";
    tap(0);
    EXPECT_FALSE(host.paused());
    // A press that leaves the control before it comes up does nothing.
    const Rect pauseSlot = host.controls().slots()[0];
    host.pointerDown(3, {pauseSlot.getMidX(), pauseSlot.getMidY()});
    host.pointerUp(3, {pauseSlot.getMidX(), pauseSlot.getMaxY() + 40});
    EXPECT_FALSE(host.paused());

    director().noteShareableMoment();  // an event has ended
    host.frame(2 * kTickSeconds);
    ASSERT_EQ(host.controls().slots().size(), 3u);
    tap(2);
    EXPECT_EQ(shared, 1);
    host.runTicks(1);
    EXPECT_TRUE(app.log.empty()) << "a control's tap reached the game";
}
