// Apple shoot: the man's walks, the sight, the shot and its refusals, the hit test and the streak,
// the speech bubble, the end of the run and try again. Shots are taken by reading the sight's
// height tick by tick and pressing shoot when it is where the test wants it: on a 480 x 320
// window the tip reaches the apple for sight heights of about 165 to 195, the man for about 80 to
// 160, and nothing above 200.
#include "events/Apple.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/label.h"
#include "engine/core/random.h"
#include "framework_helpers.h"

namespace {

enum class Aim { AtApple, AtMan, Over };

// Random numbers in the order the event draws them: a spot for each walk, then an aim offset for
// each shot. Spots alternate between r = 0 (x 200) and r = 100 (x 250), exactly 50 points apart,
// so every walk after the first takes 1 s; offsets are 0.
void AlternateSpots() {
    engine::setRandomSource([i = 0]() mutable {
        static const int kCycle[] = {0, 0, 100, 0};
        return kCycle[i++ % 4];
    });
}

Apple* OpenApple(GameHarness& h, bool championship) {
    return dynamic_cast<Apple*>(OpenEvent(h, &Apple::createScene, championship));
}

// Opens the event and starts play (the sign's 2 s in practice, continue in a championship).
Apple* StartPlaying(GameHarness& h, bool championship) {
    return OpenAndStartPlay<Apple>(h, &Apple::createScene, championship);
}

// Ticks until the man stands on his spot and the sight shows (at most 12 s).
bool WaitUntilReady(GameHarness& h, Apple* a) {
    for (int i = 0; i < 720; ++i) {
        if (!Apple::ManWalking() && a->sight->isVisible()) return true;
        h.tick();
    }
    return false;
}

bool ShootWhenSightIn(GameHarness& h, Apple* a, float low, float high) {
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
void WaitForLanding(GameHarness& h, Apple* a) {
    for (int i = 0; i < 180 && a->arrowInFlight; ++i) h.tick();
}

// One whole shot: waits for the man, aims, shoots and waits for the landing.
void Shot(GameHarness& h, Apple* a, Aim aim) {
    ASSERT_TRUE(WaitUntilReady(h, a));
    const float low = aim == Aim::AtApple ? 175.0f : aim == Aim::AtMan ? 110.0f : 210.0f;
    const float high = aim == Aim::AtApple ? 185.0f : aim == Aim::AtMan ? 130.0f : 222.0f;
    const int before = a->arrowsShot;
    ASSERT_TRUE(ShootWhenSightIn(h, a, low, high));
    ASSERT_TRUE(a->arrowInFlight);
    EXPECT_EQ(a->arrowsShot, before + 1);
    WaitForLanding(h, a);
    ASSERT_FALSE(a->arrowInFlight);
}

int Count(const std::vector<std::string>& v, const std::string& x) {
    return static_cast<int>(std::count(v.begin(), v.end(), x));
}

// Floating texts (AB64 labels) showing `text`.
std::vector<engine::Node*> Floating(const GameHarness& h, const std::string& text) {
    return h.all([&](engine::Node* n) {
        auto* b = dynamic_cast<engine::BitmapLabel*>(n);
        return b && b->getFontFile() == "AB64.fnt" && b->getString() == text;
    });
}

// --- a whole run ------------------------------------------------------------------------------

TEST(AppleRun, TenAppleHitsScore55GoldAndContinueToTheTeamEvent) {
    GameHarness h;
    AlternateSpots();
    Apple* a = StartPlaying(h, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->scoreLabel->getString(), "Score: 0");
    EXPECT_EQ(a->arrowsLabel->getString(), "Arrows: 0");

    std::vector<std::string> sounds;
    for (int shot = 1; shot <= 10; ++shot) {
        Shot(h, a, Aim::AtApple);
        EXPECT_EQ(a->appleStreak, shot);
        EXPECT_EQ(a->roundScore, shot * (shot + 1) / 2) << "shot " << shot;
        EXPECT_EQ(Floating(h, "+" + std::to_string(shot)).size(), 1u);
        for (auto& s : h.sounds()) sounds.push_back(s);
    }
    EXPECT_EQ(Count(sounds, "bow.wav"), 10);
    EXPECT_EQ(Count(sounds, "success-1.wav"), 10);
    EXPECT_EQ(Count(sounds, "clapping.wav"), 1) << "55 >= 17 claps at the tenth landing";
    EXPECT_EQ(sounds.back(), "clapping.wav");
    EXPECT_EQ(a->totalScore, 55);
    EXPECT_EQ(a->scoreLabel->getString(), "Score: 55");
    EXPECT_EQ(a->arrowsLabel->getString(), "Arrows: 10");
    EXPECT_TRUE(Apple::ManWalking() == false) << "no walk after the tenth shot";

    h.tick(89);
    EXPECT_EQ(h.label("Final Score 55"), nullptr) << "not before 1.5 s";
    h.tick(1);
    EXPECT_NE(h.label("Final Score 55"), nullptr);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"smallcrowd.wav"});
    EXPECT_EQ(h.store().getInt("applehighScore1"), 55);
    EXPECT_FALSE(a->isScheduled(&Apple::Update));

    h.wait(1.5);
    EXPECT_NE(h.label("GOLD MEDAL!"), nullptr);
    EXPECT_EQ(h.store().getInt("apple"), 3);
    EXPECT_EQ(h.store().getInt("applelast"), 3);
    ASSERT_NE(h.buttonWithImage("butcont.png"), nullptr);
    h.tapNode(h.buttonWithImage("butcont.png"));
    EXPECT_EQ(h.screenName(), "TeamEvent");
}

// Apple, over, apple, man, apple, apple, apple, man, apple, over: a miss keeps the streak, a man
// hit resets it and takes 5 points but never below 0 (3 - 5 gives 0). The run ends 1.5 s after
// the tenth arrow lands although it missed; 2 points boo. An eleventh press shoots nothing.
TEST(AppleRun, StreakMissesManHitsSightSpeedAndTheEndOfAPracticeRun) {
    GameHarness h;
    AlternateSpots();
    Apple* a = StartPlaying(h, false);
    ASSERT_NE(a, nullptr);
    struct Step {
        Aim aim;
        int score, streak;
    };
    const Step steps[10] = {{Aim::AtApple, 1, 1}, {Aim::Over, 1, 1},    {Aim::AtApple, 3, 2},
                            {Aim::AtMan, 0, 0},   {Aim::AtApple, 1, 1}, {Aim::AtApple, 3, 2},
                            {Aim::AtApple, 6, 3}, {Aim::AtMan, 1, 0},   {Aim::AtApple, 2, 1},
                            {Aim::Over, 2, 1}};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE("shot " + std::to_string(i + 1));
        const Step& st = steps[i];
        Shot(h, a, st.aim);
        EXPECT_EQ(a->roundScore, st.score);
        EXPECT_EQ(a->appleStreak, st.streak);
        EXPECT_EQ(a->scoreLabel->getString(), "Score: " + std::to_string(st.score));
        EXPECT_EQ(a->arrowsLabel->getString(), "Arrows: " + std::to_string(i + 1));
        const auto sounds = h.sounds();
        EXPECT_EQ(Count(sounds, "success-1.wav"), st.aim == Aim::AtApple ? 1 : 0);
        EXPECT_EQ(Count(sounds, "scream.wav"), st.aim == Aim::AtMan ? 1 : 0);
        if (st.aim == Aim::AtMan) {
            EXPECT_TRUE(a->speechBubble->isVisible());
            EXPECT_EQ(a->speechText->getString(), "OUCH!");
        }
        // The sight gets faster after each of the first nine shots.
        EXPECT_NEAR(a->sightSpeed, 2.5f + 0.15f * static_cast<float>(std::min(i + 1, 9)), 1e-4);
    }
    EXPECT_EQ(Floating(h, "-5").size(), 2u);

    // An eleventh press: nothing is shot.
    h.tapNode(a->shootButton);
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_FALSE(a->arrowInFlight);
    EXPECT_EQ(a->arrowsShot, 10);
    EXPECT_EQ(a->arrow->getPosition(), (engine::Vec2{45, 155}));

    h.tick(88);  // 89 ticks since the landing, the press included
    EXPECT_EQ(h.label("Final Score 2"), nullptr);
    h.tick(1);
    EXPECT_NE(h.label("Final Score 2"), nullptr);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"boo.wav"});
    h.wait(1.5);
    ASSERT_NE(h.buttonWithImage("buttryagain.png"), nullptr);
    EXPECT_FALSE(h.store().has("apple")) << "practice stores no medal";

    // Try again: no sign, play starts at once, counters and speed reset, the streak carries on.
    h.tapNode(h.buttonWithImage("buttryagain.png"));
    EXPECT_EQ(a->scoreLabel->getString(), "Score: 0");
    EXPECT_EQ(a->arrowsLabel->getString(), "Arrows: 0");
    EXPECT_EQ(a->totalScore, 0);
    EXPECT_FLOAT_EQ(a->sightSpeed, 2.5f);
    EXPECT_TRUE(Apple::ManWalking());
    Shot(h, a, Aim::AtApple);
    EXPECT_EQ(a->appleStreak, 2);
    EXPECT_EQ(a->roundScore, 2);

    // A new scene starts its streak at 0.
    h.tapNode(h.buttonWithImage("quit.png"));
    Apple* fresh = StartPlaying(h, false);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->appleStreak, 0);
}

// --- the hit test -------------------------------------------------------------------------------

TEST(AppleHit, AppleBeatsManInTheSameFrameAndAResolvedArrowCannotScoreAgain) {
    GameHarness h;
    AlternateSpots();
    Apple* a = StartPlaying(h, false);
    ASSERT_NE(a, nullptr);
    // Two apples and a man: 3 points, then 0, and the streak starts again.
    Shot(h, a, Aim::AtApple);
    Shot(h, a, Aim::AtApple);
    Shot(h, a, Aim::AtMan);
    ASSERT_EQ(a->roundScore, 0);
    ASSERT_EQ(a->appleStreak, 0);
    Shot(h, a, Aim::AtApple);
    Shot(h, a, Aim::AtApple);
    ASSERT_EQ(a->roundScore, 3);
    ASSERT_TRUE(WaitUntilReady(h, a));
    h.sounds();

    // The apple never stands over the man's body in play, so the scene is staged: the arrow
    // (rotation 0) puts its tip in the middle of the man's box, the apple is moved down over the
    // same spot, and the arrow is made unresolved as a new shot makes it.
    const engine::Rect manBox = a->manHitBox->getBoundingBox();
    const engine::Vec2 spot{manBox.getMidX(), manBox.getMidY()};
    a->apple->setPosition(spot.x, spot.y - 10);
    a->arrow->setPosition(spot.x - 45, spot.y);
    a->arrow->setRotation(0);
    a->shotResolved = false;
    a->CheckArrowHitStuff(0);
    EXPECT_FLOAT_EQ(a->arrowTip->getPositionX(), spot.x);
    EXPECT_FLOAT_EQ(a->arrowTip->getPositionY(), spot.y);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"success-1.wav"});
    EXPECT_EQ(a->roundScore, 6);
    EXPECT_EQ(a->appleStreak, 3);
    EXPECT_FALSE(a->apple->isVisible());
    EXPECT_FALSE(a->speechBubble->isVisible());
    ASSERT_EQ(Floating(h, "+3").size(), 1u);
    EXPECT_EQ(Floating(h, "+3")[0]->getPosition(), a->apple->getPosition());

    a->CheckArrowHitStuff(0);  // resolved: the same arrow scores nothing more
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(a->roundScore, 6);

    // The apple out of the way: the man is hit, 6 - 5 leaves 1 and the streak ends.
    a->apple->setPosition(-200, -200);
    a->shotResolved = false;
    a->CheckArrowHitStuff(0);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"scream.wav"});
    EXPECT_EQ(a->roundScore, 1);
    EXPECT_EQ(a->appleStreak, 0);
    EXPECT_TRUE(a->shotResolved);
    EXPECT_TRUE(a->speechBubble->isVisible());
    EXPECT_EQ(a->speechText->getString(), "OUCH!");
    ASSERT_EQ(Floating(h, "-5").size(), 2u) << "the real man hit, then this one";
    EXPECT_EQ(Floating(h, "-5")[1]->getPosition(), a->man->getPosition());
}

// --- the shot -----------------------------------------------------------------------------------

TEST(AppleShot, FlightAimRotationAndReturnToTheBow) {
    GameHarness h;
    // Spot r = 0, then aim offset 39 mod 20 = 19 (9.5 points), then the next spot r = 100.
    h.scriptRandom({0, 39, 100});
    Apple* a = StartPlaying(h, false);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(WaitUntilReady(h, a));
    ASSERT_TRUE(ShootWhenSightIn(h, a, 210, 222));  // over the apple: a clean miss
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    const engine::Vec2 sight = a->sight->getPosition();
    // The press is delivered before the frame step moves the sight; the aim was the sight as it
    // was then, one step back.
    const float aimY = sight.y - a->sightSpeed * static_cast<float>(a->sightDirection);
    const float expected =
        static_cast<float>(360.0 - 57.29 * static_cast<double>(atanf((aimY - 155.0f) / (sight.x - 45.0f))));
    EXPECT_FLOAT_EQ(a->arrow->getRotation(), expected);
    EXPECT_LT(a->arrow->getRotation(), 360.0f) << "pointing upwards";

    h.tick(24);  // 0.4 s: drawn back to (40 s, 310 s)
    EXPECT_EQ(a->arrow->getPosition(), (engine::Vec2{20, 155}));
    // The tip box rides 45 points ahead of the tail along the arrow.
    h.tick();
    const double k = a->arrow->getRotation() * 0.01745;
    EXPECT_NEAR(a->arrowTip->getPositionX(), a->arrow->getPositionX() + 45 * std::cos(k), 1e-3);
    EXPECT_NEAR(a->arrowTip->getPositionY(), a->arrow->getPositionY() - 45 * std::sin(k), 1e-3);

    h.tapNode(a->shootButton);  // in flight: nothing happens
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(a->shotsTaken, 1);
    h.tick(57);  // 83 steps, the press's tick included: the last frame of the flight
    EXPECT_NEAR(a->arrow->getPositionX(), sight.x + 9.5f, 6.0f);
    EXPECT_TRUE(a->arrowInFlight);
    h.tick();  // 84 ticks = 0.4 s + 1.0 s: landed and back on the bow
    EXPECT_FALSE(a->arrowInFlight);
    EXPECT_EQ(a->arrow->getPosition(), (engine::Vec2{45, 155}));
    EXPECT_EQ(a->arrow->getRotation(), 0.0f);
    EXPECT_EQ(a->archer->getImageName(), "archer7.png") << "aim then release, played once";
    EXPECT_EQ(a->roundScore, 0);
    EXPECT_TRUE(Apple::ManWalking()) << "the man walks again after the landing";
    EXPECT_FALSE(a->sight->isVisible());
}

TEST(AppleShot, RefusedWhileTheManWalksAndBeforePlayStarts) {
    GameHarness h;
    AlternateSpots();
    Apple* a = OpenApple(h, false);
    ASSERT_NE(a, nullptr);
    h.tick();
    h.tapNode(a->shootButton);  // the instruction sign is up: no run to count in
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(a->shotsTaken, 0);
    EXPECT_FALSE(a->arrowInFlight);
    h.wait(2.0);
    ASSERT_TRUE(Apple::ManWalking());

    h.sounds();
    h.tapNode(a->shootButton);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"no.wav"});
    EXPECT_EQ(a->shotsTaken, 0);
    EXPECT_EQ(a->arrowsShot, 0);
    EXPECT_FALSE(a->arrowInFlight);
    ASSERT_TRUE(a->speechBubble->isVisible());
    ASSERT_TRUE(a->speechText->isVisible());
    EXPECT_EQ(a->speechText->getString(), "WAIT!");
    // The bubble follows the man, mirrored with him (he faces left, towards the archer).
    h.tick(30);
    const engine::Vec2 m = a->man->getPosition();
    EXPECT_EQ(a->speechBubble->getScaleX(), -0.5f);
    EXPECT_EQ(a->speechBubble->getPosition(), m + engine::Vec2(-60, 110));
    EXPECT_EQ(a->speechText->getPosition(), m + engine::Vec2(-60, 120));

    // A second request at 1 s keeps the bubble up for 3 s from then.
    h.tick(29);
    h.tapNode(a->shootButton);
    h.tick(179);
    EXPECT_TRUE(a->speechBubble->isVisible());
    h.tick();
    EXPECT_FALSE(a->speechBubble->isVisible());
    EXPECT_FALSE(a->speechText->isVisible());
}

// --- the man and the sight ----------------------------------------------------------------------

TEST(AppleMan, SpotsAreFarEnoughFromWhereHeStoodWalksTakeWholeSeconds) {
    struct Case {
        float from;              // the man's x before the walk
        std::vector<int> draws;  // random numbers; only the last is accepted
        float to;                // where he stops
        float seconds;           // |trunc(from) - trunc(to)| / 32, whole seconds
        float facing;            // his x scale on the way
    };
    const Case cases[] = {
        {500, {0}, 200, 9, -0.5f},                // the first walk, to the leftmost spot
        {500, {1399}, 299.5f, 6, -0.5f},          // 1399 mod 200 = 199: the rightmost spot
        {200, {10, 90, 99, 100}, 250, 1, 0.5f},   // 205, 245, 249 are too close
        {299.5f, {150, 199, 98}, 249, 1, -0.5f},  // 275 and 299 too close; 249 is 50 from 299
        {230, {20, 60, 190}, 295, 2, 0.5f},       // 210 and 230 too close
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " to " << c.to);
        GameHarness h;
        Apple* a = OpenApple(h, true);  // the requirement panel is up: nothing moves by itself
        ASSERT_NE(a, nullptr);
        a->man->setPosition(c.from, 75);
        h.scriptRandom(c.draws);
        a->SetUpMan();
        EXPECT_TRUE(Apple::ManWalking());
        EXPECT_FALSE(a->sight->isVisible());
        EXPECT_FALSE(a->apple->isVisible());
        EXPECT_EQ(a->man->getScaleX(), c.facing);
        a->UpdateSpeechBubble();
        EXPECT_EQ(a->speechBubble->getPositionX(), c.from + (c.facing > 0 ? 60 : -60));

        a->SetUpMan();  // already walking: ignored
        const int ticks = static_cast<int>(c.seconds * 60);
        h.tick(ticks - 1);
        EXPECT_TRUE(Apple::ManWalking());
        EXPECT_NE(a->man->getImageName(), "walkman0.png") << "the walk animation plays";
        h.tick();
        EXPECT_FALSE(Apple::ManWalking());
        EXPECT_TRUE(Apple::ManArrivedFlag());
        EXPECT_EQ(a->man->getPosition(), (engine::Vec2{c.to, 75}));
        EXPECT_EQ(a->apple->getPosition(), (engine::Vec2{c.to + 15, 167.5f}));
        EXPECT_EQ(a->man->getNumberOfRunningActions(), 0) << "the walk animation stops";
    }
}

TEST(AppleMan, OnArrivalTheSightStandsAtTheAppleAndBothShow) {
    GameHarness h;
    AlternateSpots();
    Apple* a = StartPlaying(h, true);
    ASSERT_NE(a, nullptr);
    EXPECT_FALSE(a->sight->isVisible());
    EXPECT_FALSE(a->apple->isVisible());
    h.tick(539);  // 9 s in all
    EXPECT_TRUE(Apple::ManWalking());
    h.tick();
    EXPECT_FALSE(Apple::ManWalking());
    EXPECT_FALSE(Apple::ManArrivedFlag()) << "consumed by the frame step of the same tick";
    EXPECT_TRUE(a->sight->isVisible());
    EXPECT_TRUE(a->apple->isVisible());
    EXPECT_EQ(a->sight->getPositionX(), 215.0f);
    EXPECT_EQ(a->apple->getPosition(), (engine::Vec2{215, 167.5f}));
    EXPECT_EQ(a->man->getScaleX(), -0.5f);
    EXPECT_EQ(a->man->getImageName(), "walkman0.png");
    EXPECT_EQ(a->manHitBox->getPosition(), (engine::Vec2{210, 85}));
}

TEST(AppleSight, StartsBelowItsRangeClimbsAndTurnsOnlyAfterPassingABound) {
    GameHarness h;
    AlternateSpots();
    Apple* a = OpenApple(h, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sight->getPosition(), (engine::Vec2{408.5f, 60}));
    h.tapNode(a->continueMenu->getChildren()[0]);
    EXPECT_FLOAT_EQ(a->sight->getPositionY(), 60.0f) << "the frame step starts with the next tick";
    h.tick();
    EXPECT_FLOAT_EQ(a->sight->getPositionY(), 62.5f) << "below the lower bound it climbs";

    float top = 0, bottomAfterTop = 1000, previous = a->sight->getPositionY();
    bool turnedDown = false, turnedUp = false;
    for (int i = 0; i < 200; ++i) {
        h.tick();
        const float y = a->sight->getPositionY();
        EXPECT_FLOAT_EQ(std::fabs(y - previous), 2.5f);
        if (y < previous && !turnedDown) {
            turnedDown = true;
            top = previous;
        }
        if (turnedDown && y > previous && !turnedUp) {
            turnedUp = true;
            bottomAfterTop = previous;
        }
        previous = y;
    }
    ASSERT_TRUE(turnedDown);
    ASSERT_TRUE(turnedUp);
    EXPECT_GT(top, 225.0f);
    EXPECT_LE(top, 227.5f);
    EXPECT_LT(bottomAfterTop, 70.0f);
    EXPECT_GE(bottomAfterTop, 67.5f);
}

// --- the end of the run -------------------------------------------------------------------------

TEST(AppleEnd, SoundsAtTheTenthLandingAndAtGameOverFollowTheScore) {
    // Ten shots: A at the apple (the streak's next point), M at the man (5 off, never below 0, and
    // the streak ends), O over both (nothing; the streak stays).
    struct Case {
        int score;
        const char* shots;
        bool clapsAtLanding;
        std::vector<std::string> atGameOver;
    };
    const Case cases[] = {
        {0, "OOOOOOOOOO", false, {"boo.wav"}},
        {4, "AAAMAAOOOO", false, {"boo.wav"}},
        {5, "AAAAMOOOOO", false, {}},
        {6, "AAAOOOOOOO", false, {"clapping.wav"}},
        {16, "AAAAAMAAAO", false, {"clapping.wav"}},
        {17, "AAAAAAMAOO", true, {"clapping.wav"}},
        {20, "AAAAAMAAAA", true, {"clapping.wav"}},
        {21, "AAAAAAOOOO", true, {"smallcrowd.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        GameHarness h;
        AlternateSpots();
        Apple* a = StartPlaying(h, false);
        ASSERT_NE(a, nullptr);
        for (int shot = 0; shot < 10; ++shot) {
            const char aim = c.shots[shot];
            if (shot == 9) h.sounds();
            Shot(h, a, aim == 'A' ? Aim::AtApple : aim == 'M' ? Aim::AtMan : Aim::Over);
        }
        EXPECT_EQ(Count(h.sounds(), "clapping.wav"), c.clapsAtLanding ? 1 : 0) << "at the tenth landing";
        EXPECT_EQ(a->totalScore, c.score);
        h.wait(1.5);
        EXPECT_EQ(h.sounds(), c.atGameOver);
        EXPECT_NE(h.label("Final Score " + std::to_string(c.score)), nullptr);
        EXPECT_EQ(h.store().getInt("applehighScore1"), c.score);
    }
}

TEST(AppleEnd, ChampionshipTryAgainShowsThePanelAndKeepsTheStreak) {
    GameHarness h;
    AlternateSpots();
    Apple* a = StartPlaying(h, true);
    ASSERT_NE(a, nullptr);
    // One apple and nine shots over it: 1 point, no medal.
    Shot(h, a, Aim::AtApple);
    for (int shot = 1; shot < 10; ++shot) Shot(h, a, Aim::Over);
    ASSERT_EQ(a->totalScore, 1);
    h.wait(3.0);
    EXPECT_NE(h.label("NO MEDAL"), nullptr);
    ASSERT_NE(h.buttonWithImage("buttryagain.png"), nullptr);
    h.tapNode(h.buttonWithImage("buttryagain.png"));
    ASSERT_NE(a->continueMenu, nullptr);
    EXPECT_FALSE(a->playing);
    h.tapNode(a->shootButton);  // the panel is up: refused
    EXPECT_EQ(a->shotsTaken, 0);
    h.tapNode(a->continueMenu->getChildren()[0]);
    Shot(h, a, Aim::AtApple);
    EXPECT_EQ(a->appleStreak, 2);
    EXPECT_EQ(a->roundScore, 2);
}

// --- layout -------------------------------------------------------------------------------------

TEST(AppleLayout, NodesAtAssemblyOn480x320) {
    GameHarness h;
    Apple* a = OpenApple(h, true);
    ASSERT_NE(a, nullptr);
    struct Row {
        const char* what;
        engine::Node* node;
        const char* image;
        engine::Vec2 at;
        engine::Vec2 anchor;
        float scaleX, scaleY;
        int z;
        bool visible;
    };
    const Row rows[] = {
        {"archer", a->archer, "archer1.png", {50, 75}, {0.5f, 0}, 0.5f, 0.5f, 10, true},
        {"arrow", a->arrow, "arrow.png", {45, 155}, {0, 0.5f}, 0.5f, 0.5f, 101, true},
        {"tip", a->arrowTip, "atip.png", {-100, -100}, {0.5f, 0.5f}, 0.5f, 0.5f, 101, false},
        {"sight", a->sight, "site.png", {408.5f, 60}, {0.5f, 0.5f}, 1, 1, 102, true},
        {"man", a->man, "walkman0.png", {500, 75}, {0.5f, 0}, -0.5f, 0.5f, 0, true},
        {"man box", a->manHitBox, "appleman.png", {500, 75}, {0.5f, 0}, -0.5f, 0.5f, 0, false},
        {"apple", a->apple, "apple.png", {510, 170}, {0.5f, 0}, 0.5f, 0.5f, 0, true},
        {"bubble", a->speechBubble, "speech.png", {0, 0}, {0.5f, 0.5f}, 1, 1, 0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.node->getParent(), a);
        EXPECT_EQ(r.node->getImageName(), r.image);
        EXPECT_EQ(r.node->getPosition(), r.at);
        EXPECT_EQ(r.node->getAnchorPoint(), r.anchor);
        EXPECT_EQ(r.node->getScaleX(), r.scaleX);
        EXPECT_EQ(r.node->getScaleY(), r.scaleY);
        EXPECT_EQ(r.node->getLocalZOrder(), r.z);
        EXPECT_EQ(r.node->isVisible(), r.visible);
    }
    EXPECT_EQ(a->speechText->getString(), "WAIT!");
    EXPECT_EQ(a->speechText->getFontFile(), "Absc50.fnt");
    EXPECT_EQ(a->speechText->getLocalZOrder(), 1000);
    EXPECT_FALSE(a->speechText->isVisible());
    engine::Node* shootMenu = a->shootButton->getParent();
    EXPECT_EQ(shootMenu->getPosition(), (engine::Vec2{430, 35}));
    EXPECT_EQ(shootMenu->getLocalZOrder(), 1000);
    EXPECT_EQ(a->shootButton->getPressedImage(), "shootpressed.png");
    EXPECT_NEAR(GameHarness::centre(a->shootButton).x, 430, 1e-3);
    EXPECT_NEAR(GameHarness::centre(a->shootButton).y, 35, 1e-3);
}

}  // namespace
