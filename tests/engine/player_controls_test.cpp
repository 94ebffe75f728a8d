// The player's pause (what begins it, what ends it, which input it keeps from the game) and where
// the player's controls sit in the frame.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/platform/host/control_layout.h"
#include "engine/platform/host/player_pause.h"
#include "tests/engine/core_fixture.h"

using namespace engine;

namespace {

using Cause = PlayerPause::Cause;

TEST(PlayerPause, TheNextTapOrKeyOnlyResumesAndNoneOfItsGestureReachesTheGame) {
    for (const Cause cause : {Cause::Asked, Cause::FocusLost, Cause::Minimised}) {
        PlayerPause pause;
        EXPECT_FALSE(pause.takesPointerDown(1)) << "not paused: the game's";
        pause.pointerReleased(1);
        pause.pause(cause);
        EXPECT_TRUE(pause.paused());
        EXPECT_EQ(pause.cause(), cause);
        EXPECT_TRUE(pause.takesPointerDown(7));
        EXPECT_FALSE(pause.paused());
        EXPECT_TRUE(pause.takesPointer(7)) << "its moves and release are the pause's too";
        EXPECT_FALSE(pause.takesPointer(8));
        pause.pointerReleased(7);
        EXPECT_FALSE(pause.takesPointer(7));
        EXPECT_FALSE(pause.takesPointerDown(7)) << "the next tap plays";

        pause.pause(cause);
        EXPECT_TRUE(pause.takesKeyDown(11));
        EXPECT_FALSE(pause.paused());
        EXPECT_FALSE(pause.takesKeyUp(10));
        EXPECT_TRUE(pause.takesKeyUp(11));
        EXPECT_FALSE(pause.takesKeyUp(11)) << "only that one release";
    }
}

TEST(PlayerPause, WhileTheGameIsCoveredNoInputResumesItAndUncoveredItWaitsForATap) {
    PlayerPause pause;
    pause.setCovered(true);
    EXPECT_TRUE(pause.paused());
    EXPECT_EQ(pause.cause(), Cause::Covered);
    EXPECT_TRUE(pause.takesPointerDown(1)) << "a tap on the cover is not the game's";
    pause.pointerReleased(1);
    EXPECT_TRUE(pause.takesKeyDown(11));
    EXPECT_TRUE(pause.paused());
    pause.setCovered(false);
    EXPECT_TRUE(pause.paused()) << "turned back, the game waits for the player";
    EXPECT_TRUE(pause.takesPointerDown(2));
    EXPECT_FALSE(pause.paused());

    // Covered during a pause of the player's own: the pause keeps its cause and outlasts the cover.
    pause.pause(Cause::FocusLost);
    pause.setCovered(true);
    pause.setCovered(false);
    EXPECT_TRUE(pause.paused());
    EXPECT_EQ(pause.cause(), Cause::FocusLost);
}

class ControlLayoutTest : public coretest::CoreTest {};

TEST_F(ControlLayoutTest, ControlsTakeTheBorderWhenThereIsRoomElseATopCornerOverTheScenery) {
    struct Case {
        const char* name;
        Size frame;
        Size design;
        std::vector<Rect> expected;  // frame pixels, origin top left
    };
    // At 2 pixels a point a control is 72 pixels with 12 around it.
    const std::vector<Case> cases = {
        {"no border: a row from the top right",
         {960, 640},
         {480, 320},
         {{876, 12, 72, 72}, {792, 12, 72, 72}}},
        {"a border at each side: a column in the right one",
         {1400, 640},
         {480, 320},
         {{1254, 12, 72, 72}, {1254, 96, 72, 72}}},
        {"a border above: a row in it", {960, 900}, {480, 320}, {{876, 29, 72, 72}, {792, 29, 72, 72}}},
        {"a border too thin to hold them: over the scenery",
         {1000, 640},
         {480, 320},
         {{916, 12, 72, 72}, {832, 12, 72, 72}}},
    };
    for (const Case& c : cases) {
        ControlLayout layout;
        layout.update(c.frame, c.design, {}, 2, {});
        EXPECT_EQ(layout.slots(), c.expected) << c.name;
    }
    // A phone's notch on the right and its status bar above: the corner of the safe area.
    ControlLayout notched;
    notched.update({1040, 680}, {480, 320}, Insets{0, 40, 80, 0}, 2, {});
    EXPECT_EQ(notched.slots(), (std::vector<Rect>{{876, 52, 72, 72}, {792, 52, 72, 72}}));
}

TEST_F(ControlLayoutTest, ControlsKeepClearOfWhatTheGamePlacesAndStayPutOnceClear) {
    ControlLayout layout;
    const Size frame(960, 640), design(480, 320);
    // A label across the top right (design points): the row moves to the top left.
    const Rect scoreboard(300, 290, 180, 30);
    layout.update(frame, design, {}, 2, {scoreboard});
    EXPECT_EQ(layout.slots(), (std::vector<Rect>{{12, 12, 72, 72}, {96, 12, 72, 72}}));
    EXPECT_EQ(layout.slotAt({20, 20}), 0);
    EXPECT_EQ(layout.slotAt({100, 80}), 1);
    EXPECT_EQ(layout.slotAt({500, 300}), -1);
    // The label gone, they stay where they are; a button coming under them moves them on.
    layout.update(frame, design, {}, 2, {});
    EXPECT_EQ(layout.slots()[0], Rect(12, 12, 72, 72));
    const Rect quit(0, 290, 30, 30);
    layout.update(frame, design, {}, 2, {quit});
    EXPECT_EQ(layout.slots(), (std::vector<Rect>{{876, 12, 72, 72}, {792, 12, 72, 72}}));
    // Both top corners taken by rows: a column fits down the right edge below the right one.
    const Rect wide(0, 290, 470, 30);
    layout.update(frame, design, {}, 3, {wide});
    for (const Rect& slot : layout.slots()) EXPECT_GE(slot.getMinY(), 60.0f) << "below the label";
    EXPECT_EQ(layout.slots().size(), 3u);
}

TEST_F(ControlLayoutTest, WhatTheGamePlacedIsItsShownButtonsAndLabelsWithText) {
    Scene* scene = runScene();
    auto menu = std::make_unique<Menu>();
    menu->setPosition(100, 100);
    menu->addButton(Button::create("a.png", "a.png", nullptr));  // 4 x 4 around (100, 100)
    Button* off = menu->addButton(Button::create("a.png", "a.png", nullptr));
    off->setPosition(50, 0);
    off->setEnabled(false);
    scene->addChild(std::move(menu));
    auto hidden = std::make_unique<Menu>();
    hidden->addButton(Button::create("a.png", "a.png", nullptr));
    hidden->setVisible(false);
    scene->addChild(std::move(hidden));
    Sprite* scenery = scene->addChild(Sprite::createFromFile("wide.png"));
    scenery->setPosition(10, 10);
    EXPECT_EQ(placedByTheGame(*scene), (std::vector<Rect>{{98, 98, 4, 4}}));
}

}  // namespace
