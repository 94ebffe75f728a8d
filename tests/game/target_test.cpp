// Target, the flying-target sprite: construction, set-up and reset, and the ballistic step with
// its landing rule.
#include "events/Target.h"

#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

// A created target must already be inert: both speeds zero, no flag set and parked off the
// playfield at negative coordinates, so it does nothing until setUp gives it a flight. A missing
// image is reported as a null pointer, which callers have to check.
TEST(TargetCreate, StartsParkedWithClearFlagsOrNotAtAllWithoutItsImage) {
    GameHarness h;
    std::unique_ptr<Target> t = Target::create("teamtarget.png", 0.5f);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getImageName(), "teamtarget.png");
    EXPECT_EQ(t->getAnchorPoint(), (engine::Vec2{0.5f, 0.5f}));
    EXPECT_EQ(t->getPosition(), (engine::Vec2{-100, -100}));
    EXPECT_FALSE(t->isFlying());
    EXPECT_FALSE(t->isLanded());
    EXPECT_FALSE(t->getCounted());
    EXPECT_EQ(t->horizontalSpeed, 0.0f);
    EXPECT_EQ(t->verticalSpeed, 0.0f);
    EXPECT_EQ(t->scaleFactor, 0.5f);
    EXPECT_FLOAT_EQ(t->getScale(), 1.0f) << "the scale factor does not change the drawn size";

    EXPECT_EQ(Target::create("no-such-target.png", 0.5f), nullptr);
}

TEST(TargetCreate, SetUpLaunchesAndResetParksAndClearsEveryFlag) {
    GameHarness h;
    std::unique_ptr<Target> t = Target::create("teamtarget.png", 1.0f);
    ASSERT_NE(t, nullptr);
    // These three lines put the target in the opposite of its launched state, so the checks after
    // setUp show which values it overwrites and which it leaves.
    t->setVisible(false);
    t->setCounted(true);
    t->landed = true;
    // The vertical speed comes before the horizontal one; swapping them still compiles, and the
    // two different values here expose it.
    t->setUp(6.0f, 3.0f, 120, 250);
    EXPECT_EQ(t->getPosition(), (engine::Vec2{120, 250}));
    EXPECT_EQ(t->verticalSpeed, 6.0f);
    EXPECT_EQ(t->horizontalSpeed, 3.0f);
    EXPECT_TRUE(t->isFlying());
    EXPECT_FALSE(t->isLanded());
    EXPECT_TRUE(t->isVisible());
    EXPECT_TRUE(t->getCounted()) << "counted belongs to the owner; set-up leaves it";

    t->reset();
    EXPECT_EQ(t->getPosition(), (engine::Vec2{-1000, -1000}));
    EXPECT_FALSE(t->isFlying());
    EXPECT_FALSE(t->isLanded());
    EXPECT_FALSE(t->getCounted());
    t->step();  // nothing moves, and at y = -1000 it does not land
    EXPECT_EQ(t->getPosition(), (engine::Vec2{-1000, -1000}));
    EXPECT_FALSE(t->isLanded());
}

TEST(TargetStep, MovesOnlyAtOrAboveItsLandingHeightAndLandsAbove0) {
    struct Case {
        const char* what;
        float factor, vertical, horizontal;
        int x, y;
        engine::Vec2 after;  // after one step
        float verticalAfter;
        bool landed;
    };
    // Landing height f = 200 × factor.
    const Case cases[] = {
        {"rises and drifts left", 0.5f, 10, 4, 300, 150, {296, 159.8f}, 9.8f, false},
        {"exactly at f still moves, then lands", 0.5f, 0, 0, 300, 100, {300, 99.8f}, -0.2f, true},
        {"below f above 0: stays and lands", 0.5f, 10, 4, 300, 50, {300, 50}, 10, true},
        {"at 0: never moves or lands", 0.5f, 10, 4, 300, 0, {300, 0}, 10, false},
        {"below 0: never moves or lands", 1.0f, 10, 4, 300, -5, {300, -5}, 10, false},
        {"falls from above f to 0 or below: stops unlanded",
         0.5f,
         -120,
         1,
         300,
         120,
         {299, -0.2f},
         -120.2f,
         false},
        {"falls from above f into (0, f]: lands", 1.0f, -30, 2, 300, 210, {296, 179.6f}, -30.4f, true},
    };
    GameHarness h;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The factor is fixed at creation and sets both the landing height and the pull, so each
        // case needs its own target.
        std::unique_ptr<Target> t = Target::create("teamtarget.png", c.factor);
        ASSERT_NE(t, nullptr);
        t->setUp(c.vertical, c.horizontal, c.x, c.y);
        t->step();
        EXPECT_NEAR(t->getPositionX(), c.after.x, 1e-4);
        EXPECT_NEAR(t->getPositionY(), c.after.y, 1e-4);
        EXPECT_FLOAT_EQ(t->verticalSpeed, c.verticalAfter);
        EXPECT_EQ(t->isLanded(), c.landed);
        EXPECT_TRUE(t->isFlying()) << "landing does not clear flying";

        // Below its landing height it stays where it came to rest.
        const engine::Vec2 rest = t->getPosition();
        // Only the first case, still at 159.8 over a height of 100, skips this second step.
        if (rest.y < t->landingHeight()) {
            t->step();
            EXPECT_EQ(t->getPosition(), rest);
            EXPECT_EQ(t->isLanded(), c.landed);
        }
    }
}

// Height after n steps is 150 + 10n − 0.1n(n + 1): it peaks at 395, is 108.8 after step 103 and
// lands at 98 on step 104.
TEST(TargetStep, AFlightRisesFallsAndLandsOnItsWayDown) {
    GameHarness h;
    std::unique_ptr<Target> t = Target::create("teamtarget.png", 0.5f);
    ASSERT_NE(t, nullptr);
    t->setUp(10, 4, 500, 150);
    float top = 150;
    int steps = 0;
    // The cap turns a landing that never comes into a failed assertion instead of an endless loop.
    while (!t->isLanded() && steps < 1000) {
        t->step();
        top = std::max(top, t->getPositionY());
        ++steps;
    }
    ASSERT_TRUE(t->isLanded());
    // Up for 50 steps (10 / 0.2), then down past the start and below f = 100.
    EXPECT_GT(top, 390);
    EXPECT_LT(top, 410);
    EXPECT_LE(t->getPositionY(), 100);
    EXPECT_GT(t->getPositionY(), 0);
    // The landing step also moves the target sideways, so it counts in steps.
    EXPECT_FLOAT_EQ(t->getPositionX(), 500 - 4.0f * static_cast<float>(steps)) << "2 × 0.5 × 4 a step";
    const engine::Vec2 rest = t->getPosition();
    t->step();
    EXPECT_EQ(t->getPosition(), rest);
}

}  // namespace
