// Team event: layout, shots by button and by touch, the reload and its misses, target launches and
// flight, hits and scoring, the clock, the end of the run and try again. Runs are played through
// the buttons: scripted random numbers launch a target of a chosen kind into a lane, and the
// archer above its path shoots when it is about to cross his line.
#include "events/TeamEvent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

// Draws of rand() mod 100 that launch each kind.
constexpr int kDrawBomb = 0, kDrawNormal = 10, kDrawTimer = 71, kDrawGold = 81;

// Puts target `slot` of `kind` at `at`, flying in `state`: only for a situation that launches
// cannot make.
void PlaceTarget(TeamEvent* e, int slot, int kind, engine::Vec2 at, int state = TeamEvent::kFlyingRight) {
    engine::Sprite* t = e->targets[static_cast<std::size_t>(slot)];
    t->setTag(kind);
    t->setPosition(at);
    t->setVisible(true);
    e->targetState[static_cast<std::size_t>(slot)] = state;
}

// Launches target `slot` in the next frame with the kind drawn by `r2`, into the upper lane
// (flying left from the right edge) or the lower one (flying right from the left edge). Every other
// draw from then on is `rest`: below 988, so nothing else launches, and a timer hit adds
// rest mod 10 seconds.
void Launch(GameHarness& h, int slot, int r2, bool upper, int rest = 0) {
    std::vector<int> draws(static_cast<std::size_t>(slot), rest);
    draws.insert(draws.end(), {988, r2, upper ? 51 : 0, rest});
    h.scriptRandom(draws);
    h.tick();
}

// The lane that crosses an archer's line soonest: the right archer's targets come from the right.
bool UpperLaneFor(int archer) {
    return archer == 2;
}

// Ticks (at most 40) until arrow `i` stops flying; true when a hit retired it below the field.
bool WaitForHit(GameHarness& h, TeamEvent* e, int i) {
    const auto slot = static_cast<std::size_t>(i);
    for (int t = 0; t < 40 && e->gallery.arrowState[slot] == ShootingGallery::kArrowFlying; ++t) h.tick();
    return e->gallery.arrowState[slot] != ShootingGallery::kArrowFlying &&
           e->gallery.arrowSprites[slot]->getPositionY() == -100;
}

// Archer k shoots at target `slot` when it is about to cross his line, so that the arrow meets it
// (it climbs 7.5 points a tick from y = 105: 12 ticks to the lower lane at y = 195, 19 to the upper
// one at y = 245), and the test waits for the hit; true when it hit.
bool ShootAt(GameHarness& h, TeamEvent* e, int slot, int archer) {
    const bool upper = e->targetState[static_cast<std::size_t>(slot)] == TeamEvent::kFlyingLeft;
    const float line = e->archers[static_cast<std::size_t>(archer)]->getPositionX();
    const float ticks = upper ? 19.0f : 12.0f;
    for (int t = 0; t < 600; ++t) {
        const float x = e->targets[static_cast<std::size_t>(slot)]->getPositionX();
        if (upper ? x <= line + e->flySpeed * ticks : x >= line - e->flySpeed * ticks) break;
        h.tick();
    }
    const int arrow = e->ReadyArrow(archer);
    if (arrow < 0) return false;
    Press(h, e, archer);
    return WaitForHit(h, e, arrow);
}

// Once archer k has an arrow, launches a target of the kind drawn by `r2` and hits it with him;
// true when it hit.
bool Hit(GameHarness& h, TeamEvent* e, int slot, int r2, int archer = 1, int rest = 0) {
    for (int t = 0; t < 60 && e->ReadyArrow(archer) < 0; ++t) h.tick();  // the archer's reload
    Launch(h, slot, r2, UpperLaneFor(archer), rest);
    return ShootAt(h, e, slot, archer);
}

// Ticks until the clock has run out.
void RunOutTheClock(GameHarness& h, TeamEvent* e) {
    for (int t = 0; t < 60 * 120 && !e->eventOver; ++t) h.tick();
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
    ASSERT_TRUE(Hit(h, e, 0, kDrawNormal, 2));  // the right archer: multiplier 1
    h.wait(1.0);
    ASSERT_EQ(e->multiplier, 1);
    h.sounds();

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
    EXPECT_EQ(e->multiplier, 1);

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
        std::vector<int> before;  // kinds hit first, in a row with the left archer
        int kind;
        int bonusDraw;  // drawn for a timer's seconds (mod 10)
        int scoreAfter, secondsAdded;
        const char* sound;
        const char* text;
    };
    const Case cases[] = {
        {"first normal", {}, kDrawNormal, 0, 1, 0, "arrowfire.wav", "1"},
        {"first gold", {}, kDrawGold, 0, 10, 0, "arrowfire.wav", "10"},
        {"fifth normal",
         {kDrawNormal, kDrawNormal, kDrawNormal, kDrawNormal},
         kDrawNormal,
         0,
         15,
         0,
         "arrowfire.wav",
         "5"},
        {"fifth gold",
         {kDrawNormal, kDrawNormal, kDrawNormal, kDrawNormal},
         kDrawGold,
         0,
         60,
         0,
         "arrowfire.wav",
         "50"},
        {"bomb at 12", {kDrawGold, kDrawNormal}, kDrawBomb, 0, 0, 0, "Explosion2.wav", "-20"},
        {"bomb at 30", {kDrawGold, kDrawGold}, kDrawBomb, 0, 10, 0, "Explosion2.wav", "-20"},
        {"timer 7", {kDrawNormal}, kDrawTimer, 7, 1, 7, "success-1.wav", "+7 seconds"},
        {"timer 9", {}, kDrawTimer, 109, 0, 9, "success-1.wav", "+9 seconds"},
        {"timer 0", {}, kDrawTimer, 10, 0, 0, "success-1.wav", "+0 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameHarness h;
        h.scriptRandom({0});
        TeamEvent* e = StartPlaying(h, false);
        ASSERT_NE(e, nullptr);
        const std::uint64_t playFrom = h.director().getTickCount();
        int slot = 0;
        for (int kind : c.before) ASSERT_TRUE(Hit(h, e, slot++, kind));
        const int multiplier = e->multiplier;
        ASSERT_EQ(multiplier, static_cast<int>(c.before.size()));

        for (int t = 0; t < 60 && e->ReadyArrow(1) < 0; ++t) h.tick();
        Launch(h, slot, c.kind, false, c.bonusDraw);
        h.sounds();
        const int arrow = e->ReadyArrow(1);
        ASSERT_TRUE(ShootAt(h, e, slot, 1));
        // The clock has counted one second every 60 ticks of play; the bonus comes on top.
        const int secondsAtHit = e->gallery.secondsLeft;
        const auto secondsPlayed = static_cast<int>((h.director().getTickCount() - playFrom) / 60);
        EXPECT_EQ(secondsAtHit, 30 - secondsPlayed + c.secondsAdded);
        EXPECT_EQ(e->multiplier, multiplier + 1) << "every kind raises the multiplier";
        EXPECT_EQ(e->totalScore, c.scoreAfter);
        EXPECT_EQ(h.sounds(), (std::vector<std::string>{"bow.wav", c.sound}));
        auto text = Floating(h, c.text);
        ASSERT_EQ(text.size(), 1u);
        const engine::Vec2 at = text[0]->getPosition();
        EXPECT_NEAR(at.x, 90, 25) << "at the target, in the left archer's line";
        EXPECT_EQ(at.y, 195);
        EXPECT_EQ(text[0]->getLocalZOrder(), 1000);

        // The target is taken out past the left exit, then retired on the next frame.
        EXPECT_EQ(e->targets[static_cast<std::size_t>(slot)]->getPosition(), (engine::Vec2{-100, 195}));
        EXPECT_EQ(e->targetState[static_cast<std::size_t>(slot)], TeamEvent::kFlyingLeft);
        EXPECT_EQ(e->gallery.arrowSprites[static_cast<std::size_t>(arrow)]->getPosition(),
                  (engine::Vec2{-100, -100}));
        EXPECT_EQ(e->gallery.arrowState[static_cast<std::size_t>(arrow)], ShootingGallery::kArrowFree);
        EXPECT_EQ(e->gallery.arrowSprites[static_cast<std::size_t>(arrow)]->getNumberOfRunningActions(), 0);
        h.tick();
        EXPECT_EQ(e->targets[static_cast<std::size_t>(slot)]->getPosition(), (engine::Vec2{-500, -500}));
        EXPECT_EQ(e->targetState[static_cast<std::size_t>(slot)], TeamEvent::kTargetIdle);
        EXPECT_EQ(TextOf(e->gallery.scoreLabel), "Score: " + std::to_string(c.scoreAfter));
        EXPECT_EQ(TextOf(e->gallery.timeLabel), "Time: " + std::to_string(e->gallery.secondsLeft));

        // The reload puts the retired arrow back on the bow and keeps the multiplier.
        h.wait(1.0);
        EXPECT_EQ(e->ReadyArrow(1), arrow);
        EXPECT_EQ(e->multiplier, multiplier + 1);
        EXPECT_TRUE(Floating(h, "Multiplier Lost").empty());
    }
}

TEST(TeamEventHit, AHitShowsABurstWhereTheTargetWasForAFifthOfASecond) {
    for (int kind : {TeamEvent::kNormal, TeamEvent::kBomb}) {
        SCOPED_TRACE(kind);
        GameHarness h;
        TeamEvent* e = StartPlaying(h, false);
        ASSERT_NE(e, nullptr);
        h.scriptRandom({0});
        e->flySpeed = 0;
        PlaceTarget(e, 3, kind, {240, 195});
        Press(h, e, 0);
        ASSERT_TRUE(WaitForHit(h, e, 0));
        std::vector<engine::Node*> bursts;
        for (engine::Node* c : e->getChildren())
            if (c->getImageName().rfind("hit", 0) == 0) bursts.push_back(c);
        ASSERT_EQ(bursts.size(), 1u);
        EXPECT_EQ(bursts[0]->getPosition(), (engine::Vec2{240, 195}));
        EXPECT_EQ(bursts[0]->getLocalZOrder(), ShootingGallery::kBurstZ);
        const engine::Color3B c = bursts[0]->getColor();
        if (kind == TeamEvent::kBomb)
            EXPECT_TRUE(c.r == 0xFF && c.g == 0x86 && c.b == 0x0D) << "a bomb's burst is orange";
        else
            EXPECT_TRUE(c.r == 255 && c.g == 255 && c.b == 255) << "as drawn";
        h.tick(13);
        for (engine::Node* n : e->getChildren()) EXPECT_NE(n->getImageName().rfind("hit", 0), 0u) << "gone";
    }
}

TEST(TeamEventHit, OneArrowTakesEveryTargetItReachesInTheSameFrame) {
    // Launched targets never stand within reach of one tip together (the lanes are 50 points apart
    // and a launch onto another target is called off), so the two are put in place, standing still.
    GameHarness h;
    h.scriptRandom({0});
    TeamEvent* e = StartPlaying(h, false);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(Hit(h, e, 0, kDrawNormal));
    ASSERT_TRUE(Hit(h, e, 2, kDrawNormal));
    ASSERT_EQ(e->totalScore, 3);
    h.sounds();
    e->flySpeed = 0;
    PlaceTarget(e, 1, TeamEvent::kGold, {390, 200});
    PlaceTarget(e, 4, TeamEvent::kNormal, {390, 200}, TeamEvent::kFlyingLeft);
    Press(h, e, 2);
    ASSERT_TRUE(WaitForHit(h, e, 2));
    // Slot 1 first: multiplier 3, 30 points; then slot 4: multiplier 4, 4 points.
    EXPECT_EQ(e->totalScore, 3 + 34);
    EXPECT_EQ(e->multiplier, 4);
    EXPECT_EQ(h.sounds(), (std::vector<std::string>{"bow.wav", "arrowfire.wav", "arrowfire.wav"}));
    EXPECT_EQ(Floating(h, "30").size(), 1u);
    EXPECT_EQ(Floating(h, "4").size(), 1u);
}

TEST(TeamEventHit, FiveHitsInARowGrowTheMultiplierAndAMissStartsItAgain) {
    GameHarness h;
    h.scriptRandom({0});
    TeamEvent* e = StartPlaying(h, false);
    ASSERT_NE(e, nullptr);
    for (int hit = 1; hit <= 5; ++hit) {
        ASSERT_TRUE(Hit(h, e, hit, kDrawNormal)) << "hit " << hit;
        EXPECT_EQ(e->multiplier, hit);
    }
    EXPECT_EQ(e->totalScore, 1 + 2 + 3 + 4 + 5);
    h.wait(1.0);
    Press(h, e, 1);  // nothing to hit
    h.wait(1.0);
    EXPECT_EQ(e->multiplier, 0);
    EXPECT_EQ(Floating(h, "Multiplier Lost").size(), 1u);
    ASSERT_TRUE(Hit(h, e, 0, kDrawNormal));
    EXPECT_EQ(e->totalScore, 16) << "the points already scored stay; the next hit is worth 1";
}

TEST(TeamEventHit, NothingLaunchesMovesOrIsHitBeforePlayStarts) {
    GameHarness h;
    TeamEvent* e = OpenTeam(h, false);  // the sign is up for 2 s
    ASSERT_NE(e, nullptr);
    h.scriptRandom({988});  // every slot would launch, every frame, if play had started
    Press(h, e, 0);
    h.tick(40);
    EXPECT_EQ(e->gallery.arrowState[0], ShootingGallery::kArrowFlying) << "the arrow flies";
    EXPECT_FALSE(e->isScheduled(&TeamEvent::Update));
    for (std::size_t i = 0; i < e->targets.size(); ++i) {
        EXPECT_EQ(e->targetState[i], TeamEvent::kTargetIdle);
        EXPECT_EQ(e->targets[i]->getPosition(), (engine::Vec2{0, 0}));
    }
    h.tick(20);  // the reload finds the arrow off the top
    EXPECT_EQ(e->ReadyArrow(0), 0);
    EXPECT_EQ(Floating(h, "Multiplier Lost").size(), 1u);
    EXPECT_EQ(e->totalScore, 0);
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
        Launch(h, 0, kDrawNormal, false);  // slot 0 flies in the lower lane, clear of its start
        h.tick(40);
        const float x0 = e->targets[0]->getPositionX();
        // Slot 0 is busy: its draw of 988 is spent and launches nothing. Slot 1 draws r1
        // (1988 mod 1000 = 988), r2 and r3; the other slots draw 0 and stay idle.
        h.scriptRandom({988, 1988, c.r2, c.r3, 0});
        h.tick();
        EXPECT_EQ(e->targetState[0], TeamEvent::kFlyingRight);
        EXPECT_FLOAT_EQ(e->targets[0]->getPositionX(), x0 + 2);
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
    // Left lane: gone below x = -100 (unscaled); right lane: gone beyond 1150 s = 575.
    for (const bool upper : {true, false}) {
        SCOPED_TRACE(upper ? "upper lane" : "lower lane");
        GameHarness h;
        h.scriptRandom({0});
        TeamEvent* e = StartPlaying(h, false);
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(Hit(h, e, 0, kDrawNormal));
        h.sounds();
        Launch(h, 6, kDrawNormal, upper);
        float last = e->targets[6]->getPositionX();
        float speed = e->flySpeed;
        for (int t = 0; t < 600 && e->targetState[6] != TeamEvent::kTargetIdle; ++t) {
            last = e->targets[6]->getPositionX();
            speed = e->flySpeed;
            EXPECT_TRUE(upper ? last >= -100 : last <= 575) << last;
            h.tick();
        }
        EXPECT_EQ(e->targetState[6], TeamEvent::kTargetIdle);
        EXPECT_EQ(e->targets[6]->getPosition(), (engine::Vec2{-500, -500}));
        // It left on the first frame that took it past the exit.
        EXPECT_TRUE(upper ? last - speed < -100 : last + speed > 575) << last << " + " << speed;
        EXPECT_EQ(e->multiplier, 1);
        EXPECT_EQ(e->totalScore, 1);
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
    Launch(h, 0, kDrawNormal, false);
    EXPECT_FLOAT_EQ(e->targets[0]->getPositionX(), -50 + 2.5f);
    h.tick();
    EXPECT_FLOAT_EQ(e->targets[0]->getPositionX(), -50 + 5.0f);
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

    for (int hit = 0; hit < 3; ++hit) ASSERT_TRUE(Hit(h, e, hit, kDrawNormal));
    ASSERT_EQ(e->totalScore, 6);
    while (e->gallery.secondsLeft > 1) h.tick();
    Launch(h, 2, kDrawGold, true);  // in the air when the clock runs out
    EXPECT_EQ(TextOf(e->gallery.timeLabel), "Time: 1");
    EXPECT_FALSE(e->eventOver);
    h.sounds();
    RunOutTheClock(h, e);
    EXPECT_EQ(TextOf(e->gallery.timeLabel), "Time: 0");
    EXPECT_TRUE(e->eventOver);
    EXPECT_FALSE(e->gallery.clockRunning);
    EXPECT_FALSE(e->isScheduled(&TeamEvent::Update));
    EXPECT_NE(h.label("Final Score 6"), nullptr);
    EXPECT_EQ(h.store().getInt("teamhighScore1"), 6);
    EXPECT_TRUE(h.sounds().empty()) << "6 points: no crowd";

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
    // Timers score nothing but raise the multiplier, so a gold hit after them is worth ten times
    // its place in the row: 1 + 80, 80, 1 + 60, 60.
    struct Case {
        int score;
        bool normalFirst;
        int timers;
        std::vector<std::string> sounds;
    };
    const Case cases[] = {{81, true, 6, {"smallcrowd.wav"}},
                          {80, false, 7, {"clapping.wav"}},
                          {61, true, 4, {"clapping.wav"}},
                          {60, false, 5, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        GameHarness h;
        h.scriptRandom({0});
        TeamEvent* e = StartPlaying(h, false);
        ASSERT_NE(e, nullptr);
        int slot = 0;
        if (c.normalFirst) {
            ASSERT_TRUE(Hit(h, e, slot++, kDrawNormal));
        }
        for (int t = 0; t < c.timers; ++t) ASSERT_TRUE(Hit(h, e, slot++ % 7, kDrawTimer));
        ASSERT_TRUE(Hit(h, e, slot % 7, kDrawGold));
        ASSERT_EQ(e->totalScore, c.score);
        h.sounds();
        RunOutTheClock(h, e);
        EXPECT_TRUE(e->eventOver);
        EXPECT_EQ(h.sounds(), c.sounds);
    }
}

// --- whole runs and try again -------------------------------------------------------------------

TEST(TeamEventRun, ChampionshipFiveGoldHitsEarnBronzeAndContinueToTheResults) {
    GameHarness h;
    h.scriptRandom({0});
    TeamEvent* e = StartPlaying(h, true);
    ASSERT_NE(e, nullptr);
    // Five gold targets in turn, shared by the three archers: 10 + 20 + 30 + 40 + 50.
    const int order[] = {1, 0, 2, 1, 2};
    for (int hit = 0; hit < 5; ++hit) ASSERT_TRUE(Hit(h, e, hit, kDrawGold, order[hit])) << "hit " << hit;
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
    ASSERT_TRUE(Hit(h, e, 0, kDrawNormal));
    ASSERT_TRUE(Hit(h, e, 1, kDrawGold));
    ASSERT_EQ(e->totalScore, 21);
    while (e->gallery.secondsLeft > 1) h.tick();
    Launch(h, 4, kDrawTimer, false);  // in the air when the run ends
    h.tick(30);
    Press(h, e, 1);  // and so is arrow 1
    RunOutTheClock(h, e);
    ASSERT_TRUE(e->eventOver);
    EXPECT_GT(e->flySpeed, 2.0f);
    EXPECT_GT(e->speedFrameCounter, 0);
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
    ASSERT_TRUE(Hit(h, e, 0, kDrawNormal));
    RunOutTheClock(h, e);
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
