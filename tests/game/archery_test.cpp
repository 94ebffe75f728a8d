// Normal archery: the sight's motion, the shot and its refusals, the flight and the scoring, the
// rounds, the end of the run and try again. Shots are taken by reading the sight's height tick
// by tick and pressing shoot when it is where the test wants it.
#include "events/Archery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/label.h"
#include "framework_helpers.h"

namespace {

// Sight heights (window coordinates, 480 x 320, s = 0.5) at which a shot lands with its tip in
// the 10 ring: the arrow stops at the sight's height and points slightly upwards.
constexpr float kTenLow = 150.0f, kTenHigh = 162.0f;

Archery* OpenArchery(GameHarness& h, bool championship) {
    return dynamic_cast<Archery*>(OpenEvent(h, &Archery::createScene, championship));
}

// Opens the event and waits until round 1 is in play (sign in practice, continue in a championship).
Archery* StartPlaying(GameHarness& h, bool championship) {
    return OpenAndStartPlay<Archery>(h, &Archery::createScene, championship);
}

// Ticks until the sight's height is within [low, high] (at most 10 s), then presses shoot.
// Returns false if the sight never got there.
bool ShootWhenSightIn(GameHarness& h, Archery* a, float low, float high) {
    for (int i = 0; i < 600; ++i) {
        const float y = a->sight->getPositionY();
        if (y >= low && y <= high) {
            h.tapNode(a->shootButton);
            return true;
        }
        h.tick();
    }
    return false;
}

// Waits until the flying arrow's landing has been processed (at most 3 s).
void WaitForLanding(GameHarness& h, Archery* a) {
    for (int i = 0; i < 180 && a->arrowInFlight; ++i) h.tick();
}

// One shot at the sight height range; returns the points it scored.
int ShotInRange(GameHarness& h, Archery* a, float low, float high) {
    const int before = a->roundScore;
    const int round = a->roundNumber;
    EXPECT_TRUE(ShootWhenSightIn(h, a, low, high));
    EXPECT_TRUE(a->arrowInFlight);
    WaitForLanding(h, a);
    EXPECT_FALSE(a->arrowInFlight);
    // A round's last landing completes the round but does not reset roundScore until the next.
    EXPECT_EQ(a->roundNumber, round);
    return a->roundScore - before;
}
int ShotAtTen(GameHarness& h, Archery* a) {
    return ShotInRange(h, a, kTenLow, kTenHigh);
}
// Off the target below it (the sight's lowest stretch).
int ShotLow(GameHarness& h, Archery* a) {
    return ShotInRange(h, a, 0.0f, 100.0f);
}

std::vector<std::string> RoundLabels(const Archery* a) {
    return {a->round1Label->getString(), a->round2Label->getString(), a->round3Label->getString()};
}

// The first bitmap-font label showing `text` (the scoreboard's vector-font labels show digits too).
engine::Node* Popup(const GameHarness& h, const std::string& text) {
    return h.first([&](engine::Node* n) {
        auto* b = dynamic_cast<engine::BitmapLabel*>(n);
        return b && b->getString() == text;
    });
}

int Count(const std::vector<std::string>& v, const std::string& x) {
    return static_cast<int>(std::count(v.begin(), v.end(), x));
}

// --- a whole run ------------------------------------------------------------------------------

TEST(ArcheryRun, NineTensGiveNinetyGoldCrowdAndContinueToTheBalloonShoot) {
    GameHarness h;
    h.scriptRandom({0});
    Archery* a = StartPlaying(h, true);
    ASSERT_NE(a, nullptr);
    std::vector<std::string> sounds;
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(a->roundNumber, round);
        for (int shot = 0; shot < 3; ++shot) EXPECT_EQ(ShotAtTen(h, a), 10) << "round " << round;
        EXPECT_NE(h.label("Round Score 30"), nullptr);
        for (auto& s : h.sounds()) sounds.push_back(s);
        if (round < 3) h.wait(2.5);
    }
    EXPECT_EQ(a->totalScore, 90);
    EXPECT_EQ(Count(sounds, "bow.wav"), 9);
    EXPECT_EQ(Count(sounds, "arrowfire.wav"), 9);
    EXPECT_EQ(Count(sounds, "clapping.wav"), 3);
    EXPECT_EQ(RoundLabels(a), (std::vector<std::string>{"30", "30", "30"}));

    h.wait(1.5);  // GameOver
    EXPECT_EQ(h.sounds(), (std::vector<std::string>{"smallcrowd.wav"}));
    EXPECT_NE(h.label("Final Score 90"), nullptr);
    EXPECT_EQ(h.store().getInt("archeryhighScore1"), 90);

    h.wait(1.5);  // end-of-event sequence
    EXPECT_NE(h.label("GOLD MEDAL!"), nullptr);
    EXPECT_EQ(h.store().getInt("archery"), 3);
    EXPECT_EQ(h.store().getInt("archerylast"), 3);
    ASSERT_NE(a->getChildByTag(1), nullptr);
    ASSERT_NE(h.buttonWithImage("butcont.png"), nullptr);
    EXPECT_EQ(h.buttonWithImage("buttryagain.png"), nullptr);

    h.tapNode(h.buttonWithImage("butcont.png"));
    EXPECT_EQ(h.screenName(), "Balloons");
}

// Round scores 30, 20 and 10: the scoreboard shows each round in its own label once the round
// ends; only rounds of 17 or more clap; 60 in all earns silver but no crowd sound.
TEST(ArcheryRun, RoundLabelsClapsAndCrowdFollowTheRoundScores) {
    GameHarness h;
    h.scriptRandom({0});
    Archery* a = OpenArchery(h, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(RoundLabels(a), (std::vector<std::string>{"0.0", "0.0", "3"}));
    h.tapNode(a->continueMenu->getChildren()[0]);
    EXPECT_EQ(RoundLabels(a), (std::vector<std::string>{"0", "0", "0"}));
    EXPECT_NE(h.label("Round 1"), nullptr);
    h.sounds();

    const int tens[3] = {3, 2, 1};
    const std::vector<std::string> expected[3] = {{"30", "0", "0"}, {"30", "20", "0"}, {"30", "20", "10"}};
    for (int round = 0; round < 3; ++round) {
        for (int shot = 0; shot < 3; ++shot) {
            EXPECT_EQ(RoundLabels(a)[static_cast<std::size_t>(round)], "0")
                << "label shows 0 until the round ends";
            if (shot < tens[round]) {
                EXPECT_EQ(ShotAtTen(h, a), 10);
            } else {
                EXPECT_EQ(ShotLow(h, a), 0);
            }
        }
        EXPECT_EQ(RoundLabels(a), expected[round]);
        EXPECT_EQ(Count(h.sounds(), "clapping.wav"), tens[round] >= 2 ? 1 : 0) << "round " << round + 1;
        if (round < 2) {
            h.wait(2.5);
            EXPECT_NE(h.label("Round " + std::to_string(round + 2)), nullptr);
        }
    }
    h.wait(1.5);
    EXPECT_EQ(a->totalScore, 60);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{}) << "60 points: no crowd";
    h.wait(1.5);
    EXPECT_NE(h.label("SILVER MEDAL!"), nullptr);
}

// --- the shot ---------------------------------------------------------------------------------

TEST(ArcheryShot, RefusesPressesInFlightAfterTheThirdShotAndBeforeTheFirstRound) {
    GameHarness h;
    h.scriptRandom({0});
    Archery* a = OpenArchery(h, false);
    ASSERT_NE(a, nullptr);

    // During the instruction sign no round is in play: the press is ignored.
    h.tapNode(a->shootButton);
    EXPECT_FALSE(a->arrowInFlight);
    EXPECT_TRUE(h.sounds().empty());
    h.wait(2.0);
    ASSERT_EQ(a->roundNumber, 1);
    h.sounds();

    ASSERT_TRUE(ShootWhenSightIn(h, a, kTenLow, kTenHigh));
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    h.tick(20);
    const engine::Vec2 midFlight = a->readyArrow->getPosition();
    const float rotation = a->readyArrow->getRotation();
    h.tapNode(a->shootButton);  // arrow in the air
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(a->shotsThisRound, 1);
    EXPECT_GT(a->readyArrow->getPositionX(), midFlight.x) << "the flight goes on undisturbed";
    EXPECT_EQ(a->readyArrow->getRotation(), rotation);
    WaitForLanding(h, a);

    EXPECT_EQ(ShotAtTen(h, a), 10);
    EXPECT_EQ(ShotAtTen(h, a), 10);
    ASSERT_EQ(a->shotsThisRound, 3);
    h.sounds();

    const engine::Vec2 rest = a->readyArrow->getPosition();
    h.tapNode(a->shootButton);  // a fourth press
    EXPECT_EQ(a->shotsThisRound, 4) << "refused presses after the third are still counted";
    EXPECT_FALSE(a->arrowInFlight);
    h.tick(30);
    EXPECT_EQ(a->readyArrow->getPosition(), rest);
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(a->roundScore, 30);
}

TEST(ArcheryShot, LandsScatteredAtTheSightSticksAndReturnsToTheBow) {
    GameHarness h;
    h.scriptRandom({39});  // 39 mod 20 = 19: 19 s to the right
    Archery* a = StartPlaying(h, false);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(ShootWhenSightIn(h, a, kTenLow, kTenHigh));
    // The rotation is set at the shot, toward the sight as it was then.
    const float rotation = a->readyArrow->getRotation();
    EXPECT_LT(rotation, 360.0f);
    EXPECT_GT(rotation, 350.0f);
    EXPECT_EQ(a->archer->getImageName(), "archer4.png") << "the shot animation plays";
    h.tick(15);
    EXPECT_EQ(a->archer->getImageName(), "archer7.png") << "played once, it stops on its last frame";

    WaitForLanding(h, a);
    const float xs = 240 + 168.5f;
    engine::Sprite* stuck = a->stuckArrows[0];
    EXPECT_FLOAT_EQ(stuck->getPositionX(), xs + 0.5f * 19 - 45);
    EXPECT_GE(stuck->getPositionY(), kTenLow);
    EXPECT_LE(stuck->getPositionY(), kTenHigh);
    EXPECT_FLOAT_EQ(stuck->getRotation(), rotation);
    // The rotation points the arrow at where the sight was.
    const float expected =
        static_cast<float>(static_cast<double>(atanf((stuck->getPositionY() - 130) / (xs - 45))) * -57.29) +
        360;
    EXPECT_FLOAT_EQ(rotation, expected);

    engine::Node* points = Popup(h, "10");
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->getPosition(), stuck->getPosition());
    EXPECT_FLOAT_EQ(points->getScale(), 0.05f);
    EXPECT_EQ(points->getLocalZOrder(), 1000);

    EXPECT_EQ(a->readyArrow->getPosition(), (engine::Vec2{45, 130}));
    EXPECT_EQ(a->readyArrow->getRotation(), 0.0f);
    EXPECT_EQ(a->archer->getImageName(), "archer1.png");
    EXPECT_FALSE(Archery::ArrowHit());
    EXPECT_EQ(a->stuckArrows[1]->getPosition(), (engine::Vec2{-100, -100}));
}

struct WindowCase {
    engine::Size window;
    int d;  // layoutOffsetY
};

TEST(ArcheryShot, OffTargetShotsScoreNothingOnEveryWindow) {
    const WindowCase cases[] = {{{480, 320}, 0}, {{568, 320}, 0}, {{512, 384}, 50}};
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.window.width)) + "x" +
                     std::to_string(static_cast<int>(c.window.height)));
        GameHarness h(c.window);
        Archery* a = StartPlaying(h, false);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->layoutOffsetY, c.d);
        const float s = 0.5f, e = static_cast<float>(c.d / 2);
        const float xs = c.window.width / 2 + 337 * s;
        // Just below and just above the target's band, as the sight passes.
        const std::pair<float, float> bands[] = {{0, 221 * s + e - 0.01f}, {425 * s + e + 0.01f, 1000}};
        for (auto [low, high] : bands) {
            ASSERT_TRUE(ShootWhenSightIn(h, a, low, high));
            h.sounds();
            WaitForLanding(h, a);
            const engine::Vec2 landed =
                a->stuckArrows[static_cast<std::size_t>(a->shotsThisRound - 1)]->getPosition();
            EXPECT_FLOAT_EQ(landed.x, static_cast<float>(1.5 * xs));
            EXPECT_GE(landed.x, 960 * s);
            EXPECT_EQ(a->roundScore, 0);
            EXPECT_TRUE(h.sounds().empty()) << "no hit sound";
            EXPECT_NE(Popup(h, "0"), nullptr);
        }
    }
}

// --- scoring ----------------------------------------------------------------------------------

TEST(ArcheryScore, RingsByTipHeight) {
    // u = tip / s - d; the same table holds on a 384-high window, where d = 50.
    const std::pair<float, int> rows[] = {
        {344.0f, 10}, {344.5f, 8}, {221.0f, 2}, {220.9f, 0}, {292.0f, 10}, {291.5f, 8}, {273.0f, 8},
        {272.5f, 6},  {251.0f, 6}, {250.5f, 4}, {234.0f, 4}, {233.5f, 2},  {370.0f, 8}, {370.5f, 6},
        {395.0f, 6},  {395.5f, 4}, {410.0f, 4}, {410.5f, 2}, {425.0f, 2},  {425.5f, 0}, {-10.0f, 0}};
    for (const WindowCase& c : {WindowCase{{480, 320}, 0}, WindowCase{{512, 384}, 50}}) {
        GameHarness h(c.window);
        Archery* a = OpenArchery(h, false);
        ASSERT_NE(a, nullptr);
        for (auto [u, points] : rows) {
            const float tip = (u + static_cast<float>(c.d)) * 0.5f;
            EXPECT_EQ(a->CalculateScore(tip), points) << "u " << u << " d " << c.d;
        }
    }
}

// --- try again --------------------------------------------------------------------------------

TEST(ArcheryTryAgain, PracticeShowsTheSignAgainAndRestartsAtRoundOneSpeed) {
    GameHarness h;
    h.scriptRandom({0});
    Archery* a = StartPlaying(h, false);
    ASSERT_NE(a, nullptr);
    for (int round = 1; round <= 3; ++round) {
        for (int shot = 0; shot < 3; ++shot) ShotLow(h, a);
        if (round < 3) h.wait(2.5);
    }
    h.wait(3.0);
    EXPECT_EQ(h.buttonWithImage("butcont.png"), nullptr);
    engine::Button* again = h.buttonWithImage("buttryagain.png");
    ASSERT_NE(again, nullptr);
    const std::size_t signsBefore = ChildrenShowing(a, "backsign.png").size();
    h.tapNode(again);

    EXPECT_EQ(ChildrenShowing(a, "backsign.png").size(), signsBefore + 1);
    EXPECT_EQ(a->roundNumber, 0);
    EXPECT_EQ(a->totalScore, 0);
    EXPECT_EQ(a->shotsThisRound, 0);
    h.wait(2.0);
    ASSERT_EQ(a->roundNumber, 1);
    // Round 1 speed: the sight reaches the low point 1 s later and the high point 1 s after that.
    h.tick(60);
    EXPECT_NEAR(a->sight->getPositionY(), 60.0f, 0.01f);
    h.tick(30);
    EXPECT_NEAR(a->sight->getPositionY(), 140.0f, 0.01f);
    h.tick(30);
    EXPECT_NEAR(a->sight->getPositionY(), 220.0f, 0.01f);
}

// --- layout -----------------------------------------------------------------------------------

TEST(ArcheryLayout, NodesOnBothWindowHeights) {
    for (const WindowCase& c : {WindowCase{{480, 320}, 0}, WindowCase{{512, 384}, 50}}) {
        GameHarness h(c.window);
        Archery* a = OpenArchery(h, false);
        ASSERT_NE(a, nullptr);
        const float w = c.window.width, hh = c.window.height, d = static_cast<float>(c.d);
        struct Row {
            const engine::Node* node;
            engine::Vec2 at;
            int z;
            float scale;
        };
        const Row rows[] = {
            {a->archer, {50, 50 + d}, 10, 0.5f},
            {a->readyArrow, {45, 130 + d}, 101, 0.5f},
            {a->stuckArrows[2], {-100, -100}, 101, 0.5f},
            {a->sight, {w / 2 + 168.5f, 60 + d}, 102, 1.0f},
            {a->shootButton->getParent(), {w - 50, 35}, 1000, 0.5f},
            {a->round1Label, {w / 2 - 100, hh - 20}, 10000, 1.0f},
            {a->round2Label, {w / 2 + 5, hh - 20}, 1000, 1.0f},
            {a->round3Label, {w / 2 + 100, hh - 20}, 1000, 1.0f},
        };
        for (const Row& r : rows) {
            ASSERT_NE(r.node, nullptr);
            SCOPED_TRACE(r.node->typeName() + " " + r.node->getImageName() + " d " + std::to_string(c.d));
            EXPECT_EQ(r.node->getPosition(), r.at);
            EXPECT_EQ(r.node->getLocalZOrder(), r.z);
            EXPECT_FLOAT_EQ(r.node->getScale(), r.scale);
        }
        EXPECT_EQ(a->archer->getTag(), 0);
        EXPECT_EQ(ChildrenShowing(a, "gamebackipad.png").size(), c.d == 50 ? 1u : 0u);
        if (c.d == 50) {
            EXPECT_EQ(ChildrenShowing(a, "gamebackipad.png")[0]->getLocalZOrder(), -1);
        }
        const auto back = ChildrenShowing(a, "gamebackarch2.png");
        ASSERT_EQ(back.size(), 1u);
        // On a 384-high window the face stands 7 points low, where the scoring counts its rings.
        EXPECT_EQ(back[0]->getPosition(), (engine::Vec2{w / 2, hh / 2 - (c.d == 50 ? 7.0f : 0.0f)}));
    }
}

}  // namespace
