// Balloon shoot: the layout, launching and rising balloons, the shot and its reload, the
// multiplier and the scoring, the clock, the end of the run and try again. Random numbers are
// scripted; unless a test launches balloons itself, every draw is 0 (no launch), and balloons are
// put in place by hand so that a shot meets them.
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

// Fires with the shoot button and waits for the reload (one second).
void ShootAndReload(GameHarness& h, Balloons* b) {
    h.tapNode(b->shootButton);
    h.wait(1.0);
}

// One balloon of `kind` popped by one shot; returns the points it scored.
int PopOne(GameHarness& h, Balloons* b, int kind) {
    const int before = b->totalScore;
    PlaceInPath(b, 0, kind);
    ShootAndReload(h, b);
    EXPECT_EQ(b->balloonState[0], Balloons::kBalloonIdle) << "popped";
    return b->totalScore - before;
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
    PlaceBalloon(b, 0, Balloons::kPlainBalloon, 100);  // rising: its draw of 999 is wasted
    std::vector<int> draws = {999};
    for (int i = 1; i < Balloons::kBalloonCount - 1; ++i) draws.push_back(0);
    draws.push_back(999);  // slot 6 launches
    draws.push_back(50);   // plain
    draws.push_back(50);   // lane B
    draws.push_back(0);
    h.scriptRandom(draws);
    h.tick();
    EXPECT_FLOAT_EQ(b->balloons[0]->getPositionY(), 102);
    EXPECT_EQ(b->balloonState[6], Balloons::kBalloonLaneB);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(b->balloonState[static_cast<std::size_t>(i)], Balloons::kBalloonIdle);
}

TEST(BalloonsLaunch, OverlappingAnyOtherBalloonCancelsTheLaunch) {
    struct Case {
        const char* what;
        float otherX, otherY;
        int otherState;
        bool launches;
    };
    const Case cases[] = {
        // A popped balloon rests idle at y = -100 in its lane: exactly the launch height.
        {"popped balloon in the same lane", kLaneAX, -100, Balloons::kBalloonIdle, false},
        {"popped balloon in the other lane", kLaneBX, -100, Balloons::kBalloonIdle, true},
        {"rising balloon just above", kLaneAX, -100 + 60, Balloons::kBalloonLaneA, false},
        {"rising balloon clear above", kLaneAX, -100 + 61, Balloons::kBalloonLaneA, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameHarness h;
        Balloons* b = StartPlaying(h);
        ASSERT_NE(b, nullptr);
        engine::Sprite* other = b->balloons[4];
        other->setImageFile("balloon.png");
        other->setTag(Balloons::kPlainBalloon);
        other->setPosition(c.otherX, c.otherY);
        b->balloonState[4] = c.otherState;
        // Hold the rising one still so that its box is the one set here, before and after.
        b->riseSpeed = 0;
        h.scriptRandom({988, 50, 51, 0});  // slot 0: plain, lane A
        h.tick();
        if (c.launches) {
            EXPECT_EQ(b->balloonState[0], Balloons::kBalloonLaneA);
            EXPECT_EQ(b->balloons[0]->getPosition(), (engine::Vec2{kLaneAX, -100}));
        } else {
            EXPECT_EQ(b->balloonState[0], Balloons::kBalloonIdle);
            EXPECT_EQ(b->balloons[0]->getPosition(), (engine::Vec2{-500, -500}));
        }
        EXPECT_EQ(other->getPosition(), (engine::Vec2{c.otherX, c.otherY}));
    }
}

TEST(BalloonsRise, EscapingCostsNothingAndTheSpeedStepsEvery301Frames) {
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    b->multiplier = 3;
    b->totalScore = 7;
    PlaceBalloon(b, 2, Balloons::kYellowBalloon, 396, false);
    h.tick();
    EXPECT_FLOAT_EQ(b->balloons[2]->getPositionY(), 398);
    h.tick();  // 400 is not above 800 s
    EXPECT_EQ(b->balloonState[2], Balloons::kBalloonLaneB);
    h.tick();
    EXPECT_EQ(b->balloonState[2], Balloons::kBalloonIdle);
    EXPECT_EQ(b->balloons[2]->getPosition(), (engine::Vec2{-500, -500}));
    EXPECT_EQ(b->multiplier, 3);
    EXPECT_EQ(b->totalScore, 7);
    EXPECT_TRUE(h.sounds().empty());

    // Three frames have run; the first step comes on the 301st.
    h.tick(297);
    EXPECT_FLOAT_EQ(b->riseSpeed, 2.0f);
    EXPECT_EQ(b->speedFrameCounter, 300);
    h.tick();
    EXPECT_FLOAT_EQ(b->riseSpeed, 2.125f);
    EXPECT_EQ(b->speedFrameCounter, 0);
    h.tick(300);
    EXPECT_FLOAT_EQ(b->riseSpeed, 2.125f);
    h.tick();
    EXPECT_FLOAT_EQ(b->riseSpeed, 2.25f);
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
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    // Slots 0 and 1 busy (on the bow and flying short of 950 s), slot 3 free but far out: the scan
    // stops at slot 2 and never looks at slot 3.
    b->archer->setTag(-1);
    b->gallery.arrowState[1] = ShootingGallery::kArrowFlying;
    b->gallery.arrowSprites[1]->setPosition(400, kBowY);
    b->gallery.arrowSprites[3]->setPosition(600, kBowY);
    b->multiplier = 4;
    b->AllocateArrow(7);
    EXPECT_EQ(b->readyArrow(), 2);
    EXPECT_EQ(b->gallery.arrowState[2], ShootingGallery::kArrowOnBow);
    EXPECT_EQ(b->gallery.arrowSprites[2]->getPosition(), (engine::Vec2{kBowX, kBowY}));
    EXPECT_EQ(b->gallery.arrowState[0], ShootingGallery::kArrowOnBow);
    EXPECT_EQ(b->gallery.arrowState[1], ShootingGallery::kArrowFlying);
    EXPECT_EQ(b->multiplier, 4) << "no arrow past 950 s was examined";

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

TEST(BalloonsShoot, WhileWaitingArrowsFlyAndReloadButPopNothing) {
    GameHarness h;
    h.scriptRandom({0});
    Balloons* b = OpenBalloons(h, true);  // requirement panel up
    ASSERT_NE(b, nullptr);
    PlaceBalloon(b, 0, Balloons::kPlainBalloon, kBowY);
    h.sounds();
    h.tapNode(b->shootButton);
    h.wait(1.0);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    EXPECT_EQ(b->balloonState[0], Balloons::kBalloonLaneA);
    EXPECT_EQ(b->balloons[0]->getPosition(), (engine::Vec2{kLaneAX, kBowY})) << "balloons hold still";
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
    PlaceInPath(b, 3, Balloons::kPlainBalloon);
    h.tapNode(b->shootButton);
    h.tick(kTicksToLaneA - 1);
    EXPECT_EQ(b->gallery.arrowState[0], ShootingGallery::kArrowFlying) << "not yet within 25 points";
    h.tick();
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
    // The balloon's centre when it popped: it rises in the shot's own frame too, so 30 times.
    EXPECT_NEAR(text->getPositionY(), kBowY + 2, 1e-3);
    EXPECT_FLOAT_EQ(text->getScale(), 0.05f);

    // The popped balloon stays where it is, idle; later frames leave it there.
    h.tick(10);
    EXPECT_EQ(b->balloons[3]->getPosition(), (engine::Vec2{kLaneAX, -100}));
    h.tick(21);  // 1 s after the shot the reload takes the retired arrow back to the bow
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
    GameHarness h;
    Balloons* b = StartPlaying(h);
    ASSERT_NE(b, nullptr);
    b->multiplier = 2;
    b->totalScore = 5;
    PlaceInPath(b, 1, Balloons::kPlainBalloon);
    PlaceInPath(b, 4, Balloons::kYellowBalloon);
    h.tapNode(b->shootButton);
    h.tick(kTicksToLaneA);
    EXPECT_EQ(b->multiplier, 4);
    EXPECT_EQ(b->totalScore, 5 + 3 + 40);
    EXPECT_EQ(FloatingTexts(h), (std::vector<std::string>{"+3", "+40"}));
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

    h.wait(28.0);
    ASSERT_EQ(b->gallery.secondsLeft, 1);
    EXPECT_TRUE(b->playing);
    b->totalScore = 12;
    PlaceBalloon(b, 5, Balloons::kPlainBalloon, 50, false);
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
    PlaceBalloon(b, 0, Balloons::kYellowBalloon, kBowY);
    h.tapNode(b->shootButton);
    h.tick(40);
    EXPECT_EQ(b->balloons[5]->getPosition(), frozen);
    EXPECT_EQ(b->balloonState[0], Balloons::kBalloonLaneA);
    EXPECT_EQ(b->totalScore, 12);
    EXPECT_EQ(b->gallery.secondsLeft, 0);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
}

TEST(BalloonsClock, CrowdSoundByFinalScore) {
    const std::pair<int, const char*> cases[] = {
        {31, "smallcrowd.wav"}, {30, "clapping.wav"}, {10, "clapping.wav"}, {9, nullptr}, {0, nullptr}};
    for (auto [score, sound] : cases) {
        SCOPED_TRACE(score);
        GameHarness h;
        Balloons* b = StartPlaying(h);
        ASSERT_NE(b, nullptr);
        b->gallery.secondsLeft = 1;
        b->totalScore = score;
        h.wait(1.0);
        ASSERT_EQ(b->gallery.secondsLeft, 0);
        EXPECT_EQ(h.sounds(), sound ? std::vector<std::string>{sound} : std::vector<std::string>{});
        EXPECT_NE(h.label("Final Score " + std::to_string(score)), nullptr);
    }
}

// --- whole runs -------------------------------------------------------------------------------

TEST(BalloonsRun, ChampionshipSixtyPointsWinGoldAndContinueToHurdles) {
    GameHarness h;
    Balloons* b = StartPlaying(h, true);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->gallery.timeLabel->getString(), "Time: 30");
    for (int points : {10, 20, 30}) EXPECT_EQ(PopOne(h, b, Balloons::kYellowBalloon), points);
    h.wait(27.0);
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
    h.wait(27.0);
    ASSERT_EQ(b->gallery.secondsLeft, 2);
    EXPECT_GT(b->riseSpeed, 2.0f);
    PlaceBalloon(b, 2, Balloons::kPlainBalloon, -80, false);
    h.wait(2.0);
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
