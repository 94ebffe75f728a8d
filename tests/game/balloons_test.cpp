// Balloon shoot: the layout, launching and rising balloons, the shot and its reload, the
// multiplier and the scoring, the clock, the end of the run and try again. Random numbers are
// scripted: every draw is 0 (no launch) unless a test launches a balloon of a chosen kind into a
// lane, and the archer shoots when it is about to rise into the arrow's path. Only geometry that
// launches cannot make (two balloons in one place, a balloon in the path before play) is put in
// place by hand.
#include "events/Balloons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/label.h"
#include "framework_helpers.h"
#include "ui/Numbered.h"

namespace {

// 480 x 320 at s = 0.5: the archer's feet at (50, 160), the ready arrow's tip at (80, 235), the
// lanes at x = 250 and 300.
constexpr float kBowX = 80.0f, kBowY = 235.0f;
constexpr float kLaneAX = 250.0f, kLaneBX = 300.0f;
// Ticks from a shot until the tip comes within reach of a balloon in lane A: 12 ticks back by
// 20 points, then 10 points a tick from x = 60; at 29 ticks the tip is at 230.
constexpr int kTicksToLaneA = 29;

Balloons* OpenBalloons(GameHarness& h, bool championship) {
    return dynamic_cast<Balloons*>(OpenEvent(h, &Balloons::createScene, championship));
}

// Opens the event with no random launches and waits until the clock runs.
Balloons* StartPlaying(GameHarness& h, bool championship = false) {
    h.scriptRandom({0});
    return OpenAndStartPlay<Balloons>(h, &Balloons::createScene, championship);
}

// Puts balloon `slot` of `kind` rising in lane A (or B) at height y.
void PlaceBalloon(Balloons* b, int slot, int kind, float y, bool laneA = true) {
    engine::Sprite* balloon = b->balloons[static_cast<std::size_t>(slot)];
    balloon->setTag(kind);
    balloon->setImageFile(kind == Balloons::kYellowBalloon ? "balloonyellow.png" : "balloon.png");
    balloon->setPosition(laneA ? kLaneAX : kLaneBX, y);
    b->balloonState[static_cast<std::size_t>(slot)] =
        laneA ? Balloons::kBalloonLaneA : Balloons::kBalloonLaneB;
}

// Places a balloon in lane A low enough to rise into the path of a shot fired now.
void PlaceInPath(Balloons* b, int slot, int kind) {
    PlaceBalloon(b, slot, kind, kBowY - b->riseSpeed * kTicksToLaneA);
}

// Launches balloon `slot` in the next frame, yellow or plain, into lane A or B. Every other draw
// from then on is 0: nothing else launches.
void Launch(GameHarness& h, int slot, int kind, bool laneA = true) {
    std::vector<int> draws(static_cast<std::size_t>(slot), 0);
    draws.insert(draws.end(), {988, kind == Balloons::kYellowBalloon ? 0 : 50, laneA ? 51 : 0, 0});
    h.scriptRandom(draws);
    h.tick();
}

// Shoots once the archer has an arrow and balloon `slot` (rising in lane A) is about to rise into
// its path; true when the arrow popped something.
bool ShootAt(GameHarness& h, Balloons* b, int slot) {
    for (int t = 0; t < 60 && b->readyArrow() < 0; ++t) h.tick();
    const int arrow = b->readyArrow();
    if (arrow < 0) return false;
    engine::Sprite* balloon = b->balloons[static_cast<std::size_t>(slot)];
    for (int t = 0; t < 600 && balloon->getPositionY() < kBowY - b->riseSpeed * (kTicksToLaneA + 1); ++t)
        h.tick();
    h.tapNode(b->shootButton);
    const auto a = static_cast<std::size_t>(arrow);
    for (int t = 0; t < 45 && b->gallery.arrowState[a] == ShootingGallery::kArrowFlying; ++t) h.tick();
    return b->gallery.arrowState[a] != ShootingGallery::kArrowFlying &&
           b->gallery.arrowSprites[a]->getPositionY() == -100;
}

// One balloon of `kind` launched into lane A and popped by one shot; returns the points it scored.
int PopOne(GameHarness& h, Balloons* b, int kind) {
    const int before = b->totalScore;
    for (int t = 0; t < 60 && b->readyArrow() < 0; ++t) h.tick();
    Launch(h, 0, kind);
    EXPECT_TRUE(ShootAt(h, b, 0));
    EXPECT_EQ(b->balloonState[0], Balloons::kBalloonIdle) << "popped";
    for (int t = 0; t < 60 && b->readyArrow() < 0; ++t) h.tick();  // the reload
    return b->totalScore - before;
}

// Shoots at nothing and waits for the reload, which finds the miss.
void Miss(GameHarness& h, Balloons* b) {
    for (int t = 0; t < 60 && b->readyArrow() < 0; ++t) h.tick();
    h.tapNode(b->shootButton);
    h.wait(1.0);
}

// Ticks until the clock has run out.
void RunOutTheClock(GameHarness& h, Balloons* b) {
    for (int t = 0; t < 60 * 120 && b->gallery.clockRunning; ++t) h.tick();
}

std::vector<std::string> FloatingTexts(const GameHarness& h) {
    std::vector<std::string> out;
    for (engine::Node* n : h.all([](engine::Node* n) {
             auto* l = dynamic_cast<engine::BitmapLabel*>(n);
             return l && !l->getString().empty() && l->getString()[0] == '+';
         }))
        out.push_back(GameHarness::textOf(n));
    return out;
}

int Count(const std::vector<std::string>& v, const std::string& x) {
    int n = 0;
    for (const auto& s : v) n += s == x;
    return n;
}

// --- layout -----------------------------------------------------------------------------------

TEST(BalloonsLayout, NodesAtAssemblyOnEveryWindow) {
    for (engine::Size window : {engine::Size{480, 320}, engine::Size{568, 320}, engine::Size{512, 384}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(window.width)) + "x" +
                     std::to_string(static_cast<int>(window.height)));
        GameHarness h(window);
        h.scriptRandom({0});
        Balloons* b = OpenBalloons(h, false);
        ASSERT_NE(b, nullptr);
        const float w = window.width, hh = window.height;
        struct Row {
            const engine::Node* node;
            engine::Vec2 at, anchor;
            int z;
            float scale;
        };
        const Row rows[] = {
            {b->archer, {50, 160}, {0.5f, 0}, 10, 0.5f},
            {b->gallery.arrowSprites[0], {kBowX, kBowY}, {1, 0.5f}, 101, 0.5f},
            {b->gallery.arrowSprites[1], {-95, -130}, {1, 0.5f}, 101, 0.5f},
            {b->gallery.arrowSprites[19], {-95, -130}, {1, 0.5f}, 101, 0.5f},
            {b->balloons[0], {-100, -100}, {0.5f, 0.5f}, 0, 0.25f},
            {b->balloons[6], {-100, -100}, {0.5f, 0.5f}, 0, 0.25f},
            {b->shootButton->getParent(), {w - 50, 35}, {0, 0}, 1000, 0.5f},
        };
        for (const Row& r : rows) {
            ASSERT_NE(r.node, nullptr);
            SCOPED_TRACE(r.node->getImageName());
            EXPECT_EQ(r.node->getPosition(), r.at);
            EXPECT_EQ(r.node->getAnchorPoint(), r.anchor);
            EXPECT_EQ(r.node->getLocalZOrder(), r.z);
            EXPECT_FLOAT_EQ(r.node->getScale(), r.scale);
            EXPECT_EQ(r.node->getParent(), b);
        }
        EXPECT_EQ(b->archer->getImageName(), "archer1.png");
        EXPECT_EQ(b->readyArrow(), 0);
        EXPECT_EQ(b->gallery.arrowState[0], ShootingGallery::kArrowOnBow);
        for (int i = 1; i < ShootingGallery::kArrowCount; ++i)
            EXPECT_EQ(b->gallery.arrowState[static_cast<std::size_t>(i)], 0);
        for (int i = 0; i < Balloons::kBalloonCount; ++i) {
            EXPECT_EQ(b->balloons[static_cast<std::size_t>(i)]->getTag(), Balloons::kNeverLaunched);
            EXPECT_EQ(b->balloonState[static_cast<std::size_t>(i)], Balloons::kBalloonIdle);
        }
        EXPECT_EQ(ChildrenShowing(b, "arrow.png").size(), 20u);
        EXPECT_EQ(ChildrenShowing(b, "balloon.png").size(), 7u);
        auto backing = ChildrenShowing(b, "scoreboardback.png");
        ASSERT_EQ(backing.size(), 1u);
        EXPECT_EQ(backing[0]->getPosition(), (engine::Vec2{w / 2, hh}));
        EXPECT_EQ(backing[0]->getLocalZOrder(), 100);
        EXPECT_EQ(b->shootButton->getNormalImage(), "shoot.png");
        EXPECT_EQ(b->shootButton->getPressedImage(), "shootpressed.png");
    }
}

// --- launching and rising ---------------------------------------------------------------------

TEST(BalloonsLaunch, KindAndLaneFollowTheDraws) {
    struct Case {
        int r2, r3;
        int tag;
        const char* image;
        int state;
        float x;
    };
    const Case cases[] = {
        {9, 51, Balloons::kYellowBalloon, "balloonyellow.png", Balloons::kBalloonLaneA, kLaneAX},
        {10, 50, Balloons::kPlainBalloon, "balloon.png", Balloons::kBalloonLaneB, kLaneBX},
        {109, 199, Balloons::kYellowBalloon, "balloonyellow.png", Balloons::kBalloonLaneA, kLaneAX},
        {0, 0, Balloons::kYellowBalloon, "balloonyellow.png", Balloons::kBalloonLaneB, kLaneBX},
        {99, 99, Balloons::kPlainBalloon, "balloon.png", Balloons::kBalloonLaneA, kLaneAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("r2 " + std::to_string(c.r2) + " r3 " + std::to_string(c.r3));
        GameHarness h;
        Balloons* b = StartPlaying(h);
        ASSERT_NE(b, nullptr);
        // Slot 0 draws 987 (no launch); slot 1 draws 1988 (988 mod 1000: launch), then its kind and
        // lane; the other five slots draw 0.
        h.scriptRandom({987, 1988, c.r2, c.r3, 0});
        h.tick();
        EXPECT_EQ(b->balloonState[0], Balloons::kBalloonIdle);
        ASSERT_EQ(b->balloonState[1], c.state);
        engine::Sprite* balloon = b->balloons[1];
        EXPECT_EQ(balloon->getTag(), c.tag);
        EXPECT_EQ(balloon->getImageName(), c.image);
        // Launched at -200 s and risen once in the same frame.
        EXPECT_EQ(balloon->getPosition(), (engine::Vec2{c.x, -100 + 2.0f}));
        for (int i = 2; i < Balloons::kBalloonCount; ++i)
            EXPECT_EQ(b->balloonState[static_cast<std::size_t>(i)], Balloons::kBalloonIdle);
    }
}

TEST(BalloonsLaunch, EveryIdleSlotDrawsOnceAFrameAndBusySlotsDoNotLaunch) {
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    Launch(h, 0, Balloons::kPlainBalloon);  // rising: its next draw of 999 is wasted
    const float y0 = b->balloons[0]->getPositionY();
    std::vector<int> draws = {999};
    for (int i = 1; i < Balloons::kBalloonCount - 1; ++i) draws.push_back(0);
    draws.push_back(999);  // slot 6 launches
    draws.push_back(50);   // plain
    draws.push_back(50);   // lane B
    draws.push_back(0);
    h.scriptRandom(draws);
    h.tick();
    EXPECT_FLOAT_EQ(b->balloons[0]->getPositionY(), y0 + 2);
    EXPECT_EQ(b->balloonState[6], Balloons::kBalloonLaneB);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(b->balloonState[static_cast<std::size_t>(i)], Balloons::kBalloonIdle);
}

TEST(BalloonsLaunch, OverlappingAnyOtherBalloonCancelsTheLaunch) {
    struct Case {
        const char* what;
        bool popped;     // the other balloon was popped in lane A and rests there
        int risenTicks;  // or it rises in lane A, launched this many frames earlier
        bool laneA;      // the new launch's lane
        bool launches;
    };
    const Case cases[] = {
        // A popped balloon rests idle at y = -100 in its lane: exactly the launch height.
        {"popped balloon in the same lane", true, 0, true, false},
        {"popped balloon in the other lane", true, 0, false, true},
        // Boxes 60 points high: one at y = -40 touches a new one at -100, one at -38 does not.
        {"rising balloon just above", false, 29, true, false},
        {"rising balloon clear above", false, 30, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameHarness h;
        Balloons* b = StartPlaying(h);
        ASSERT_NE(b, nullptr);
        engine::Sprite* other = b->balloons[4];
        Launch(h, 4, Balloons::kPlainBalloon);
        if (c.popped) {
            ASSERT_TRUE(ShootAt(h, b, 4));
            ASSERT_EQ(other->getPosition(), (engine::Vec2{kLaneAX, -100}));
        } else {
            h.tick(c.risenTicks);
        }
        const engine::Vec2 otherAt = other->getPosition();
        Launch(h, 0, Balloons::kPlainBalloon, c.laneA);
        if (c.launches) {
            EXPECT_NE(b->balloonState[0], Balloons::kBalloonIdle);
            EXPECT_EQ(b->balloons[0]->getPosition(),
                      (engine::Vec2{c.laneA ? kLaneAX : kLaneBX, -100 + 2.0f}));
        } else {
            EXPECT_EQ(b->balloonState[0], Balloons::kBalloonIdle);
            EXPECT_EQ(b->balloons[0]->getPosition(), (engine::Vec2{-500, -500}));
        }
        EXPECT_EQ(other->getPosition(), (otherAt + engine::Vec2{0, c.popped ? 0.0f : 2.0f}));
    }
}

TEST(BalloonsRise, EscapingCostsNothingAndTheSpeedStepsEvery301Frames) {
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(PopOne(h, b, Balloons::kPlainBalloon), 1);
    h.sounds();
    Launch(h, 2, Balloons::kYellowBalloon, false);
    // It rises until it is above 800 s = 400, and escapes on that frame.
    float last = b->balloons[2]->getPositionY();
    for (int t = 0; t < 600 && b->balloonState[2] == Balloons::kBalloonLaneB; ++t) {
        last = b->balloons[2]->getPositionY();
        EXPECT_LE(last, 400);
        h.tick();
    }
    EXPECT_GT(last + b->riseSpeed, 400);
    EXPECT_EQ(b->balloonState[2], Balloons::kBalloonIdle);
    EXPECT_EQ(b->balloons[2]->getPosition(), (engine::Vec2{-500, -500}));
    EXPECT_EQ(b->multiplier, 1);
    EXPECT_EQ(b->totalScore, 1);
    EXPECT_TRUE(h.sounds().empty());

    // The counter is compared before it is advanced: a step every 301 frames.
    while (b->speedFrameCounter != 300) h.tick();
    const float speed = b->riseSpeed;
    h.tick();
    EXPECT_FLOAT_EQ(b->riseSpeed, speed + 0.125f);
    EXPECT_EQ(b->speedFrameCounter, 0);
    h.tick(300);
    EXPECT_FLOAT_EQ(b->riseSpeed, speed + 0.125f);
    h.tick();
    EXPECT_FLOAT_EQ(b->riseSpeed, speed + 0.25f);
}

// --- shooting and reloading -------------------------------------------------------------------

TEST(BalloonsShoot, FlightDrawAnimationAndOneShotPerSecond) {
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    h.tapNode(b->shootButton);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    EXPECT_EQ(b->readyArrow(), -1);
    EXPECT_EQ(b->gallery.arrowState[0], ShootingGallery::kArrowFlying);
    EXPECT_EQ(b->archer->getImageName(), "archer1.png");
    engine::Sprite* arrow = b->gallery.arrowSprites[0];

    h.tick(9);
    EXPECT_EQ(b->archer->getImageName(), "archer2.png");
    h.tick(3);  // back by 20 in 0.2 s
    EXPECT_NEAR(arrow->getPositionX(), kBowX - 20, 1e-3);
    EXPECT_FLOAT_EQ(arrow->getPositionY(), kBowY);
    h.tick(18);
    EXPECT_EQ(b->archer->getImageName(), "archer4.png") << "the draw plays once and stays on its last frame";

    h.tapNode(b->shootButton);  // 0.5 s after the shot: nothing to fire
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(b->gallery.arrowState[1], ShootingGallery::kArrowFree);
    EXPECT_NEAR(arrow->getPositionX(), kBowX - 20 + 190, 1e-3);

    h.tick(28);  // 59 ticks after the shot
    EXPECT_EQ(b->readyArrow(), -1);
    h.tick();  // 1 s: the reload reclaims the missed arrow and puts it back on the bow
    EXPECT_EQ(b->readyArrow(), 0);
    EXPECT_EQ(arrow->getPosition(), (engine::Vec2{kBowX, kBowY}));
    EXPECT_EQ(arrow->getNumberOfRunningActions(), 0);
    EXPECT_EQ(b->gallery.arrowState[0], ShootingGallery::kArrowOnBow);
    EXPECT_FALSE(b->isScheduled(&Balloons::AllocateArrow0));

    h.tapNode(b->shootButton);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
}

TEST(BalloonsShoot, ReloadTakesTheFirstFreeSlotAndStopsThere) {
    // A single archer only ever needs arrow 0 in play (his shot has missed or hit by the reload), so
    // the pool's other states are set by hand to show the scan.
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(PopOne(h, b, Balloons::kPlainBalloon), 1);
    h.sounds();
    // Slots 0 and 1 busy (on the bow and flying short of 950 s), slot 3 free but far out: the scan
    // stops at slot 2 and never looks at slot 3.
    b->archer->setTag(-1);
    b->gallery.arrowState[1] = ShootingGallery::kArrowFlying;
    b->gallery.arrowSprites[1]->setPosition(400, kBowY);
    b->gallery.arrowSprites[3]->setPosition(600, kBowY);
    b->AllocateArrow(7);
    EXPECT_EQ(b->readyArrow(), 2);
    EXPECT_EQ(b->gallery.arrowState[2], ShootingGallery::kArrowOnBow);
    EXPECT_EQ(b->gallery.arrowSprites[2]->getPosition(), (engine::Vec2{kBowX, kBowY}));
    EXPECT_EQ(b->gallery.arrowState[0], ShootingGallery::kArrowOnBow);
    EXPECT_EQ(b->gallery.arrowState[1], ShootingGallery::kArrowFlying);
    EXPECT_EQ(b->multiplier, 1) << "no arrow past 950 s was examined";

    // Every slot busy (and none past 950 s): the archer stays without an arrow.
    b->archer->setTag(-1);
    b->gallery.arrowSprites[3]->setPosition(-95, -130);
    b->gallery.arrowState.fill(ShootingGallery::kArrowOnBow);
    b->AllocateArrow(0);
    EXPECT_EQ(b->readyArrow(), -1);
    h.tapNode(b->shootButton);
    EXPECT_TRUE(h.sounds().empty());
}

TEST(BalloonsShoot, TouchOnTheArcherFiresOtherTouchesDoNot) {
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    // The archer's box: 260 x 280 at 0.5 with its feet at (50, 160): x -15 .. 115, y 160 .. 300.
    EXPECT_FALSE(b->OnTouchBegan({300, 150}));
    EXPECT_FALSE(b->OnTouchBegan({115.1f, 200}));
    EXPECT_FALSE(b->OnTouchBegan({50, 159.9f}));
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(b->readyArrow(), 0);

    EXPECT_TRUE(b->OnTouchBegan({115, 300}));  // a corner counts
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    EXPECT_EQ(b->gallery.arrowState[0], ShootingGallery::kArrowFlying);
    EXPECT_FALSE(b->OnTouchBegan({50, 200})) << "no arrow on the bow";
    EXPECT_TRUE(h.sounds().empty());

    h.wait(1.0);
    h.tap({50, 200});  // through the scene's touch listener
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    h.tap({200, 100});
    EXPECT_TRUE(h.sounds().empty());
}

TEST(BalloonsShoot, WhileWaitingArrowsFlyAndReloadButNothingLaunchesOrMoves) {
    GameHarness h;
    Balloons* b = OpenBalloons(h, true);  // requirement panel up
    ASSERT_NE(b, nullptr);
    h.scriptRandom({988});  // every slot would launch, every frame, if play had started
    h.sounds();
    h.tapNode(b->shootButton);
    h.wait(1.0);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    EXPECT_FALSE(b->isScheduled(&Balloons::Update));
    for (std::size_t i = 0; i < b->balloons.size(); ++i) {
        EXPECT_EQ(b->balloonState[i], Balloons::kBalloonIdle);
        EXPECT_EQ(b->balloons[i]->getPosition(), (engine::Vec2{-100, -100})) << "balloons hold still";
    }
    EXPECT_EQ(b->totalScore, 0);
    EXPECT_EQ(b->readyArrow(), 0);
    EXPECT_EQ(b->gallery.secondsLeft, 30);
}

// --- scoring ----------------------------------------------------------------------------------

TEST(BalloonsScore, EachPopWithoutAMissIsWorthOneMoreAndYellowTenTimes) {
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    const int y = Balloons::kYellowBalloon, p = Balloons::kPlainBalloon;
    const std::pair<int, int> pops[] = {{p, 1}, {p, 2}, {y, 30}, {p, 4}, {y, 50}};
    int total = 0;
    for (auto [kind, points] : pops) {
        EXPECT_EQ(PopOne(h, b, kind), points);
        total += points;
    }
    EXPECT_EQ(b->multiplier, 5);
    EXPECT_EQ(b->totalScore, total);
    EXPECT_EQ(h.label("Score: 87"), b->gallery.scoreLabel);
    EXPECT_EQ(FloatingTexts(h), (std::vector<std::string>{"+1", "+2", "+30", "+4", "+50"}));
    const auto sounds = h.sounds();
    EXPECT_EQ(Count(sounds, "pop.wav"), 5);
    EXPECT_EQ(Count(sounds, "bow.wav"), 5);

    // A miss resets the multiplier one second after the shot, silently; the points stay.
    h.tapNode(b->shootButton);
    h.tick(59);
    EXPECT_EQ(b->multiplier, 5);
    h.tick();
    EXPECT_EQ(b->multiplier, 0);
    EXPECT_EQ(b->totalScore, 87);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    EXPECT_EQ(FloatingTexts(h).size(), 5u);
    EXPECT_EQ(PopOne(h, b, y), 10) << "the first pop after a miss";
}

TEST(BalloonsScore, APopRetiresBalloonAndArrowWhereTheyMet) {
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    Launch(h, 3, Balloons::kPlainBalloon);
    engine::Sprite* balloon = b->balloons[3];
    while (balloon->getPositionY() < kBowY - b->riseSpeed * (kTicksToLaneA + 1)) h.tick();
    h.tapNode(b->shootButton);
    float before = balloon->getPositionY();
    int ticks = 0;
    while (b->gallery.arrowState[0] == ShootingGallery::kArrowFlying && ticks < 45) {
        before = balloon->getPositionY();
        h.tick();
        ++ticks;
    }
    EXPECT_GE(ticks, kTicksToLaneA - 1) << "not before the tip is within 25 points";
    EXPECT_EQ(b->gallery.arrowState[0], ShootingGallery::kArrowFree);
    EXPECT_EQ(b->balloonState[3], Balloons::kBalloonIdle);
    EXPECT_EQ(b->balloons[3]->getPosition(), (engine::Vec2{kLaneAX, -100}));
    EXPECT_EQ(b->gallery.arrowSprites[0]->getPosition(), (engine::Vec2{kLaneAX, -100}));
    EXPECT_EQ(b->gallery.arrowSprites[0]->getNumberOfRunningActions(), 0);
    EXPECT_EQ(b->totalScore, 1);

    auto* text = static_cast<engine::BitmapLabel*>(h.label("+1"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getParent(), b);
    EXPECT_EQ(text->getLocalZOrder(), 1000);
    EXPECT_NEAR(text->getPositionX(), kLaneAX, 1e-3);
    // The balloon's centre when it popped: it rises in the pop's own frame first.
    EXPECT_NEAR(text->getPositionY(), before + b->riseSpeed, 1e-3);
    EXPECT_NEAR(text->getPositionY(), kBowY, 25);
    EXPECT_FLOAT_EQ(text->getScale(), 0.05f);

    // The popped balloon stays where it is, idle; later frames leave it there.
    h.tick(10);
    EXPECT_EQ(b->balloons[3]->getPosition(), (engine::Vec2{kLaneAX, -100}));
    for (int t = 0; t < 60 && b->readyArrow() < 0; ++t) h.tick();
    // 1 s after the shot the reload takes the retired arrow back to the bow.
    EXPECT_EQ(b->readyArrow(), 0);
    EXPECT_EQ(b->gallery.arrowSprites[0]->getPosition(), (engine::Vec2{kBowX, kBowY}));
    EXPECT_EQ(b->multiplier, 1) << "a hit is not a miss";
}

// Every burst node showing one of `pattern`'s four frames.
std::vector<engine::Node*> Bursts(const engine::Node* e, const char* pattern) {
    std::vector<engine::Node*> out;
    for (int n = 1; n <= 4; ++n)
        for (engine::Node* c : ChildrenShowing(e, FormatNumber(pattern, n))) out.push_back(c);
    return out;
}

TEST(BalloonsScore, APopShowsABurstInTheBalloonsColourForAFifthOfASecond) {
    for (const auto& [kind, colour] :
         {std::pair{Balloons::kPlainBalloon, engine::Color3B{0xE6, 0x39, 0x46}},
          std::pair{Balloons::kYellowBalloon, engine::Color3B{0xFF, 0xD2, 0x3F}}}) {
        SCOPED_TRACE(kind);
        GameHarness h;
        Balloons* b = StartPlaying(h);
        ASSERT_NE(b, nullptr);
        PlaceInPath(b, 3, kind);
        h.tapNode(b->shootButton);
        h.tick(kTicksToLaneA);
        ASSERT_EQ(b->balloonState[3], Balloons::kBalloonIdle) << "popped";
        const auto bursts = Bursts(b, "pop%d.png");
        ASSERT_EQ(bursts.size(), 1u);
        EXPECT_NEAR(bursts[0]->getPositionX(), kLaneAX, 1e-3);
        EXPECT_NEAR(bursts[0]->getPositionY(), kBowY + 2, 1e-3) << "where the balloon was";
        EXPECT_EQ(bursts[0]->getLocalZOrder(), ShootingGallery::kBurstZ);
        const engine::Color3B c = bursts[0]->getColor();
        EXPECT_TRUE(c.r == colour.r && c.g == colour.g && c.b == colour.b);
        h.tick(6);
        EXPECT_EQ(Bursts(b, "pop%d.png").size(), 1u) << "still playing its frames";
        h.tick(7);
        EXPECT_TRUE(Bursts(b, "pop%d.png").empty()) << "gone after its four frames";
        EXPECT_EQ(b->balloons[3]->getPosition(), (engine::Vec2{kLaneAX, -100}))
            << "the balloon is as the rules left it";
    }
}

TEST(BalloonsScore, OneArrowPopsSeveralBalloonsInAFrameEachRaisingTheMultiplier) {
    // Launches never put two balloons in one place (a launch onto another is called off), so the
    // two are put in place by hand.
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(PopOne(h, b, Balloons::kPlainBalloon), 1);
    ASSERT_EQ(PopOne(h, b, Balloons::kPlainBalloon), 2);
    h.sounds();
    const int labelsBefore = static_cast<int>(FloatingTexts(h).size());
    PlaceInPath(b, 1, Balloons::kPlainBalloon);
    PlaceInPath(b, 4, Balloons::kYellowBalloon);
    h.tapNode(b->shootButton);
    h.tick(kTicksToLaneA);
    EXPECT_EQ(b->multiplier, 4);
    EXPECT_EQ(b->totalScore, 3 + 3 + 40);
    const auto texts = FloatingTexts(h);
    EXPECT_EQ(std::vector<std::string>(texts.begin() + labelsBefore, texts.end()),
              (std::vector<std::string>{"+3", "+40"}));
    EXPECT_EQ(Count(h.sounds(), "pop.wav"), 2);
    EXPECT_EQ(b->balloonState[1], Balloons::kBalloonIdle);
    EXPECT_EQ(b->balloonState[4], Balloons::kBalloonIdle);
}

// --- the clock and the end of the run ---------------------------------------------------------

TEST(BalloonsClock, CountsDownEverySecondAndEndsTheRunAtZero) {
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(h.label("Time: 30"), b->gallery.timeLabel);
    h.tick(59);
    EXPECT_EQ(b->gallery.secondsLeft, 30);
    h.tick();
    EXPECT_EQ(b->gallery.secondsLeft, 29);
    EXPECT_EQ(b->gallery.timeLabel->getString(), "Time: 29");

    EXPECT_EQ(PopOne(h, b, Balloons::kYellowBalloon), 10);
    EXPECT_EQ(PopOne(h, b, Balloons::kPlainBalloon), 2);
    h.sounds();
    // A balloon in lane A that will stand in the arrow's path when the clock runs out: the clock
    // has one second left 60 ticks before the end (the rise speed no longer steps by then).
    while (b->gallery.secondsLeft > 3) h.tick();
    const int rise = static_cast<int>((kBowY + 100) / b->riseSpeed);
    h.tick(180 - rise);
    Launch(h, 0, Balloons::kYellowBalloon);
    Launch(h, 5, Balloons::kPlainBalloon, false);
    while (b->gallery.secondsLeft > 1) h.tick();
    EXPECT_TRUE(b->playing);
    h.tick(59);
    EXPECT_TRUE(h.sounds().empty());
    h.tick();
    EXPECT_EQ(b->gallery.timeLabel->getString(), "Time: 0");
    EXPECT_FALSE(b->gallery.clockRunning);
    EXPECT_FALSE(b->playing);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"clapping.wav"});
    EXPECT_NE(h.label("Final Score 12"), nullptr);
    EXPECT_EQ(h.store().getInt("balloonhighScore1"), 12);
    for (bool scheduled : {b->isScheduled(&Balloons::Update), b->isScheduled(&ShootingGallery::DecreaseTime),
                           b->isScheduled(&EventScene::GameOver)})
        EXPECT_FALSE(scheduled);

    // Over: the balloons freeze; arrows still fly but pop nothing.
    const engine::Vec2 frozen = b->balloons[5]->getPosition();
    EXPECT_NEAR(b->balloons[0]->getPositionY(), kBowY, 10) << "in the arrow's path";
    h.tapNode(b->shootButton);
    h.tick(40);
    EXPECT_EQ(b->balloons[5]->getPosition(), frozen);
    EXPECT_EQ(b->balloonState[0], Balloons::kBalloonLaneA);
    EXPECT_EQ(b->totalScore, 12);
    EXPECT_EQ(b->gallery.secondsLeft, 0);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
}

TEST(BalloonsClock, CrowdSoundByFinalScore) {
    // A plain pop is worth its place in a row without a miss, a yellow one ten times that.
    const int p = Balloons::kPlainBalloon, y = Balloons::kYellowBalloon, miss = 0;
    struct Case {
        int score;
        std::vector<int> play;  // pops by kind, and misses
        const char* sound;
    };
    const Case cases[] = {{31, {y, p, p, p, p, p, miss, p}, "smallcrowd.wav"},
                          {30, {y, p, p, p, p, p}, "clapping.wav"},
                          {10, {y}, "clapping.wav"},
                          {9, {p, p, p, miss, p, p}, nullptr},
                          {0, {}, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        GameHarness h;
        Balloons* b = StartPlaying(h);
        ASSERT_NE(b, nullptr);
        for (int step : c.play) {
            if (step == miss) {
                Miss(h, b);
            } else {
                PopOne(h, b, step);
            }
        }
        ASSERT_EQ(b->totalScore, c.score);
        h.sounds();
        RunOutTheClock(h, b);
        ASSERT_EQ(b->gallery.secondsLeft, 0);
        EXPECT_EQ(h.sounds(), c.sound ? std::vector<std::string>{c.sound} : std::vector<std::string>{});
        EXPECT_NE(h.label("Final Score " + std::to_string(c.score)), nullptr);
    }
}

// --- whole runs -------------------------------------------------------------------------------

TEST(BalloonsRun, ChampionshipSixtyPointsWinGoldAndContinueToHurdles) {
    GameHarness h;
    Balloons* b = StartPlaying(h, true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->gallery.timeLabel->getString(), "Time: 30");
    for (int points : {10, 20, 30}) EXPECT_EQ(PopOne(h, b, Balloons::kYellowBalloon), points);
    RunOutTheClock(h, b);
    EXPECT_EQ(b->gallery.secondsLeft, 0);
    EXPECT_NE(h.label("Final Score 60"), nullptr);
    EXPECT_EQ(Count(h.sounds(), "smallcrowd.wav"), 1);
    EXPECT_EQ(h.store().getInt("balloonhighScore1"), 60);

    h.wait(1.5);
    EXPECT_NE(h.label("GOLD MEDAL!"), nullptr);
    EXPECT_EQ(h.store().getInt("balloon"), 3);
    EXPECT_EQ(h.store().getInt("balloonlast"), 3);
    ASSERT_NE(b->getChildByTag(-100), nullptr);
    EXPECT_EQ(h.buttonWithImage("buttryagain.png"), nullptr);
    ASSERT_NE(h.buttonWithImage("butcont.png"), nullptr);
    h.tapNode(h.buttonWithImage("butcont.png"));
    EXPECT_EQ(h.screenName(), "RunandShoot");
}

TEST(BalloonsRun, PracticeTryAgainResetsTheRunButBalloonsCarryOn) {
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(PopOne(h, b, Balloons::kPlainBalloon), 1);
    while (b->gallery.secondsLeft > 2) h.tick();
    EXPECT_GT(b->riseSpeed, 2.0f);
    Launch(h, 2, Balloons::kPlainBalloon, false);
    RunOutTheClock(h, b);
    ASSERT_EQ(b->gallery.secondsLeft, 0);
    const engine::Vec2 frozen = b->balloons[2]->getPosition();
    EXPECT_GT(frozen.y, 0);
    // A shot just before the menu shows: its reload is still pending when try again is pressed.
    h.wait(1.0);
    h.tapNode(b->shootButton);
    h.wait(0.5);
    EXPECT_EQ(h.buttonWithImage("butcont.png"), nullptr);
    engine::Button* again = h.buttonWithImage("buttryagain.png");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(h.store().getInt("balloonhighScore1"), 1);
    EXPECT_FALSE(h.store().has("balloon"));
    h.sounds();

    h.tapNode(again);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"clicked.wav"});
    EXPECT_TRUE(b->playing) << "no sign after the first start";
    EXPECT_EQ(b->totalScore, 0);
    EXPECT_EQ(b->multiplier, 0);
    EXPECT_EQ(b->speedFrameCounter, 0);
    EXPECT_FLOAT_EQ(b->riseSpeed, 2.0f);
    EXPECT_EQ(b->gallery.timeLabel->getString(), "Time: 30");
    EXPECT_EQ(b->gallery.scoreLabel->getString(), "Score: 0");
    EXPECT_EQ(b->balloons[2]->getPosition(), frozen);
    EXPECT_EQ(b->balloonState[2], Balloons::kBalloonLaneB);
    EXPECT_EQ(b->balloons[0]->getPosition(), (engine::Vec2{kLaneAX, -100})) << "the popped one rests";

    // Arrow 0 is back on the bow and stays there, and the old shot's reload does not put a second
    // arrow beside it.
    EXPECT_EQ(b->readyArrow(), 0);
    h.tick();
    EXPECT_FLOAT_EQ(b->balloons[2]->getPositionY(), frozen.y + 2.0f);
    h.wait(1.0);
    EXPECT_EQ(b->gallery.arrowSprites[0]->getPosition(), (engine::Vec2{kBowX, kBowY}));
    EXPECT_EQ(b->readyArrow(), 0);
    int onBow = 0;
    for (int state : b->gallery.arrowState) onBow += state == ShootingGallery::kArrowOnBow;
    EXPECT_EQ(onBow, 1);
    EXPECT_EQ(b->gallery.secondsLeft, 29);
}

}  // namespace
