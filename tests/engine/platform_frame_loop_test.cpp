// The host's clock: real time into fixed ticks, at most four a frame, a longer backlog dropped,
// hidden time not played, no tick while a scene change waits, and no more ticks once the game has
// ended.
#include <gtest/gtest.h>

#include "engine/core/director.h"
#include "engine/platform/host/frame_loop.h"

namespace {

using engine::Director;
using engine::FrameLoop;
using engine::kTickSeconds;

class FrameLoopTest : public ::testing::Test {
  protected:
    void SetUp() override { Director::get().reset(); }
    void TearDown() override { Director::get().reset(); }

    // Runs one frame at `now` and returns how many ticks it ran.
    int frameAt(double now) {
        const std::uint64_t before = Director::get().getTickCount();
        EXPECT_TRUE(loop.advance(now));
        return static_cast<int>(Director::get().getTickCount() - before);
    }

    FrameLoop loop;
};

TEST_F(FrameLoopTest, RealTimeBecomesFixedTicksWhateverTheRefreshRate) {
    EXPECT_EQ(frameAt(10.0), 0);  // the first frame starts the clock
    // A second of frames at 120 Hz, then at 144 Hz: 60 ticks each time.
    int ticks = 0;
    for (int i = 1; i <= 120; ++i) ticks += frameAt(10.0 + i / 120.0);
    EXPECT_EQ(ticks, 60);
    ticks = 0;
    for (int i = 1; i <= 144; ++i) ticks += frameAt(11.0 + i / 144.0);
    EXPECT_EQ(ticks, 60);
    EXPECT_EQ(loop.ticksRun(), 120u);
}

TEST_F(FrameLoopTest, AStallRunsAtMostFourTicksAndDropsTheRest) {
    frameAt(0.0);
    EXPECT_EQ(frameAt(2.0), FrameLoop::kMaxTicksPerFrame);
    EXPECT_EQ(loop.ticksInLastFrame(), FrameLoop::kMaxTicksPerFrame);
    // The backlog is gone: the next frame, one tick later, runs one tick.
    EXPECT_EQ(frameAt(2.0 + kTickSeconds), 1);
}

TEST_F(FrameLoopTest, TimeWhileTheClockIsHeldIsNotPlayed) {
    frameAt(0.0);
    frameAt(0.5 * kTickSeconds);
    loop.holdClock();
    // A minute hidden, then the next frame starts counting from its own time; what was owed
    // before stays owed.
    EXPECT_EQ(frameAt(60.0), 0);
    EXPECT_EQ(frameAt(60.0 + 0.5 * kTickSeconds), 1);
    EXPECT_NEAR(loop.secondsUntilNextTick(), kTickSeconds, 1e-9);
}

// A scene change that waits for its images: no tick while it waits, the time waited is not played
// afterwards, and the frames go on meanwhile.
TEST_F(FrameLoopTest, NoTickRunsWhileASceneChangeWaitsAndTheWaitIsNotPlayed) {
    Director& director = Director::get();
    director.runWithScene(std::make_unique<engine::Scene>());
    bool ready = false;
    director.setSceneReadiness([&](const engine::Scene&) { return ready; });
    frameAt(0.0);
    director.replaceScene(std::make_unique<engine::Scene>());
    EXPECT_EQ(frameAt(4 * kTickSeconds), 1) << "the change is held in the first of four ticks due";
    for (int i = 5; i <= 30; ++i) EXPECT_EQ(frameAt(i * kTickSeconds), 0);
    ready = true;
    EXPECT_EQ(frameAt(31 * kTickSeconds), 1) << "one frame's time, not the wait's";
    EXPECT_EQ(director.sceneChanges(), 1u);
    EXPECT_EQ(frameAt(32 * kTickSeconds), 1);
}

TEST_F(FrameLoopTest, EndsWhenTheGameEnds) {
    frameAt(0.0);
    Director::get().end();
    EXPECT_FALSE(loop.advance(1.0));
    EXPECT_EQ(Director::get().getTickCount(), 0u);
}

}  // namespace
