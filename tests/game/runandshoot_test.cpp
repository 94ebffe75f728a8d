// Archery hurdles: the layout, the scrolling world and its speed, the jump, the shots and their
// gate, the hits and their growing points, the collisions, the pickup, the end of the run and try
// again. Runs are played tick by tick through the JUMP and SHOOT buttons; random numbers are
// scripted (99 makes every recycled obstacle a target on a stand).
#include "events/RunandShoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/label.h"
#include "framework_helpers.h"

namespace {

constexpr const char* kTarget = "targetonstand.png";
constexpr const char* kHurdle = "ob1.png";

RunandShoot* OpenRun(GameHarness& h, bool championship) {
    return dynamic_cast<RunandShoot*>(OpenEvent(h, &RunandShoot::createScene, championship));
}

// Opens the event and waits until play has started (the sign in practice, continue in a
// championship).
RunandShoot* StartPlaying(GameHarness& h, bool championship) {
    return OpenAndStartPlay<RunandShoot>(h, &RunandShoot::createScene, championship);
}

// Sends the current obstacle past the left edge so that the next frame recycles it (with the
// next scripted random number choosing its kind).
void RecycleObstacleNow(GameHarness& h, RunandShoot* r) {
    r->obstacle->setPositionX(-100);
    h.tick();
}

// Ticks until `done` holds, at most `limit` ticks; false if it never did.
template <class F>
bool TickUntil(GameHarness& h, F done, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        h.tick();
    }
    return done();
}

// Plays as a player would: each standing target is shot once when it is 400 points away, each
// hurdle jumped when it is five frames from the runner's box. Remembers across calls which
// obstacle it has already dealt with.
struct Player {
    GameHarness& h;
    RunandShoot* r;
    float lastX = 1e9f;
    bool handled = false;

    // Plays until `hits` targets are down; false if the runner crashed first or it took too long.
    bool PlayUntilHits(int hits) {
        for (int i = 0; i < 6000 && r->targetsHit < hits; ++i) {
            if (!r->worldRunning) return false;
            const float x = r->obstacle->getPositionX();
            if (x > lastX) handled = false;  // recycled: a new obstacle
            lastX = x;
            const float d = r->scrollSpeed * r->designScale;
            if (!handled && r->obstacle->getRotation() == 0.0f) {
                if (r->obstacle->getImageName() == kTarget && x <= 400) {
                    h.tapNode(r->shootButton);
                    handled = true;
                    continue;
                }
                if (r->obstacle->getImageName() == kHurdle && x <= 85 + 5.5f * d) {
                    h.tapNode(r->jumpButton);
                    handled = true;
                    continue;
                }
            }
            h.tick();
        }
        return r->targetsHit == hits;
    }
};

// Runs on with no input until the crash.
bool RunIntoNextObstacle(GameHarness& h, RunandShoot* r) {
    return TickUntil(
        h, [&] { return !r->worldRunning; }, 3000);
}

std::vector<std::string> BitmapTexts(const GameHarness& h) {
    std::vector<std::string> out;
    for (engine::Node* n : h.all([](engine::Node* n) { return dynamic_cast<engine::BitmapLabel*>(n); }))
        out.push_back(GameHarness::textOf(n));
    return out;
}

// --- layout -----------------------------------------------------------------------------------

TEST(RunandShootLayout, SpritesButtonsAndCaptionsOnBothWidths) {
    for (float w : {480.0f, 568.0f}) {
        SCOPED_TRACE(w);
        GameHarness h({w, 320});
        h.scriptRandom({299});
        RunandShoot* r = OpenRun(h, true);
        ASSERT_NE(r, nullptr);

        EXPECT_EQ(r->runner->getImageName(), "runno1.png");
        EXPECT_EQ(r->runner->getPosition(), (engine::Vec2{50, 75}));
        EXPECT_EQ(r->runner->getAnchorPoint(), (engine::Vec2{0.5f, 0}));
        EXPECT_EQ(r->runner->getLocalZOrder(), 10);
        EXPECT_EQ(r->bow->getImageName(), "bow1.png");
        EXPECT_EQ(r->bow->getPosition(), (engine::Vec2{-100, -100}));
        EXPECT_EQ(r->readyArrow->getPosition(), (engine::Vec2{90, 125}));
        EXPECT_EQ(r->readyArrow->getAnchorPoint(), (engine::Vec2{1, 1}));
        EXPECT_EQ(r->readyArrow->getLocalZOrder(), 101);
        for (engine::Sprite* a : r->arrowSprites) {
            EXPECT_EQ(a->getPosition(), (engine::Vec2{-100, -100}));
            EXPECT_EQ(a->getAnchorPoint(), (engine::Vec2{1, 1}));
            EXPECT_FLOAT_EQ(a->getScale(), 0.5f);
            EXPECT_EQ(a->getLocalZOrder(), 101);
        }
        EXPECT_EQ(r->obstacle->getImageName(), kHurdle);
        EXPECT_EQ(r->obstacle->getPosition(), (engine::Vec2{700, 75}));
        EXPECT_EQ(r->obstacle->getAnchorPoint(), (engine::Vec2{0.5f, 0}));
        EXPECT_EQ(r->obstacle->getBoundingBox(), (engine::Rect{687.5f, 75, 25, 50}));
        EXPECT_FALSE(r->runnerHitBox->isVisible());
        EXPECT_EQ(r->runnerHitBox->getImageName(), "hitrec.png");
        // Pickup: 299 mod 300 = 299, × s.
        EXPECT_EQ(r->arrowPickup->getPosition(), (engine::Vec2{149.5f, 225}));
        EXPECT_FLOAT_EQ(r->arrowPickup->getScale(), 0.35f);
        EXPECT_EQ(r->arrowPickup->getAnchorPoint(), (engine::Vec2{0.5f, 1}));
        EXPECT_TRUE(r->arrowPickup->isVisible());

        auto still = ChildrenShowing(r, "gamebackipad.png");
        ASSERT_EQ(still.size(), 1u);
        if (w == 480) {
            EXPECT_EQ(still[0]->getPosition(), (engine::Vec2{w / 2, 160}));
            EXPECT_EQ(still[0]->getLocalZOrder(), -100);
        } else {
            // Wider windows: it hangs from y = 384 in front of the world (obstacles come back
            // inside the window, from behind its camera cart), under the scoreboard backing.
            EXPECT_EQ(still[0]->getPosition(), (engine::Vec2{w / 2, 192}));
            EXPECT_EQ(still[0]->getLocalZOrder(), 99);
        }
        auto backing = ChildrenShowing(r, "scoreboardback.png");
        ASSERT_EQ(backing.size(), 1u);
        EXPECT_EQ(backing[0]->getPosition(), (engine::Vec2{w / 2, 320}));

        // Buttons and their captions: centres in window coordinates.
        EXPECT_EQ(r->shootButton->getImageName(), "butgame.png");
        EXPECT_EQ(GameHarness::centre(r->shootButton), (engine::Vec2{w - 50, 35}));
        EXPECT_EQ(GameHarness::centre(r->jumpButton), (engine::Vec2{50, 35}));
        EXPECT_EQ(r->shootButton->getParent(), r->jumpButton->getParent());
        EXPECT_EQ(r->shootButton->getParent()->getLocalZOrder(), 1000);
        const std::pair<const char*, engine::Vec2> captions[] = {{"JUMP", {50, 35}}, {"SHOOT", {w - 50, 35}}};
        for (const auto& [text, at] : captions) {
            auto* label = dynamic_cast<engine::BitmapLabel*>(h.label(text));
            ASSERT_NE(label, nullptr) << text;
            EXPECT_EQ(label->getParent(), r);
            EXPECT_EQ(label->getPosition(), at);
            EXPECT_EQ(label->getFontFile(), "Absc50.fnt");
            EXPECT_EQ(label->getLocalZOrder(), 1001);
            EXPECT_EQ(label->getTag(), 1);
        }
        engine::Button* quit = h.buttonWithImage("quit.png");
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(GameHarness::centre(quit), (engine::Vec2{22.5f, 297.5f}));
    }
}

// --- a whole run ------------------------------------------------------------------------------

TEST(RunandShootRun, WithNoInputTheFirstHurdleEndsTheRunWithNothing) {
    GameHarness h;
    h.scriptRandom({0});
    RunandShoot* r = OpenRun(h, false);
    ASSERT_NE(r, nullptr);
    h.wait(2.0);
    ASSERT_TRUE(r->playing);
    EXPECT_EQ(r->scoreLabel->getString(), "Score: 0");
    EXPECT_EQ(r->arrowsLabel->getString(), "Arrows: 20");
    auto* go = dynamic_cast<engine::BitmapLabel*>(h.label("GO!"));
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->getFontFile(), "AB128.fnt");
    EXPECT_EQ(go->getPosition(), (engine::Vec2{240, 160}));
    EXPECT_EQ(go->getLocalZOrder(), 1000);
    EXPECT_TRUE(r->bow->isVisible());
    h.sounds();

    // The hurdle comes from x = 700 at 6 points a frame; the runner's box ends at x = 72.5 and
    // the hurdle is 25 wide, so they meet on the 103rd frame (x = 82).
    h.tick(102);
    EXPECT_TRUE(r->worldRunning);
    EXPECT_FLOAT_EQ(r->obstacle->getPositionX(), 88);
    EXPECT_EQ(r->runner->getImageName().rfind("runno", 0), 0u) << r->runner->getImageName();
    h.tick();
    EXPECT_FALSE(r->worldRunning);
    EXPECT_FLOAT_EQ(r->obstacle->getPositionX(), 82);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"splat.wav"});
    EXPECT_FALSE(r->bow->isVisible());

    // The world stands still while the runner falls.
    const engine::Vec2 piece = r->getChildByTag(RunandShoot::kBackPieceA)->getPosition();
    h.tick(15);  // 0.25 s into the fall: its third frame
    EXPECT_EQ(r->getChildByTag(RunandShoot::kBackPieceA)->getPosition(), piece);
    EXPECT_FLOAT_EQ(r->obstacle->getPositionX(), 82);
    EXPECT_EQ(r->runner->getImageName(), "fall3.png");

    h.tick(74);
    EXPECT_TRUE(h.label("Final Score 0") == nullptr) << "GameOver not before 1.5 s";
    h.tick();
    EXPECT_NE(h.label("Final Score 0"), nullptr);
    EXPECT_TRUE(h.sounds().empty()) << "no crowd for 0 points";
    EXPECT_FALSE(r->isScheduled(&RunandShoot::Update));
    h.wait(1.5);
    ASSERT_EQ(ChildrenWithTag(r, -55).size(), 1u);
    EXPECT_NE(h.buttonWithImage("buttryagain.png"), nullptr);
    EXPECT_EQ(h.buttonWithImage("butcont.png"), nullptr);
}

// The n-th hit is worth n points; the total decides the medal and the crowd.
TEST(RunandShootRun, EachHitIsWorthOneMoreAndTheTotalDecidesMedalAndCrowd) {
    struct Case {
        int hits;
        int score;
        const char* medal;
        std::vector<std::string> crowd;
    };
    const Case cases[] = {
        {3, 6, "NO MEDAL", {}},
        {4, 10, "BRONZE MEDAL!", {}},
        {8, 36, "SILVER MEDAL!", {}},
        {12, 78, "GOLD MEDAL!", {"clapping.wav"}},
        {13, 91, "GOLD MEDAL!", {"smallcrowd.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hits);
        GameHarness h;
        h.scriptRandom({99});
        RunandShoot* r = StartPlaying(h, true);
        ASSERT_NE(r, nullptr);
        Player player{h, r};
        for (int k = 1; k <= c.hits; ++k) {
            ASSERT_TRUE(player.PlayUntilHits(k)) << "hit " << k;
            EXPECT_EQ(r->totalScore, k * (k + 1) / 2);
            EXPECT_NE(h.label("+" + std::to_string(k)), nullptr);
        }
        h.tick();
        EXPECT_EQ(r->scoreLabel->getString(), "Score: " + std::to_string(c.score));
        EXPECT_EQ(r->arrowsLeft, 20 - c.hits);
        EXPECT_EQ(r->arrowsLabel->getString(), "Arrows: " + std::to_string(20 - c.hits));

        ASSERT_TRUE(RunIntoNextObstacle(h, r));
        EXPECT_EQ(r->obstacle->getImageName(), kTarget) << "a standing target ends the run";
        h.sounds();
        h.wait(1.5);
        EXPECT_EQ(h.sounds(), c.crowd);
        EXPECT_NE(h.label("Final Score " + std::to_string(c.score)), nullptr);
        EXPECT_EQ(h.store().getInt("runhighScore1"), c.score);
        h.wait(1.5);
        EXPECT_NE(h.label(c.medal), nullptr);
        const bool medal = c.score >= 10;
        EXPECT_EQ(h.buttonWithImage("butcont.png") != nullptr, medal);
        if (c.hits == 12) {
            EXPECT_EQ(h.store().getInt("run"), 3);
            EXPECT_EQ(h.store().getInt("runlast"), 3);
            h.tapNode(h.buttonWithImage("butcont.png"));
            EXPECT_EQ(h.screenName(), "Apple");
        }
    }
}

// --- hits -------------------------------------------------------------------------------------

TEST(RunandShootHit, TheArrowSticksHiddenInTheTargetWhichFallsOverAndIsPassed) {
    GameHarness h;
    h.scriptRandom({99});
    RunandShoot* r = StartPlaying(h, false);
    ASSERT_NE(r, nullptr);
    RecycleObstacleNow(h, r);
    ASSERT_EQ(r->obstacle->getImageName(), kTarget);
    EXPECT_EQ(r->obstacle->getPosition(), (engine::Vec2{500, 75}));
    EXPECT_EQ(r->obstacle->getBoundingBox(), (engine::Rect{475, 75, 50, 100}));

    ASSERT_TRUE(TickUntil(
        h, [&] { return r->obstacle->getPositionX() <= 400; }, 100));
    h.tapNode(r->shootButton);
    ASSERT_TRUE(TickUntil(
        h, [&] { return r->targetsHit == 1; }, 60));
    engine::Sprite* arrow = r->arrowSprites[0];
    EXPECT_EQ(r->arrowState[0], RunandShoot::kArrowStuck);
    EXPECT_FALSE(arrow->isVisible());
    EXPECT_EQ(arrow->getNumberOfRunningActions(), 0);
    // Stuck at the aim point: the target's middle, 150 above its foot.
    EXPECT_EQ(arrow->getPosition(), (engine::Vec2{r->obstacle->getPositionX(), 150}));
    auto* text = dynamic_cast<engine::BitmapLabel*>(h.label("+1"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getFontFile(), "AB64.fnt");

    // The target falls over clockwise in 0.25 s; the stuck arrow scrolls with the world.
    const float arrowX = arrow->getPositionX();
    h.tick(15);
    EXPECT_FLOAT_EQ(r->obstacle->getRotation(), 90);
    EXPECT_FLOAT_EQ(arrow->getPositionX(), arrowX - 15 * 6);
    EXPECT_FLOAT_EQ(arrow->getPositionX() - r->obstacle->getPositionX(), 0);

    // The runner passes through the fallen target; the next obstacle stands up again.
    ASSERT_TRUE(TickUntil(
        h, [&] { return r->obstacle->getRotation() == 0.0f; }, 200));
    EXPECT_TRUE(r->worldRunning);
    EXPECT_FLOAT_EQ(r->obstacle->getPositionX(), 500);
    EXPECT_EQ(r->targetsHit, 1);
}

TEST(RunandShootHit, AnArrowStillFlyingAfterTheCrashScores) {
    GameHarness h;
    h.scriptRandom({99});
    RunandShoot* r = StartPlaying(h, false);
    ASSERT_NE(r, nullptr);
    RecycleObstacleNow(h, r);
    ASSERT_EQ(r->obstacle->getImageName(), kTarget);

    // A jump that comes down onto the target; the shot at the moment of the crash is carried
    // down with the runner and reaches the target's face after the world has stopped.
    ASSERT_TRUE(TickUntil(
        h, [&] { return r->obstacle->getPositionX() <= 302; }, 100));
    h.tapNode(r->jumpButton);
    h.tick(33);
    h.tapNode(r->shootButton);
    EXPECT_FALSE(r->worldRunning) << "crashed in the shot's frame";
    EXPECT_EQ(r->targetsHit, 0);
    EXPECT_EQ(r->arrowState[0], RunandShoot::kArrowFlying);
    ASSERT_TRUE(TickUntil(
        h, [&] { return r->targetsHit == 1; }, 60));
    EXPECT_EQ(r->totalScore, 1);
    EXPECT_TRUE(r->isScheduled(&EventScene::GameOver));
    ASSERT_TRUE(TickUntil(
        h, [&] { return h.label("Final Score 1") != nullptr; }, 90));
}

// --- the shot ---------------------------------------------------------------------------------

TEST(RunandShootShot, OneArrowPerTenthOfASecondThreeSlotsAndNoneWithoutArrows) {
    GameHarness h;
    h.scriptRandom({0});
    RunandShoot* r = StartPlaying(h, false);
    ASSERT_NE(r, nullptr);

    h.tapNode(r->shootButton);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    EXPECT_FALSE(r->readyArrow->isVisible());
    EXPECT_TRUE(RunandShoot::ArrowOnBow());
    engine::Sprite* first = r->arrowSprites[0];
    EXPECT_EQ(r->arrowState[0], RunandShoot::kArrowFlying);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->getPosition(), (engine::Vec2{112.5f, 142.5f})) << "at the bow's tip";
    EXPECT_EQ(r->arrowSlot, 1);
    EXPECT_EQ(r->arrowsLeft, 19);

    h.tapNode(r->shootButton);  // one frame later: refused
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(r->arrowsLeft, 19);
    EXPECT_EQ(r->arrowSlot, 1);
    EXPECT_EQ(r->arrowState[1], RunandShoot::kArrowIdle);

    // 0.1 s after the shot: pulled back by 15 points, the ready arrow is back.
    h.tick(5);
    EXPECT_FLOAT_EQ(first->getPositionX(), 97.5f);
    EXPECT_TRUE(r->readyArrow->isVisible());
    h.tick(30);  // half way through the flight of 600 points
    EXPECT_FLOAT_EQ(first->getPositionX(), 397.5f);
    EXPECT_FLOAT_EQ(first->getPositionY(), 142.5f);

    // Slots 1 and 2, then slot 0 again from the bow while its first flight is still on; the
    // relaunched arrow flies at the normal speed.
    for (int slot : {1, 2}) {
        h.tapNode(r->shootButton);
        EXPECT_EQ(r->arrowState[static_cast<std::size_t>(slot)], RunandShoot::kArrowFlying);
        h.tick(6);
    }
    h.sounds();
    h.tapNode(r->shootButton);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    EXPECT_EQ(first->getPosition(), (engine::Vec2{112.5f, 142.5f}));
    EXPECT_EQ(r->arrowSlot, 1);
    h.tick(6 + 30);
    EXPECT_FLOAT_EQ(first->getPositionX(), 397.5f);
    for (int slot = 3; slot < RunandShoot::kArrowSlots; ++slot)
        EXPECT_EQ(r->arrowSprites[static_cast<std::size_t>(slot)]->getPosition(), (engine::Vec2{-100, -100}));
    EXPECT_EQ(r->arrowsLeft, 16);

    // Without arrows SHOOT does nothing, and the run goes on: the rest are shot, the hurdles
    // jumped on the way.
    for (int i = 0; i < 3000 && r->arrowsLeft > 0 && r->worldRunning; ++i) {
        const float x = r->obstacle->getPositionX();
        if (!r->jumping && x > 20 && x <= 85 + 5.5f * r->scrollSpeed * r->designScale) {
            h.tapNode(r->jumpButton);
        } else if (r->readyArrow->isVisible()) {
            h.tapNode(r->shootButton);
        } else {
            h.tick();
        }
    }
    ASSERT_EQ(r->arrowsLeft, 0);
    ASSERT_TRUE(r->worldRunning);
    while (!r->readyArrow->isVisible()) h.tick();
    h.sounds();
    h.tapNode(r->shootButton);
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_TRUE(r->readyArrow->isVisible());
    EXPECT_EQ(r->arrowsLeft, 0);
    EXPECT_TRUE(r->worldRunning);
}

TEST(RunandShootShot, AShotDuringAJumpRidesWithTheRunnerThenFliesLevel) {
    GameHarness h;
    h.scriptRandom({0});
    RunandShoot* r = StartPlaying(h, false);
    ASSERT_NE(r, nullptr);
    h.tapNode(r->jumpButton);
    h.tick(4);
    h.tapNode(r->shootButton);
    engine::Sprite* arrow = r->arrowSprites[0];
    int carried = 1;  // the shot's own frame already moved it with the runner
    while (RunandShoot::ArrowOnBow()) {
        EXPECT_FLOAT_EQ(arrow->getPositionY() - r->runner->getPositionY(), 67.5f);
        h.tick();
        ++carried;
    }
    EXPECT_EQ(carried, 7);
    const float level = arrow->getPositionY();
    EXPECT_GT(level, 142.5f);
    h.tick(20);
    EXPECT_FLOAT_EQ(arrow->getPositionY(), level);
    EXPECT_NE(r->runner->getPositionY() + 67.5f, level) << "the runner moved on without it";
}

// --- the jump ---------------------------------------------------------------------------------

TEST(RunandShootJump, LastsFortyFramesPeaksAt95AndIgnoresASecondPress) {
    GameHarness h;
    h.scriptRandom({0});
    RunandShoot* r = StartPlaying(h, false);
    ASSERT_NE(r, nullptr);
    h.tapNode(r->jumpButton);  // frame 1 of the jump
    std::vector<float> heights{r->runner->getPositionY() - 75};
    for (int frame = 2; frame <= 41; ++frame) {
        if (frame == 10) {
            h.tapNode(r->jumpButton);  // pressed again in mid-air
        } else {
            h.tick();
        }
        heights.push_back(r->runner->getPositionY() - 75);
        if (frame == 39) {
            EXPECT_TRUE(r->jumping);
        }
        if (frame == 40) {
            EXPECT_FALSE(r->jumping) << "ends on the 40th frame";
        }
    }
    EXPECT_FLOAT_EQ(heights[0], 9.5f);
    EXPECT_FLOAT_EQ(heights[18], 95);  // frame 19: the top
    EXPECT_FLOAT_EQ(heights[19], 95);  // frame 20 holds
    EXPECT_FLOAT_EQ(heights[20], 94.5f);
    EXPECT_FLOAT_EQ(heights[38], 0);  // frame 39: down exactly on the ground
    EXPECT_FLOAT_EQ(heights[39], 0);
    EXPECT_FLOAT_EQ(heights[40], 0);
    // The bow, the box and the ready arrow follow the feet of the frame before.
    EXPECT_EQ(r->bow->getPosition(), (engine::Vec2{67.5f, 127.5f}));
    EXPECT_FLOAT_EQ(r->bow->getRotation(), 15);
    EXPECT_EQ(r->runnerHitBox->getPosition(), (engine::Vec2{60, 115}));
    EXPECT_EQ(r->readyArrow->getPosition(), (engine::Vec2{112.5f, 142.5f}));
}

// --- world ------------------------------------------------------------------------------------

TEST(RunandShootWorld, SpeedRisesEvery300FramesAndThePiecesWrap) {
    GameHarness h;
    h.scriptRandom({0});
    RunandShoot* r = StartPlaying(h, false);
    ASSERT_NE(r, nullptr);
    r->obstacle->setPositionX(100000);  // nothing in the way for this test
    engine::Node* a = r->getChildByTag(RunandShoot::kBackPieceA);
    engine::Node* b = r->getChildByTag(RunandShoot::kBackPieceB);

    h.tick(94);
    EXPECT_FLOAT_EQ(a->getPositionX(), 284 - 94 * 6);
    h.tick();  // 284 − 570 is past −282: jumps to 3 × 282
    EXPECT_EQ(a->getPosition(), (engine::Vec2{846, 160}));
    EXPECT_FLOAT_EQ(b->getPositionX(), 852 - 95 * 6);

    h.tick(299 - 95);
    EXPECT_FLOAT_EQ(r->scrollSpeed, 12);
    h.tick();
    EXPECT_FLOAT_EQ(r->scrollSpeed, 13);
    EXPECT_EQ(r->speedFrameCounter, 0);
    const float x = b->getPositionX();
    h.tick();
    EXPECT_FLOAT_EQ(b->getPositionX(), x - 6.5f);
    h.tick(299);
    EXPECT_FLOAT_EQ(r->scrollSpeed, 14);
}

// --- pickup -----------------------------------------------------------------------------------

TEST(RunandShootPickup, OnlyAJumpCollectsItOnceAndItComesBackFarRight) {
    GameHarness h;
    h.scriptRandom({299, 1234});  // starts at 149.5; comes back at 2500 + 1234
    RunandShoot* r = StartPlaying(h, false);
    ASSERT_NE(r, nullptr);

    h.tapNode(r->jumpButton);
    ASSERT_TRUE(TickUntil(
        h, [&] { return !r->arrowPickup->isVisible(); }, 30));
    EXPECT_EQ(r->arrowsLeft, 23);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"success-1.wav"});
    auto* text = h.label("+3 Arrows");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getPosition(), (engine::Vec2{240, 160}));
    h.tick();
    EXPECT_EQ(r->arrowsLabel->getString(), "Arrows: 23");

    // Still overlapping the runner for a few frames, but hidden: nothing more.
    h.tick(12);
    EXPECT_EQ(r->arrowsLeft, 23);
    ASSERT_TRUE(TickUntil(
        h, [&] { return r->arrowPickup->isVisible(); }, 60));
    EXPECT_FLOAT_EQ(r->arrowPickup->getPositionX(), 3734);
    EXPECT_TRUE(h.sounds().empty());
}

TEST(RunandShootPickup, NotCollectedStandingNorWhileTheTargetLiesRotated) {
    GameHarness h;
    h.scriptRandom({0});
    RunandShoot* r = StartPlaying(h, false);
    ASSERT_NE(r, nullptr);
    // Both the fallen obstacle and the pickup right on the runner's box.
    r->obstacle->setPositionX(60);
    r->obstacle->setRotation(90);
    r->arrowPickup->setPosition(60, 140);
    h.tick(3);
    EXPECT_TRUE(r->worldRunning);
    EXPECT_EQ(r->arrowsLeft, 20);
    EXPECT_TRUE(r->arrowPickup->isVisible());

    // Upright again: the crash and the pickup in the same frame.
    r->obstacle->setPositionX(60);
    r->arrowPickup->setPosition(60, 140);
    r->obstacle->setRotation(0);
    h.tick();
    EXPECT_FALSE(r->worldRunning);
    EXPECT_EQ(r->arrowsLeft, 23);
    EXPECT_EQ(h.sounds(), (std::vector<std::string>{"splat.wav", "success-1.wav"}));

    // A standing runner does not reach the pickup at its normal height.
    GameHarness h2;
    h2.scriptRandom({0});
    r = StartPlaying(h2, false);
    ASSERT_NE(r, nullptr);
    r->obstacle->setPositionX(100000);
    r->arrowPickup->setPositionX(60);
    h2.tick(20);
    EXPECT_TRUE(r->arrowPickup->isVisible());
    EXPECT_EQ(r->arrowsLeft, 20);
}

// --- buttons out of play ------------------------------------------------------------------------

TEST(RunandShootButtons, IgnoredUnderTheSignTheRequirementPanelAndAfterTheCrash) {
    for (bool championship : {false, true}) {
        SCOPED_TRACE(championship ? "panel" : "sign");
        GameHarness h;
        h.scriptRandom({0});
        RunandShoot* r = OpenRun(h, championship);
        ASSERT_NE(r, nullptr);
        h.tapNode(r->shootButton);
        h.tapNode(r->jumpButton);
        EXPECT_TRUE(h.sounds().empty());
        EXPECT_EQ(r->arrowsLeft, 20);
        EXPECT_FALSE(r->jumping);
        EXPECT_EQ(r->arrowState[0], RunandShoot::kArrowIdle);
    }

    GameHarness h;
    h.scriptRandom({0});
    RunandShoot* r = StartPlaying(h, false);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(RunIntoNextObstacle(h, r));
    h.sounds();
    h.tapNode(r->shootButton);
    h.tapNode(r->jumpButton);
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(r->arrowsLeft, 20);
    EXPECT_FALSE(r->jumping);
}

// --- try again --------------------------------------------------------------------------------

TEST(RunandShootTryAgain, RestoresTheRunnerArrowsScoreAndSpeedButNotTheWorld) {
    GameHarness h;
    h.scriptRandom({99});
    RunandShoot* r = StartPlaying(h, false);
    ASSERT_NE(r, nullptr);
    Player player{h, r};
    // Long enough for the world to speed up.
    while (r->scrollSpeed <= 12) ASSERT_TRUE(player.PlayUntilHits(r->targetsHit + 1));
    ASSERT_TRUE(RunIntoNextObstacle(h, r));
    ASSERT_EQ(r->obstacle->getImageName(), kTarget);
    h.wait(3.0);
    engine::Button* again = h.buttonWithImage("buttryagain.png");
    ASSERT_NE(again, nullptr);
    const engine::Vec2 pickup = r->arrowPickup->getPosition();
    const engine::Vec2 piece = r->getChildByTag(RunandShoot::kBackPieceB)->getPosition();
    const std::size_t gos = BitmapTexts(h).size();

    h.tapNode(again);
    // Practice after the first start: play at once, no sign.
    EXPECT_TRUE(r->playing);
    EXPECT_TRUE(r->isScheduled(&RunandShoot::Update));
    EXPECT_EQ(BitmapTexts(h).size(), gos + 1) << "a new GO!";
    EXPECT_EQ(r->runner->getPosition(), (engine::Vec2{50, 75}));
    EXPECT_EQ(r->totalScore, 0);
    EXPECT_EQ(r->targetsHit, 0);
    EXPECT_EQ(r->arrowsLeft, 20);
    EXPECT_FLOAT_EQ(r->scrollSpeed, 12);
    EXPECT_TRUE(r->worldRunning);
    EXPECT_TRUE(r->bow->isVisible());
    EXPECT_EQ(r->scoreLabel->getString(), "Score: 0");
    EXPECT_EQ(r->arrowsLabel->getString(), "Arrows: 20");
    for (engine::Sprite* a : r->arrowSprites) EXPECT_EQ(a->getPosition(), (engine::Vec2{-100, -100}));
    for (int state : r->arrowState) EXPECT_EQ(state, RunandShoot::kArrowIdle);
    EXPECT_FLOAT_EQ(r->obstacle->getPositionX(), 700);
    EXPECT_EQ(r->obstacle->getImageName(), kTarget) << "keeps its kind";
    EXPECT_EQ(r->arrowPickup->getPosition(), pickup);
    EXPECT_EQ(r->getChildByTag(RunandShoot::kBackPieceB)->getPosition(), piece);
    h.tick();
    EXPECT_FLOAT_EQ(r->obstacle->getPositionX(), 694);
}

}  // namespace
