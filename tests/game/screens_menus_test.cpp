// The title menu, the practice chooser and the quit dialog: layout on 480 x 320, handlers, sounds,
// the championship flag and the back key.
#include <gtest/gtest.h>

#include "app/HelloWorld.h"
#include "events/framework/EventScene.h"
#include "harness.h"
#include "screens/Choose.h"
#include "screens/Final.h"
#include "screens/HighScores.h"
#include "screens/QuitLayer.h"
#include "screens/Results.h"
#include "screens_helpers.h"

namespace {

using Sounds = std::vector<std::string>;

// One expected node of a layout, with its position in window coordinates. ExpectLayout decides
// from `what` whether to look for a button or a label.
struct Placed {
    const char* what;  // button image or label text
    float x, y;
    int z;  // z of the node in its parent (the button's menu z for buttons)
};

// Lets PrintToString name the node in a failure trace; without it the test library would print the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Placed& p) {
    return os << p.what << " at (" << p.x << ", " << p.y << ")";
}

// Buttons are found by normal image, in order of their menu; labels by text.
void ExpectLayout(GameHarness& h, const std::vector<Placed>& nodes, const std::string& buttonImage = "") {
    // Buttons sharing one image cannot be told apart by a lookup, so they are collected in the
    // order h.buttons() gives them and handed out one per matching row. Rows with `buttonImage`
    // must therefore stand in that same order.
    std::vector<engine::Button*> sameImage;
    for (engine::Button* b : h.buttons())
        if (b->getNormalImage() == buttonImage) sameImage.push_back(b);
    std::size_t next = 0;
    for (const Placed& p : nodes) {
        SCOPED_TRACE(::testing::PrintToString(p));
        engine::Node* n = nullptr;
        // The shared image is tried first, because the plain lookup below has no way to step on to
        // the next button with the same picture. A name that matches no button is finally taken as
        // label text.
        if (std::string(p.what) == buttonImage) {
            ASSERT_LT(next, sameImage.size());
            n = sameImage[next++];
        } else if (auto* b = h.buttonWithImage(p.what)) {
            n = b;
        } else {
            n = h.label(p.what);
        }
        // Stops here because the checks below dereference the node.
        ASSERT_NE(n, nullptr);
        EXPECT_AT(n, p.x, p.y);
        // A button sits inside a menu, and it is the menu that is ordered among the layer's
        // children; a label or picture carries its own z.
        const engine::Node* zNode = dynamic_cast<engine::Button*>(n) ? n->getParent() : n;
        EXPECT_EQ(zNode->getLocalZOrder(), p.z);
        EXPECT_FLOAT_EQ(n->getScale(), 0.5f);
        // EXPECT_AT measured the anchor point. Comparing the visual centre with the same
        // coordinates also proves that the node is anchored in its middle.
        EXPECT_NEAR(GameHarness::centre(n).x, p.x, 0.01);
        EXPECT_NEAR(GameHarness::centre(n).y, p.y, 0.01);
    }
}

// Finds a plain picture by image. Buttons report their current picture through getImageName too,
// so they are left out.
engine::Node* Background(GameHarness& h, const std::string& image) {
    return h.first(
        [&](engine::Node* n) { return n->getImageName() == image && !dynamic_cast<engine::Button*>(n); });
}

// --- title menu ---

TEST(ScreensTitle, LayoutOn480x320) {
    GameHarness h;
    h.run(HelloWorld::createScene());
    EXPECT_EQ(h.screenName(), "HelloWorld");
    // The three buttons share one image and are matched from top to bottom, at y 210, 150 and 90.
    // Their captions have z 1001, one above the menu's 1000, or the buttons could cover them.
    ExpectLayout(h,
                 {{"butmainpng.png", 240, 210, 1000},
                  {"butmainpng.png", 240, 150, 1000},
                  {"butmainpng.png", 240, 90, 1000},
                  {"FLETCHWAY", 240, 282.5f, 0},
                  {"CHAMPIONSHIP", 240, 210, 1001},
                  {"PRACTISE", 240, 150, 1001},
                  {"HIGH SCORES", 240, 90, 1001}},
                 "butmainpng.png");
    for (const char* text : {"CHAMPIONSHIP", "PRACTISE", "HIGH SCORES"}) {
        engine::Node* label = h.label(text);
        // The captions belong to the layer and not to the buttons, so their position and z are
        // counted in the layer.
        EXPECT_EQ(label->getParent(), h.layer()) << text;
        EXPECT_EQ(label->getTag(), 1) << text;
        EXPECT_EQ(dynamic_cast<engine::BitmapLabel*>(label)->getFontFile(), "Absc75.fnt");
    }
    EXPECT_EQ(dynamic_cast<engine::BitmapLabel*>(h.label("FLETCHWAY"))->getFontFile(), "Absc75.fnt");
    engine::Node* background = Background(h, "backgr.png");
    EXPECT_AT(background, 240, 160);
    EXPECT_FLOAT_EQ(background->getScale(), 0.5f);
    for (engine::Button* b : h.buttons()) EXPECT_EQ(b->getPressedImage(), "mainbutpressed.png");
}

// One title button and what a tap on it must do; x is 240 for all of them. `storesFlag` false
// means the stored flag keeps its earlier value, and `flag` then has no part in the store check.
struct TitleButton {
    float y;
    const char* screen;
    bool storesFlag;
    bool flag;
};

TEST(ScreensTitle, ButtonsStoreTheFlagPlayClickAndOpenTheirScreen) {
    for (const TitleButton& c :
         {TitleButton{210, "Archery", true, true}, TitleButton{150, "Choose", true, false},
          TitleButton{90, "HighScores", false, false}}) {
        SCOPED_TRACE(c.screen);
        // Both earlier values are tried, so a button that writes the flag can be told from one
        // that leaves it alone: with only one of them, an unchanged flag could pass as a stored
        // one.
        for (bool before : {false, true}) {
            GameHarness h;
            h.store().setBool("gfg", before);
            h.run(HelloWorld::createScene());
            h.tap({240, c.y});
            EXPECT_EQ(h.screenName(), c.screen);
            // Only the first sound is compared, since the screen that opens may add sounds of its
            // own.
            EXPECT_EQ(h.sounds().front(), "clicked.wav");
            EXPECT_EQ(h.store().getBool("gfg"), c.storesFlag ? c.flag : before);
            // The cast gives null for screens that are not events. For an event, the mode must
            // follow the tapped button and not the earlier value: with `before` false, the button
            // at y 210 still has to open a championship.
            if (auto* event = dynamic_cast<EventScene*>(h.layer())) {
                EXPECT_EQ(event->isChampionship, c.flag);
            }
        }
    }
}

TEST(ScreensTitle, HighScoresLeavesAMissingFlagMissing) {
    GameHarness h;
    h.run(HelloWorld::createScene());
    h.tap({240, 90});
    // Reading a bool cannot tell a missing key from a stored false, so the presence of the key is
    // checked here.
    EXPECT_FALSE(h.store().has("gfg"));
    EXPECT_EQ(h.store().flushCount(), 0);
}

TEST(ScreensTitle, ButtonShowsItsPressedImageWhileHeld) {
    GameHarness h;
    h.run(HelloWorld::createScene());
    // Index 1 is the second button from the top, the one at y 150. It belongs to the title screen,
    // so it is not used after the release that replaces that screen.
    engine::Button* practice = h.buttons()[1];
    EXPECT_EQ(practice->getImageName(), "butmainpng.png");
    h.down({240, 150});
    EXPECT_EQ(practice->getImageName(), "mainbutpressed.png");
    EXPECT_EQ(h.screenName(), "HelloWorld");
    // Pressing only changes the picture; the sound and the screen change wait for the release.
    EXPECT_TRUE(h.sounds().empty());
    h.up({240, 150});
    EXPECT_EQ(h.screenName(), "Choose");
}

TEST(ScreensTitle, BackKeyAndBackspaceEndTheProgramOtherKeysDoNot) {
    // Each key gets its own game, because a program that has ended could not show what the second
    // key does.
    for (int code : {6, 7}) {
        GameHarness h;
        h.run(HelloWorld::createScene());
        h.key(code);
        EXPECT_TRUE(h.director().hasEnded()) << code;
    }
    GameHarness h;
    h.run(HelloWorld::createScene());
    // 5 and 8 lie directly beside the two accepted codes, so a range that is too wide would be
    // noticed. The keys go to one game, as none of them may change anything.
    for (int code : {0, 5, 8, 13, 27}) h.key(code);
    EXPECT_FALSE(h.director().hasEnded());
    EXPECT_EQ(h.screenName(), "HelloWorld");
}

TEST(ScreensTitle, NoOtherScreenListensForTheBackKey) {
    using Factory = std::unique_ptr<engine::Scene> (*)();
    // The factories share one signature, so a single loop can open each screen through a function
    // pointer.
    for (Factory make : {&Choose::createScene, &QuitLayer::createScene, &HighScores::createScene,
                         &Results::createScene, &Final::createScene}) {
        GameHarness h;
        h.run(make());
        const std::string screen = h.screenName();
        h.key(6);
        h.key(7);
        EXPECT_FALSE(h.director().hasEnded()) << screen;
        // The name was read before the keys were sent, so this also catches a key that leads to
        // another screen without ending the program.
        EXPECT_EQ(h.screenName(), screen);
    }
}

// --- practice chooser ---

TEST(ScreensChoose, LayoutOn480x320) {
    GameHarness h;
    h.run(Choose::createScene());
    EXPECT_EQ(h.screenName(), "Choose");
    // Each button here has its own image, so no shared image is passed and the order of the rows
    // does not matter. The back button's menu has z 2, unlike the 1000 of the event buttons, with
    // its caption far above it.
    ExpectLayout(h, {{"butTarget.png", 60, 185, 1000},
                     {"butBalloon.png", 150, 185, 1000},
                     {"but-run.png", 240, 185, 1000},
                     {"butApple.png", 330, 185, 1000},
                     {"but-team.png", 420, 185, 1000},
                     {"butmainpng.png", 240, 75, 2},
                     {"FLETCHWAY", 240, 282.5f, 10000},
                     {"BACK TO MAIN MENU", 240, 75, 1001}});
    EXPECT_EQ(h.label("BACK TO MAIN MENU")->getTag(), 1);
    EXPECT_EQ(dynamic_cast<engine::BitmapLabel*>(h.label("BACK TO MAIN MENU"))->getFontFile(), "Absc50.fnt");
    for (engine::Button* b : h.buttons())
        if (b->getNormalImage() != "butmainpng.png") {
            // The event buttons look the same while held; only the back button has a separate
            // pressed picture.
            EXPECT_EQ(b->getPressedImage(), b->getNormalImage());
        }
    EXPECT_EQ(h.buttonWithImage("butmainpng.png")->getPressedImage(), "mainbutpressed.png");
    EXPECT_AT(Background(h, "backgr.png"), 240, 160);
}

TEST(ScreensChoose, EventButtonsOpenTheirEventInPractice) {
    struct Case {
        float x;
        const char* screen;
    };
    for (const Case& c : {Case{60, "Archery"}, Case{150, "Balloons"}, Case{240, "RunandShoot"},
                          Case{330, "Apple"}, Case{420, "TeamEvent"}}) {
        GameHarness h;
        // The chooser is opened directly, without the title button that normally stores false, so
        // the flag is set by hand.
        h.store().setBool("gfg", false);
        h.run(Choose::createScene());
        h.tap({c.x, 185});
        EXPECT_EQ(h.screenName(), c.screen);
        EXPECT_EQ(h.sounds().front(), "clicked.wav") << c.screen;
        auto* event = dynamic_cast<EventScene*>(h.layer());
        // Stops this test before the null pointer would be used below.
        ASSERT_NE(event, nullptr) << c.screen;
        EXPECT_FALSE(event->isChampionship) << c.screen;
        EXPECT_FALSE(h.store().getBool("gfg"));
    }
}

TEST(ScreensChoose, BackReturnsToTheTitle) {
    GameHarness h;
    h.run(Choose::createScene());
    // The whole store is compared as text, so a change to any key is noticed without naming the
    // keys.
    const std::string storeBefore = h.store().toJson();
    h.tap({240, 75});
    EXPECT_EQ(h.screenName(), "HelloWorld");
    EXPECT_EQ(h.sounds(), Sounds{"clicked.wav"});
    EXPECT_EQ(h.store().toJson(), storeBefore);
}

// --- quit dialog ---

TEST(ScreensQuit, LayoutOn480x320) {
    GameHarness h;
    h.run(QuitLayer::createScene());
    EXPECT_EQ(h.screenName(), "QuitLayer");
    // The z values form layers: the buttons' menus at 3000 stand over the dialog picture at 2000.
    ExpectLayout(h, {{"butyes.png", 165, 160, 3000}, {"butno.png", 315, 160, 3000}});
    EXPECT_EQ(h.buttonWithImage("butyes.png")->getPressedImage(), "butyespressed.png");
    EXPECT_EQ(h.buttonWithImage("butno.png")->getPressedImage(), "butnopressed.png");
    engine::Node* dialog = Background(h, "quitdialog.png");
    EXPECT_AT(dialog, 240, 160);
    EXPECT_EQ(dialog->getLocalZOrder(), 2000);
    EXPECT_FLOAT_EQ(dialog->getScale(), 0.5f);
    EXPECT_AT(Background(h, "backgr.png"), 240, 160);
    // Both buttons stand over the dialog picture.
    for (engine::Button* b : h.buttons())
        EXPECT_TRUE(dialog->getWorldBoundingBox().containsPoint(GameHarness::centre(b)))
            << b->getNormalImage();
    // The dialog is made of pictures alone and has no text labels.
    EXPECT_TRUE(h.texts().empty());
}

TEST(ScreensQuit, YesEndsSilentlyNoReturnsToTheTitle) {
    {
        // The inner block destroys this game before the second one is created, so the two never
        // exist side by side.
        GameHarness h;
        h.run(QuitLayer::createScene());
        const std::string storeBefore = h.store().toJson();
        h.tap({165, 160});
        EXPECT_TRUE(h.director().hasEnded());
        // Ending the program makes no click, unlike the other button.
        EXPECT_TRUE(h.sounds().empty());
        EXPECT_EQ(h.store().toJson(), storeBefore);
    }
    GameHarness h;
    h.run(QuitLayer::createScene());
    h.tap({315, 160});
    EXPECT_FALSE(h.director().hasEnded());
    EXPECT_EQ(h.screenName(), "HelloWorld");
    // This is "click.wav", a different name from the "clicked.wav" of the title and chooser
    // buttons. The list is compared as a whole, so an extra sound would fail too.
    EXPECT_EQ(h.sounds(), Sounds{"click.wav"});
}

}  // namespace
