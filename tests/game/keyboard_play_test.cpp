// Playing with the keyboard: the menus by arrows and Enter, and the events' buttons by their keys,
// refused wherever a tap on the same button is refused.
#include <gtest/gtest.h>

#include "app/HelloWorld.h"
#include "engine/core/keys.h"
#include "events/Archery.h"
#include "events/RunandShoot.h"
#include "events/TeamEvent.h"
#include "framework_helpers.h"
#include "harness.h"

using namespace engine;

namespace {

TEST(KeyboardPlay, TheMenusFollowArrowsAndEnter) {
    GameHarness h;
    h.run(HelloWorld::createScene());
    h.press(kKeyDown);  // shows the focus on CHAMPIONSHIP
    h.press(kKeyDown);
    h.press(kKeyEnter);
    ASSERT_EQ(h.screenName(), "Choose");
    EXPECT_FALSE(h.store().getBool("gfg"));
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"clicked.wav"});

    // The focus shows at once on the next screen, on its first event; two steps right is hurdles.
    Button* archery = h.buttonWithImage("butTarget.png");
    ASSERT_NE(archery, nullptr);
    EXPECT_TRUE(archery->isFocused());
    h.press(kKeyRight);
    h.press(kKeyRight);
    EXPECT_TRUE(h.buttonWithImage("but-run.png")->isFocused());
    h.press(kKeyEnter);
    EXPECT_EQ(h.screenName(), "RunandShoot");
}

TEST(KeyboardPlay, SpaceAndEnterShootInNormalArcheryAndArePassedOverLikeTaps) {
    GameHarness h;
    h.scriptRandom({0});
    h.store().setBool("gfg", false);
    h.run(Archery::createScene());
    auto* a = dynamic_cast<Archery*>(h.layer());
    ASSERT_NE(a, nullptr);
    h.sounds();

    h.press(kKeySpace);  // under the instruction sign no round is in play
    EXPECT_FALSE(a->arrowInFlight);
    EXPECT_TRUE(h.sounds().empty());
    h.wait(2.0);
    h.sounds();
    h.press(kKeySpace);
    EXPECT_TRUE(a->arrowInFlight);
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"bow.wav"});
    h.press(kKeyEnter);  // the arrow is in the air
    h.press(kKeySpace);
    EXPECT_EQ(a->shotsThisRound, 1);
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(h.screenName(), "Archery") << "no key reached the quit button";
}

TEST(KeyboardPlay, EnterOnTheRequirementPanelContinuesInsteadOfShooting) {
    GameHarness h;
    auto* a = dynamic_cast<Archery*>(OpenEvent(h, &Archery::createScene, true));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->continueMenu, nullptr);
    h.sounds();
    h.press(kKeyEnter);
    EXPECT_EQ(a->continueMenu, nullptr);
    EXPECT_FALSE(a->arrowInFlight);
    h.press(kKeyEnter);  // the panel is gone: Enter is SHOOT again
    EXPECT_TRUE(a->arrowInFlight);
}

TEST(KeyboardPlay, UpOrWJumpsAndSpaceShootsInArcheryHurdles) {
    GameHarness h;
    auto* r = OpenAndStartPlay<RunandShoot>(h, &RunandShoot::createScene, false);
    ASSERT_NE(r, nullptr);
    h.press(kKeyUp);
    EXPECT_TRUE(r->jumping);
    const float velocity = r->jumpVelocity;
    h.press(kKeyW);  // a second jump is refused while in the air, as a tap would be
    EXPECT_LT(r->jumpVelocity, velocity);
    const int arrows = r->arrowsLeft;
    h.press(kKeySpace);
    EXPECT_EQ(r->arrowsLeft, arrows - 1);
    h.press(kKeyEnter);  // within 0.1 s of the last shot: refused
    EXPECT_EQ(r->arrowsLeft, arrows - 1);
}

TEST(KeyboardPlay, TheDigitsAndArrowsFireTheTeamEventsArchersLeftToRight) {
    // Left to right the buttons fire archers 1, 0 and 2.
    const struct {
        int keys[2];
        int archer;
    } rows[] = {{{kKey1, kKeyLeft}, 1}, {{kKey2, kKeyDown}, 0}, {{kKey3, kKeyRight}, 2}};
    for (const auto& row : rows) {
        for (int key : row.keys) {
            SCOPED_TRACE(key);
            GameHarness h;
            h.scriptRandom({0});
            auto* e = OpenAndStartPlay<TeamEvent>(h, &TeamEvent::createScene, false);
            ASSERT_NE(e, nullptr);
            h.press(key);
            for (int archer = 0; archer < 3; ++archer) {
                EXPECT_EQ(
                    e->gallery.arrowState[static_cast<std::size_t>(archer)] == ShootingGallery::kArrowFlying,
                    archer == row.archer)
                    << "archer " << archer;
            }
        }
    }
}

}  // namespace
