// GameApp: the launch set-up (design resolution from the frame, stored scale, preloads, first
// scene) and the background / foreground calls.
#include <gtest/gtest.h>

#include "app/GameApp.h"
#include "engine/core/action.h"
#include "harness.h"

namespace {

// Launches GameApp against a GameHarness, which supplies the director, store and sound records the
// checks read. The parameterised cases pair a frame size with the design size expected after
// launch. The other tests check what launch changes, that going to the background freezes a
// running action, and that replacing the app instance destroys the old one.
struct FrameCase {
    float fw, fh;
    engine::Size design;
};

std::ostream& operator<<(std::ostream& os, const FrameCase& c) {
    return os << c.fw << "x" << c.fh;
}

class AppDesignResolution : public ::testing::TestWithParam<FrameCase> {};

TEST_P(AppDesignResolution, FollowsTheFrameShape) {
    GameHarness h;
    // Set before launch, because the design size is chosen from the frame while launching.
    h.director().setFrameSize({GetParam().fw, GetParam().fh});
    GameApp app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    EXPECT_EQ(h.director().getWinSize(), GetParam().design);
    EXPECT_EQ(h.screenName(), "HelloWorld");
}

// The last two cases straddle the rounding of height / width. 6291455 / 8388607 falls short of
// 0.75 by just over half a float step (a step is 2^-24 here) and rounds down; 12582911 / 16777215
// falls short by about a quarter step and rounds up to 0.75.
INSTANTIATE_TEST_SUITE_P(
    Frames, AppDesignResolution,
    ::testing::Values(FrameCase{1024, 768, {512, 384}}, FrameCase{2048, 1536, {512, 384}},
                      FrameCase{960, 640, {480, 320}},
                      FrameCase{1280, 800, {480, 320}},  // exactly 16:10 stays ordinary
                      FrameCase{1920, 1080, {568, 320}}, FrameCase{1136, 640, {568, 320}},
                      // near 4:3 but not 0.75 in single precision
                      FrameCase{1024, 767, {480, 320}}, FrameCase{1023, 768, {480, 320}},
                      FrameCase{4096, 3073, {480, 320}},
                      FrameCase{8388607, 6291455, {480, 320}},  // one float step below 0.75
                      // the single-precision quotient rounds to exactly 0.75
                      FrameCase{16777215, 12582911, {512, 384}}));

TEST(AppLaunch, SetsTheDisplayStoresScaleAndOpensTheTitle) {
    GameHarness h;
    // 77 differs from the 50 expected below, so the check shows that launch overwrites a stored
    // scale.
    h.store().setInt("scale", 77);
    h.director().setDisplayStats(true);
    const int flushesBefore = h.store().flushCount();
    GameApp app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    EXPECT_EQ(h.store().getInt("scale"), 50);
    EXPECT_GT(h.store().flushCount(), flushesBefore);
    EXPECT_FALSE(h.director().isDisplayStats());
    EXPECT_EQ(static_cast<float>(h.director().getAnimationInterval()), 0.016666668f);
    EXPECT_EQ(h.preloaded(), (std::vector<std::string>{"clicked.wav", "gun.wav"}));
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(h.screenName(), "HelloWorld");
}

TEST(AppLaunch, BackgroundAndForegroundKeepTheSceneAndItsTimers) {
    GameHarness h;
    GameApp app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    engine::Scene* scene = h.scene();
    engine::Node* probe = h.layer()->addChild(std::make_unique<engine::Node>());
    probe->runAction(engine::moveBy(1.0f, {60, 0}));
    h.wait(0.5);
    app.applicationDidEnterBackground();
    EXPECT_TRUE(h.director().isPaused());
    // Only 0.5 s of the move is left, so without the pause the probe would end at 60 instead of
    // staying at 30.
    h.wait(2.0);
    EXPECT_NEAR(probe->getPositionX(), 30.0f, 1e-3);
    app.applicationWillEnterForeground();
    EXPECT_FALSE(h.director().isPaused());
    h.wait(0.25);
    EXPECT_NEAR(probe->getPositionX(), 45.0f, 1e-3);
    h.wait(0.25);
    EXPECT_NEAR(probe->getPositionX(), 60.0f, 1e-3);
    EXPECT_EQ(h.scene(), scene);
    EXPECT_EQ(h.screenName(), "HelloWorld");
}

// The counter belongs to the caller and must outlive the app, since the destructor writes to it.
struct CountedApp : GameApp {
    explicit CountedApp(int* destroyed) : destroyed_(destroyed) {}
    ~CountedApp() override { ++*destroyed_; }
    int* destroyed_;
};

TEST(AppInstance, ANewInstanceDestroysTheOldOne) {
    int destroyed = 0;
    GameApp& first = GameApp::setInstance(std::make_unique<CountedApp>(&destroyed));
    EXPECT_EQ(&GameApp::instance(), &first);
    // The reference first dangles after this call. The replacement is a plain GameApp because it
    // may outlive the test, when a CountedApp would write to a dead local.
    GameApp& second = GameApp::setInstance(std::make_unique<GameApp>());
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(&GameApp::instance(), &second);
}

}  // namespace
