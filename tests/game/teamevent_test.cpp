// Team event: layout, shots by button and by touch, the reload and its misses, target launches and
// flight, hits and scoring, the clock, the end of the run and try again. Hits are set up by
// placing a target in front of an archer with the flight speed at 0, so the arrow meets it.
#include "events/TeamEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/label.h"
#include "framework_helpers.h"

namespace {

constexpr float kS = 0.5f;

TeamEvent* OpenTeam(GameHarness& h, bool championship) {
    return dynamic_cast<TeamEvent*>(OpenEvent(h, &TeamEvent::createScene, championship));
}

// Opens the event and waits until the clock runs (sign in practice, continue in a championship).
TeamEvent* StartPlaying(GameHarness& h, bool championship) {
    return OpenAndStartPlay<TeamEvent>(h, &TeamEvent::createScene, championship);
}

// The shoot button under an archer: left fires 1, centre 0, right 2.
engine::Button* ButtonOf(TeamEvent* e, int archer) {
    const int button[] = {1, 0, 2};
    return e->shootButtons[static_cast<std::size_t>(button[archer])];
}

void Press(GameHarness& h, TeamEvent* e, int archer) {
    h.tapNode(ButtonOf(e, archer));
}

// Puts target `slot` of `kind` at `at`, flying in `state`.
void PlaceTarget(TeamEvent* e, int slot, int kind, engine::Vec2 at, int state = TeamEvent::kFlyingRight) {
    engine::Sprite* t = e->targets[static_cast<std::size_t>(slot)];
    t->setTag(kind);
    t->setPosition(at);
    t->setVisible(true);
    e->targetState[static_cast<std::size_t>(slot)] = state;
}

// Ticks until arrow `i` is no longer flying (at most 1 s); true when it was retired by a hit.
bool WaitForHit(GameHarness& h, TeamEvent* e, int i) {
    for (int t = 0; t < 60; ++t) {
        if (e->gallery.arrowState[static_cast<std::size_t>(i)] != ShootingGallery::kArrowFlying) return true;
        h.tick();
    }
    return e->gallery.arrowState[static_cast<std::size_t>(i)] != ShootingGallery::kArrowFlying;
}

// Bitmap-font labels showing `text` (the floating texts).
std::vector<engine::BitmapLabel*> Floating(const GameHarness& h, const std::string& text) {
    std::vector<engine::BitmapLabel*> out;
    for (engine::Node* n : h.all([&](engine::Node* n) {
             auto* b = dynamic_cast<engine::BitmapLabel*>(n);
             return b && b->getString() == text;
         }))
        out.push_back(static_cast<engine::BitmapLabel*>(n));
    return out;
}

// --- layout -----------------------------------------------------------------------------------

TEST(TeamEventLayout, ArchersArrowsTargetsAndButtons) {
    for (const engine::Size window : {engine::Size{480, 320}, engine::Size{568, 320}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(window.width)));
        GameHarness h(window);
        TeamEvent* e = OpenTeam(h, false);
        ASSERT_NE(e, nullptr);
        const float w = window.width;
        const float xs[] = {w / 2, w / 2 - 150, w / 2 + 150};  // archers 0, 1, 2
        for (int k = 0; k < 3; ++k) {
            engine::Sprite* a = e->archers[static_cast<std::size_t>(k)];
            EXPECT_EQ(a->getPosition(), (engine::Vec2{xs[k], 30}));
            EXPECT_EQ(a->getAnchorPoint(), (engine::Vec2{0.5f, 0}));
            EXPECT_FLOAT_EQ(a->getScale(), kS);
            EXPECT_EQ(a->getLocalZOrder(), 10);
            EXPECT_EQ(a->getImageName(), "above1.png");
            EXPECT_EQ(e->ReadyArrow(k), k);

            engine::Sprite* arrow = e->gallery.arrowSprites[static_cast<std::size_t>(k)];
            EXPECT_EQ(arrow->getPosition(), (engine::Vec2{xs[k], 105})) << "tip on the bow";
            EXPECT_EQ(e->gallery.arrowState[static_cast<std::size_t>(k)], ShootingGallery::kArrowOnBow);

            // The button under the archer, its text on top.
            engine::Button* b = ButtonOf(e, k);
            EXPECT_EQ(b->getNormalImage(), "butgame.png");
            EXPECT_EQ(b->getPressedImage(), "butgame.png");
            EXPECT_FLOAT_EQ(b->getScale(), kS);
            EXPECT_EQ(GameHarness::centre(b).x, xs[k]);
            EXPECT_EQ(GameHarness::centre(b).y, 25);
        }
        engine::Node* menu = e->shootButtons[0]->getParent();
        EXPECT_EQ(menu->getPosition(), (engine::Vec2{w / 2, 0}));
        EXPECT_EQ(menu->getLocalZOrder(), 1000);
        // The button texts carry tag 1 (so does archer 1 now, its ready-arrow index).
        std::vector<engine::BitmapLabel*> shoot;
        for (engine::Node* n : ChildrenWithTag(e, 1))
            if (auto* label = dynamic_cast<engine::BitmapLabel*>(n)) shoot.push_back(label);
        ASSERT_EQ(shoot.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            engine::BitmapLabel* label = shoot[i];
            EXPECT_EQ(label->getPositionX(), xs[i == 0 ? 1 : i == 1 ? 0 : 2]);
            EXPECT_EQ(label->getString(), "SHOOT");
            EXPECT_EQ(label->getFontFile(), "Absc50.fnt");
            EXPECT_EQ(label->getLocalZOrder(), 1001);
            EXPECT_FLOAT_EQ(label->getScale(), kS);
            EXPECT_EQ(label->getPositionY(), 25);
        }

        for (std::size_t i = 3; i < e->gallery.arrowSprites.size(); ++i) {
            engine::Sprite* arrow = e->gallery.arrowSprites[i];
            EXPECT_EQ(arrow->getPosition(), (engine::Vec2{-95, -130}));
            EXPECT_EQ(e->gallery.arrowState[i], ShootingGallery::kArrowFree);
        }
        for (engine::Sprite* arrow : e->gallery.arrowSprites) {
            EXPECT_EQ(arrow->getImageName(), "arrow.png");
            EXPECT_EQ(arrow->getAnchorPoint(), (engine::Vec2{1, 0.5f}));
            EXPECT_EQ(arrow->getRotation(), -90.0f);
            EXPECT_EQ(arrow->getLocalZOrder(), 101);
            EXPECT_FLOAT_EQ(arrow->getScale(), kS);
        }
        // Targets that never launched sit at the origin, hidden (they would show in the corner).
        for (std::size_t i = 0; i < e->targets.size(); ++i) {
            engine::Sprite* t = e->targets[i];
            EXPECT_EQ(t->getPosition(), (engine::Vec2{0, 0}));
            EXPECT_FALSE(t->isVisible());
            EXPECT_EQ(t->getImageName(), "teamtarget.png");
            EXPECT_EQ(t->getTag(), 10);
            EXPECT_EQ(t->getLocalZOrder(), 0);
            EXPECT_FLOAT_EQ(t->getScale(), kS);
            EXPECT_EQ(e->targetState[i], TeamEvent::kTargetIdle);
        }
        auto backing = ChildrenShowing(e, "scoreboardback.png");
        ASSERT_EQ(backing.size(), 1u);
        EXPECT_EQ(backing[0]->getPosition(), (engine::Vec2{w / 2, 320}));
        EXPECT_EQ(backing[0]->getLocalZOrder(), 100);
    }
}

// --- shots and reloads --------------------------------------------------------------------------

TEST(TeamEventShoot, ButtonsFireTheirOwnArcherOnceASecondAndAMissLosesTheMultiplier) {
    GameHarness h;
    h.scriptRandom({0});
    TeamEvent* e = StartPlaying(h, false);
    ASSERT_NE(e, nullptr);
    e->multiplier = 3;

    Press(h, e, 1);  // the left button
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    EXPECT_EQ(e->ReadyArrow(1), -1);
    EXPECT_EQ(e->gallery.arrowState[1], ShootingGallery::kArrowFlying);
    EXPECT_EQ(e->gallery.arrowState[0], ShootingGallery::kArrowOnBow)
        << "the other archers keep their arrows";
    h.tick(15);
    EXPECT_EQ(e->archers[1]->getImageName(), "above3.png") << "the draw animation plays";
    h.tick(15);
    EXPECT_FLOAT_EQ(e->gallery.arrowSprites[1]->getPositionY(), 105 + 225) << "climbs 450 points a second";
    EXPECT_EQ(e->archers[1]->getImageName(), "above5.png") << "played once";

    Press(h, e, 1);  // arrow still in the air: the bow sounds, nothing flies
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    EXPECT_EQ(e->ReadyArrow(1), -1);
    EXPECT_TRUE(Floating(h, "Multiplier Lost").empty());

    h.tick(28);  // 59 ticks after the shot: not yet reloaded
    EXPECT_EQ(e->ReadyArrow(1), -1);
    h.tick();  // 1 s: the reload finds the arrow off the top
    EXPECT_EQ(e->multiplier, 0);
    auto lost = Floating(h, "Multiplier Lost");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0]->getPosition(), (engine::Vec2{240, 295}));
    EXPECT_FLOAT_EQ(lost[0]->getScale(), 0.025f) << "half the floating text's usual size";
    EXPECT_EQ(e->ReadyArrow(1), 1) << "the missed arrow comes back to the bow";
    EXPECT_EQ(e->gallery.arrowState[1], ShootingGallery::kArrowOnBow);
    EXPECT_EQ(e->gallery.arrowSprites[1]->getPosition(), (engine::Vec2{90, 105}));
    EXPECT_TRUE(h.sounds().empty());

    // A second miss with the multiplier already 0 still says so.
    Press(h, e, 1);
    h.wait(1.0);
    EXPECT_EQ(Floating(h, "Multiplier Lost").size(), 2u);
}

TEST(TeamEventShoot, TouchOnAnArcherFiresItEdgesIncluded) {
    // Archer boxes at 480 x 320: 80 x 90 points from y 30; centre 200..280, left 50..130,
    // right 350..430. Below y 49 the buttons take the touch.
    struct Case {
        engine::Vec2 at;
        int archer;  // -1: none
    };
    const Case cases[] = {{{200, 120}, 0},    {{280, 60}, 0},      {{50, 120}, 1},
                          {{130, 50}, 1},     {{430, 90}, 2},      {{350, 50}, 2},
                          {{280.5f, 60}, -1}, {{240, 120.5f}, -1}, {{300, 150}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + ", " + std::to_string(c.at.y));
        GameHarness h;
        TeamEvent* e = StartPlaying(h, false);
        ASSERT_NE(e, nullptr);
        h.tap(c.at);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(e->ReadyArrow(k), k == c.archer ? -1 : k) << "archer " << k;
        EXPECT_EQ(h.sounds(),
                  c.archer >= 0 ? std::vector<std::string>{"bow.wav"} : std::vector<std::string>{});
        EXPECT_TRUE(e->OnTouchBegan({300, 150})) << "every touch is taken";
    }
}

TEST(TeamEventShoot, ArrowsFlyAndReloadWhileThePanelWaits) {
    GameHarness h;
    TeamEvent* e = OpenTeam(h, true);
    ASSERT_NE(e, nullptr);
    Press(h, e, 2);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    h.wait(1.0);
    EXPECT_EQ(e->ReadyArrow(2), 2);
    EXPECT_EQ(e->gallery.secondsLeft, 30) << "the clock waits for the panel";
    EXPECT_NE(e->panelSprite, nullptr);
}

TEST(TeamEventReload, TwoArchersWithinOneSecondEachReload) {
    // The left archer shoots arrow 1, the centre one arrow 0 `gap` ticks later. The left reload
    // scans from slot 0: arrow 0 is reclaimed by it only once above 700 s = 350 points.
    struct Case {
        int gap;
        int leftGets, centreGets;
    };
    const Case cases[] = {{30, 1, 0},   // arrow 0 at 105 + 30 × 7.5 = 330: left alone
                          {20, 0, 1}};  // arrow 0 at 105 + 40 × 7.5 = 405: taken by the left reload
    for (const Case& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap));
        GameHarness h;
        h.scriptRandom({0});
        TeamEvent* e = StartPlaying(h, false);
        ASSERT_NE(e, nullptr);
        Press(h, e, 1);
        h.tick(c.gap - 1);
        Press(h, e, 0);
        h.tick(60 - c.gap - 1);  // the left reload is due on the next tick
        EXPECT_EQ(e->ReadyArrow(1), -1);
        h.tick();
        EXPECT_EQ(e->ReadyArrow(1), c.leftGets);
        EXPECT_EQ(e->ReadyArrow(0), -1) << "the centre archer waits for its own reload";
        h.tick(c.gap);
        EXPECT_EQ(e->ReadyArrow(0), c.centreGets);
        EXPECT_EQ(Floating(h, "Multiplier Lost").size(), 2u);
        EXPECT_EQ(e->gallery.arrowSprites[static_cast<std::size_t>(c.centreGets)]->getPosition(),
                  (engine::Vec2{240, 105}));
        EXPECT_EQ(e->gallery.arrowSprites[static_cast<std::size_t>(c.leftGets)]->getPosition(),
                  (engine::Vec2{90, 105}));
        EXPECT_EQ(std::count(e->gallery.arrowState.begin(), e->gallery.arrowState.end(),
                             ShootingGallery::kArrowOnBow),
                  3);
    }
}

// --- hits and scoring ---------------------------------------------------------------------------

TEST(TeamEventHit, EachKindScoresSoundsAndShowsItsText) {
    struct Case {
        const char* what;
        int kind;
        int multiplier, score, random;
        int scoreAfter, secondsAfter;
        const char* sound;
        const char* text;
    };
    const Case cases[] = {
        {"first normal", TeamEvent::kNormal, 0, 0, 0, 1, 30, "arrowfire.wav", "1"},
        {"first gold", TeamEvent::kGold, 0, 0, 0, 10, 30, "arrowfire.wav", "10"},
        {"fifth normal", TeamEvent::kNormal, 4, 10, 0, 15, 30, "arrowfire.wav", "5"},
        {"fifth gold", TeamEvent::kGold, 4, 7, 0, 57, 30, "arrowfire.wav", "50"},
        {"bomb at 12", TeamEvent::kBomb, 0, 12, 0, 0, 30, "Explosion2.wav", "-20"},
        {"bomb at 30", TeamEvent::kBomb, 2, 30, 0, 10, 30, "Explosion2.wav", "-20"},
        {"timer 7", TeamEvent::kTimer, 0, 5, 7, 5, 37, "success-1.wav", "+7 seconds"},
        {"timer 9", TeamEvent::kTimer, 6, 5, 109, 5, 39, "success-1.wav", "+9 seconds"},
        {"timer 0", TeamEvent::kTimer, 0, 5, 10, 5, 30, "success-1.wav", "+0 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameHarness h;
        TeamEvent* e = StartPlaying(h, false);
        ASSERT_NE(e, nullptr);
        h.scriptRandom({c.random});  // below 988: no launches; the timer's bonus is random mod 10
        e->flySpeed = 0;
        e->gallery.clockRunning = false;
        e->multiplier = c.multiplier;
        e->totalScore = c.score;
        PlaceTarget(e, 3, c.kind, {240, 195});

        Press(h, e, 0);
        ASSERT_TRUE(WaitForHit(h, e, 0));
        EXPECT_EQ(e->multiplier, c.multiplier + 1) << "every kind raises the multiplier";
        EXPECT_EQ(e->totalScore, c.scoreAfter);
        EXPECT_EQ(e->gallery.secondsLeft, c.secondsAfter);
        EXPECT_EQ(h.sounds(), (std::vector<std::string>{"bow.wav", c.sound}));
        auto text = Floating(h, c.text);
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(text[0]->getPosition(), (engine::Vec2{240, 195}));
        EXPECT_EQ(text[0]->getLocalZOrder(), 1000);

        // The target is taken out past the left exit, then retired on the next frame (once it
        // moves again: the flight speed is never 0 in play).
        EXPECT_EQ(e->targets[3]->getPosition(), (engine::Vec2{-100, 195}));
        EXPECT_EQ(e->targetState[3], TeamEvent::kFlyingLeft);
        EXPECT_EQ(e->gallery.arrowSprites[0]->getPosition(), (engine::Vec2{-100, -100}));
        EXPECT_EQ(e->gallery.arrowState[0], ShootingGallery::kArrowFree);
        EXPECT_EQ(e->gallery.arrowSprites[0]->getNumberOfRunningActions(), 0);
        e->flySpeed = 2.0f;
        h.tick();
        EXPECT_EQ(e->targets[3]->getPosition(), (engine::Vec2{-500, -500}));
        EXPECT_EQ(e->targetState[3], TeamEvent::kTargetIdle);
        EXPECT_EQ(TextOf(e->gallery.scoreLabel), "Score: " + std::to_string(c.scoreAfter));
        EXPECT_EQ(TextOf(e->gallery.timeLabel), "Time: " + std::to_string(c.secondsAfter));

        // The reload puts the retired arrow back on the bow and keeps the multiplier.
        h.wait(1.0);
        EXPECT_EQ(e->ReadyArrow(0), 0);
        EXPECT_EQ(e->multiplier, c.multiplier + 1);
        EXPECT_TRUE(Floating(h, "Multiplier Lost").empty());
    }
}

TEST(TeamEventHit, OneArrowTakesEveryTargetItReachesInTheSameFrame) {
    GameHarness h;
    TeamEvent* e = StartPlaying(h, false);
    ASSERT_NE(e, nullptr);
    h.scriptRandom({0});
    e->flySpeed = 0;
    e->multiplier = 2;
    PlaceTarget(e, 1, TeamEvent::kGold, {390, 200});
    PlaceTarget(e, 4, TeamEvent::kNormal, {390, 200}, TeamEvent::kFlyingLeft);
    Press(h, e, 2);
    ASSERT_TRUE(WaitForHit(h, e, 2));
    // Slot 1 first: multiplier 3, 30 points; then slot 4: multiplier 4, 4 points.
    EXPECT_EQ(e->totalScore, 34);
    EXPECT_EQ(e->multiplier, 4);
    EXPECT_EQ(h.sounds(), (std::vector<std::string>{"bow.wav", "arrowfire.wav", "arrowfire.wav"}));
    EXPECT_EQ(Floating(h, "30").size(), 1u);
    EXPECT_EQ(Floating(h, "4").size(), 1u);
}

TEST(TeamEventHit, FiveHitsInARowGrowTheMultiplierAndAMissStartsItAgain) {
    GameHarness h;
    TeamEvent* e = StartPlaying(h, false);
    ASSERT_NE(e, nullptr);
    h.scriptRandom({0});
    e->flySpeed = 0;
    for (int hit = 1; hit <= 5; ++hit) {
        PlaceTarget(e, hit, TeamEvent::kNormal, {240, 220});
        Press(h, e, 0);
        ASSERT_TRUE(WaitForHit(h, e, 0)) << "hit " << hit;
        EXPECT_EQ(e->multiplier, hit);
        h.wait(1.0);
    }
    EXPECT_EQ(e->totalScore, 1 + 2 + 3 + 4 + 5);
    Press(h, e, 0);  // nothing to hit
    h.wait(1.0);
    EXPECT_EQ(e->multiplier, 0);
    EXPECT_EQ(Floating(h, "Multiplier Lost").size(), 1u);
    PlaceTarget(e, 0, TeamEvent::kNormal, {240, 220});
    Press(h, e, 0);
    ASSERT_TRUE(WaitForHit(h, e, 0));
    EXPECT_EQ(e->totalScore, 16) << "the points already scored stay; the next hit is worth 1";
}

TEST(TeamEventHit, NothingIsHitBeforePlayStarts) {
    GameHarness h;
    TeamEvent* e = OpenTeam(h, false);  // the sign is up for 2 s
    ASSERT_NE(e, nullptr);
    PlaceTarget(e, 0, TeamEvent::kNormal, {240, 195});
    Press(h, e, 0);
    h.tick(40);
    EXPECT_EQ(e->gallery.arrowState[0], ShootingGallery::kArrowFlying);
    EXPECT_EQ(e->totalScore, 0);
    EXPECT_EQ(e->targets[0]->getPosition(), (engine::Vec2{240, 195})) << "targets do not move yet";
}

// --- targets ------------------------------------------------------------------------------------

TEST(TeamEventTargets, LaunchKindAndLaneByTheRandomNumbers) {
    struct Case {
        int r2, r3;
        int kind;
        const char* image;
    };
    const Case cases[] = {{0, 0, TeamEvent::kBomb, "teamtargetbomb.png"},
                          {9, 51, TeamEvent::kBomb, "teamtargetbomb.png"},
                          {10, 50, TeamEvent::kNormal, "teamtarget.png"},
                          {70, 99, TeamEvent::kNormal, "teamtarget.png"},
                          {71, 51, TeamEvent::kTimer, "teamtargettimer.png"},
                          {180, 20, TeamEvent::kTimer, "teamtargettimer.png"},  // 180 mod 100 = 80
                          {81, 151, TeamEvent::kGold, "teamtargetgold.png"},
                          {99, 50, TeamEvent::kGold, "teamtargetgold.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("r2 " + std::to_string(c.r2) + " r3 " + std::to_string(c.r3));
        GameHarness h;
        TeamEvent* e = StartPlaying(h, false);
        ASSERT_NE(e, nullptr);
        // Slot 0 draws r1 (1988 mod 1000 = 988), r2 and r3; the other slots draw 0 and stay idle.
        h.scriptRandom({0, 1988, c.r2, c.r3, 0});
        e->targetState[0] = TeamEvent::kFlyingRight;  // slot 0 busy: its draw of 0 launches nothing
        e->targets[0]->setPosition(100, 100);
        h.tick();
        EXPECT_EQ(e->targetState[0], TeamEvent::kFlyingRight);
        const bool left = c.r3 % 100 >= 51;
        EXPECT_EQ(e->targetState[1], left ? TeamEvent::kFlyingLeft : TeamEvent::kFlyingRight);
        // Launched, then moved by the flight speed in the same frame.
        EXPECT_EQ(e->targets[1]->getPosition(), left ? (engine::Vec2{598, 245}) : (engine::Vec2{-48, 195}));
        EXPECT_EQ(e->targets[1]->getTag(), c.kind);
        EXPECT_EQ(e->targets[1]->getImageName(), c.image);
        EXPECT_TRUE(e->targets[1]->isVisible());
        EXPECT_FALSE(e->targets[2]->isVisible());
        for (int i = 2; i < 7; ++i) EXPECT_EQ(e->targetState[static_cast<std::size_t>(i)], 0) << i;
    }
}

TEST(TeamEventTargets, NoLaunchBelow988AndNoneOntoAnotherTarget) {
    GameHarness h;
    TeamEvent* e = StartPlaying(h, false);
    ASSERT_NE(e, nullptr);
    h.scriptRandom({987, 987, 987, 987, 987, 987, 987, 0});
    h.tick();
    EXPECT_TRUE(std::all_of(e->targetState.begin(), e->targetState.end(), [](int s) { return s == 0; }));

    // Slot 2 launches left; slot 5 then launches left onto it and is called off, parked idle.
    h.scriptRandom({0, 0, 988, 50, 51, 0});
    h.tick();
    ASSERT_EQ(e->targetState[2], TeamEvent::kFlyingLeft);
    h.scriptRandom({0, 0, 0, 0, 0, 988, 20, 99, 0});
    h.tick();
    EXPECT_EQ(e->targetState[5], TeamEvent::kTargetIdle);
    EXPECT_EQ(e->targets[5]->getPosition(), (engine::Vec2{-500, -500}));
    EXPECT_EQ(e->targets[2]->getPosition(), (engine::Vec2{596, 245}));
    // The lower lane is free: the same slot launches there.
    h.scriptRandom({0, 0, 0, 0, 0, 988, 20, 0, 0});
    h.tick();
    EXPECT_EQ(e->targetState[5], TeamEvent::kFlyingRight);
}

TEST(TeamEventTargets, LeaveAtTheirLaneEndsWithoutCost) {
    struct Case {
        int state;
        float x;
        bool leaves;
    };
    // Left lane: gone below x = -100 (unscaled); right lane: gone beyond 1150 s = 575.
    const Case cases[] = {{TeamEvent::kFlyingLeft, -97.5f, false},
                          {TeamEvent::kFlyingLeft, -98.5f, true},
                          {TeamEvent::kFlyingRight, 573, false},
                          {TeamEvent::kFlyingRight, 573.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " at " + std::to_string(c.x));
        GameHarness h;
        TeamEvent* e = StartPlaying(h, false);
        ASSERT_NE(e, nullptr);
        h.scriptRandom({0});
        e->multiplier = 3;
        e->totalScore = 9;
        PlaceTarget(e, 6, TeamEvent::kNormal, {c.x, 195}, c.state);
        h.tick();
        EXPECT_EQ(e->targetState[6], c.leaves ? 0 : c.state);
        if (c.leaves) {
            EXPECT_EQ(e->targets[6]->getPosition(), (engine::Vec2{-500, -500}));
        } else {
            EXPECT_FLOAT_EQ(e->targets[6]->getPositionX(), c.x + 2.0f * static_cast<float>(c.state));
        }
        EXPECT_EQ(e->multiplier, 3);
        EXPECT_EQ(e->totalScore, 9);
        EXPECT_TRUE(h.sounds().empty());
    }
}

TEST(TeamEventTargets, FlightSpeedGrowsEvery201Frames) {
    GameHarness h;
    TeamEvent* e = StartPlaying(h, false);
    ASSERT_NE(e, nullptr);
    h.scriptRandom({0});
    h.tick(200);
    EXPECT_EQ(e->speedFrameCounter, 200);
    EXPECT_FLOAT_EQ(e->flySpeed, 2.0f);
    h.tick();
    EXPECT_EQ(e->speedFrameCounter, 0);
    EXPECT_FLOAT_EQ(e->flySpeed, 2.25f);
    h.tick(200);
    EXPECT_FLOAT_EQ(e->flySpeed, 2.25f);
    h.tick();
    EXPECT_FLOAT_EQ(e->flySpeed, 2.5f);
    PlaceTarget(e, 0, TeamEvent::kNormal, {100, 195});
    h.tick();
    EXPECT_FLOAT_EQ(e->targets[0]->getPositionX(), 102.5f);
}

// --- the clock and the end of the run -----------------------------------------------------------

TEST(TeamEventClock, CountsDownEverySecondAndEndsTheRunAtZero) {
    GameHarness h;
    h.scriptRandom({0});
    TeamEvent* e = StartPlaying(h, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(TextOf(e->gallery.timeLabel), "Time: 30");
    h.tick(59);
    EXPECT_EQ(e->gallery.secondsLeft, 30);
    h.tick();
    EXPECT_EQ(TextOf(e->gallery.timeLabel), "Time: 29");

    e->gallery.secondsLeft = 2;
    e->totalScore = 42;
    PlaceTarget(e, 2, TeamEvent::kGold, {300, 245}, TeamEvent::kFlyingLeft);
    h.wait(1.0);
    EXPECT_EQ(TextOf(e->gallery.timeLabel), "Time: 1");
    EXPECT_FALSE(e->eventOver);
    h.sounds();
    h.wait(1.0);
    EXPECT_EQ(TextOf(e->gallery.timeLabel), "Time: 0");
    EXPECT_TRUE(e->eventOver);
    EXPECT_FALSE(e->gallery.clockRunning);
    EXPECT_FALSE(e->isScheduled(&TeamEvent::Update));
    EXPECT_NE(h.label("Final Score 42"), nullptr);
    EXPECT_EQ(h.store().getInt("teamhighScore1"), 42);
    EXPECT_TRUE(h.sounds().empty()) << "42 points: no crowd";

    // Targets freeze; buttons and touches play nothing and fire nothing.
    const engine::Vec2 frozen = e->targets[2]->getPosition();
    Press(h, e, 0);
    h.tap(GameHarness::centre(e->archers[2]));
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(e->ReadyArrow(0), 0);
    EXPECT_EQ(e->ReadyArrow(2), 2);
    h.wait(1.5);
    EXPECT_EQ(e->targets[2]->getPosition(), frozen);
    EXPECT_EQ(e->gallery.secondsLeft, 0);
    EXPECT_NE(h.buttonWithImage("buttryagain.png"), nullptr);
    EXPECT_EQ(h.buttonWithImage("butcont.png"), nullptr);
}

TEST(TeamEventClock, CrowdByFinalScore) {
    const std::pair<int, std::vector<std::string>> cases[] = {
        {81, {"smallcrowd.wav"}}, {80, {"clapping.wav"}}, {61, {"clapping.wav"}}, {60, {}}};
    for (const auto& [score, sounds] : cases) {
        SCOPED_TRACE(score);
        GameHarness h;
        h.scriptRandom({0});
        TeamEvent* e = StartPlaying(h, false);
        ASSERT_NE(e, nullptr);
        e->gallery.secondsLeft = 1;
        e->totalScore = score;
        h.wait(1.0);
        EXPECT_TRUE(e->eventOver);
        EXPECT_EQ(h.sounds(), sounds);
    }
}

// --- whole runs and try again -------------------------------------------------------------------

TEST(TeamEventRun, ChampionshipFiveGoldHitsEarnBronzeAndContinueToTheResults) {
    GameHarness h;
    h.scriptRandom({0});
    TeamEvent* e = StartPlaying(h, true);
    ASSERT_NE(e, nullptr);
    e->flySpeed = 0;
    // Five gold targets in turn, one for each archer in a round: 10 + 20 + 30 + 40 + 50.
    const int order[] = {1, 0, 2, 0, 1};
    for (int hit = 0; hit < 5; ++hit) {
        const int k = order[hit];
        const float x = e->archers[static_cast<std::size_t>(k)]->getPositionX();
        PlaceTarget(e, hit, TeamEvent::kGold, {x, 245}, TeamEvent::kFlyingLeft);
        const int arrow = e->ReadyArrow(k);
        ASSERT_GE(arrow, 0);
        Press(h, e, k);
        ASSERT_TRUE(WaitForHit(h, e, arrow)) << "hit " << hit;
        h.tick(30);
    }
    EXPECT_EQ(e->totalScore, 150);
    EXPECT_EQ(TextOf(e->gallery.scoreLabel), "Score: 150");
    h.sounds();

    while (!e->eventOver && e->gallery.secondsLeft > 0) h.tick();
    EXPECT_TRUE(e->eventOver);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"smallcrowd.wav"});
    EXPECT_NE(h.label("Final Score 150"), nullptr);
    h.wait(1.5);
    EXPECT_NE(h.label("BRONZE MEDAL!"), nullptr);
    EXPECT_EQ(h.store().getInt("team"), 1);
    EXPECT_EQ(h.store().getInt("teamlast"), 1);
    engine::Button* next = h.buttonWithImage("butcont.png");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->getParent()->getTag(), -100);
    h.tapNode(next);
    EXPECT_EQ(h.screenName(), "Results");
}

TEST(TeamEventTryAgain, PracticeResetsTheRunButTargetsCarryOnWhereTheyFroze) {
    GameHarness h;
    h.scriptRandom({0});
    TeamEvent* e = StartPlaying(h, false);
    ASSERT_NE(e, nullptr);
    PlaceTarget(e, 4, TeamEvent::kTimer, {300, 195});
    Press(h, e, 1);  // arrow 1 in the air when the run ends
    e->flySpeed = 3.0f;
    e->multiplier = 2;
    e->totalScore = 20;
    e->gallery.secondsLeft = 1;
    h.wait(1.0);
    ASSERT_TRUE(e->eventOver);
    const engine::Vec2 frozen = e->targets[4]->getPosition();
    h.wait(1.5);
    engine::Button* again = h.buttonWithImage("buttryagain.png");
    ASSERT_NE(again, nullptr);
    h.tapNode(again);

    EXPECT_FALSE(e->eventOver);
    EXPECT_FLOAT_EQ(e->flySpeed, 2.0f);
    EXPECT_EQ(e->gallery.secondsLeft, 30);
    EXPECT_EQ(e->totalScore, 0);
    EXPECT_EQ(e->multiplier, 0);
    EXPECT_EQ(e->speedFrameCounter, 0);
    EXPECT_EQ(TextOf(e->gallery.timeLabel), "Time: 30");
    EXPECT_EQ(TextOf(e->gallery.scoreLabel), "Score: 0");
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(e->ReadyArrow(k), k);
        EXPECT_EQ(e->gallery.arrowState[static_cast<std::size_t>(k)], ShootingGallery::kArrowOnBow);
    }
    EXPECT_EQ(e->targetState[4], TeamEvent::kFlyingRight);
    EXPECT_EQ(e->targets[4]->getPosition(), frozen);
    h.tick();
    EXPECT_FLOAT_EQ(e->targets[4]->getPositionX(), frozen.x + 2.0f) << "play is on at once";
    h.tick(59);
    EXPECT_EQ(e->gallery.secondsLeft, 29) << "a whole first second";
}

TEST(TeamEventTryAgain, ChampionshipClockWaitsForTheContinueButton) {
    GameHarness h;
    h.scriptRandom({0});
    TeamEvent* e = StartPlaying(h, true);
    ASSERT_NE(e, nullptr);
    e->gallery.secondsLeft = 1;
    e->totalScore = 99;
    h.wait(1.0);
    ASSERT_TRUE(e->eventOver);
    h.wait(1.5);
    EXPECT_NE(h.label("NO MEDAL"), nullptr);
    engine::Button* again = h.buttonWithImage("buttryagain.png");
    ASSERT_NE(again, nullptr);
    h.tapNode(again);
    ASSERT_NE(e->continueMenu, nullptr);

    // The requirement panel may wait as long as it likes: no clock, no second game over.
    h.wait(40.0);
    EXPECT_EQ(e->gallery.secondsLeft, 30);
    EXPECT_FALSE(e->eventOver);
    EXPECT_EQ(h.buttonWithImage("buttryagain.png"), nullptr);
    EXPECT_EQ(h.label("Final Score 0"), nullptr);

    h.tapNode(e->continueMenu->getChildren()[0]);
    h.wait(1.0);
    EXPECT_EQ(e->gallery.secondsLeft, 29);
    EXPECT_EQ(TextOf(e->gallery.timeLabel), "Time: 29");
}

}  // namespace
