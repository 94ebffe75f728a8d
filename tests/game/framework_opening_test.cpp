// Event skeleton, opening of a run: the instruction sign (practice), the requirement panel
// (championship), its continue button, the scoreboard and the quit button.
#include <gtest/gtest.h>

#include <cmath>

#include "app/HelloWorld.h"
#include "engine/core/label.h"
#include "events/Apple.h"
#include "events/Archery.h"
#include "events/Balloons.h"
#include "events/RunandShoot.h"
#include "events/TeamEvent.h"
#include "framework_helpers.h"

namespace {

// Kept apart from kFour because the loops over kFour assert things that do not hold for it: its
// sign comes back on each start, and on the 512x384 window its continue button sits at y 90
// instead of 100.
const EventCase kArchery = {"Archery", &Archery::createScene};
// The order matters. Tests below pick rows by index, such as kFour[2] for Apple, and the quit test
// chooses practice or championship from the position, so a new or moved entry means checking those
// uses.
const EventCase kFour[] = {{"Balloons", &Balloons::createScene},
                           {"RunandShoot", &RunandShoot::createScene},
                           {"Apple", &Apple::createScene},
                           {"TeamEvent", &TeamEvent::createScene}};

// The ASSERT only leaves this helper, not the test that called it. It stops the null dereference
// on the next lines, but a caller that goes on to use the node needs its own null check.
void ExpectAt(const engine::Node* n, float x, float y, const char* what) {
    ASSERT_NE(n, nullptr) << what;
    EXPECT_FLOAT_EQ(n->getPosition().x, x) << what;
    EXPECT_FLOAT_EQ(n->getPosition().y, y) << what;
}

// --- instruction sign -------------------------------------------------------------------------

TEST(FrameworkSign, HoldsTwoSecondsThenFadesInHalfASecondAndStartsPlay) {
    GameHarness h;
    // OpenEvent gives null when the layer is not an EventScene, and the static_cast passes null
    // through unchanged, so the ASSERT below still catches a failed opening.
    auto* e = static_cast<Balloons*>(OpenEvent(h, &Balloons::createScene, false));
    ASSERT_NE(e, nullptr);
    auto signs = ChildrenShowing(e, "backsign.png");
    ASSERT_EQ(signs.size(), 1u);
    engine::Node* title = h.label("BALLOON SHOOT!");
    engine::Node* line = h.label("60 SECONDS - DON'T MISS TO INCREASE MULTIPLIER");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(line, nullptr);
    const engine::Node* parts[] = {signs[0], title, line};

    // The harness steps 60 ticks to the second, so the 2 s hold is 120 ticks. Stopping at 119 and
    // then adding one pins the start of play to the exact tick, which a single wait of 2 s would
    // not do.
    h.tick(119);  // still holding, play not started
    for (auto* n : parts) {
        EXPECT_EQ(n->getOpacity(), 255);
        EXPECT_FLOAT_EQ(n->getScale(), 0.5f);
    }
    EXPECT_FALSE(e->playing);
    EXPECT_EQ(h.label("Time: 30"), nullptr);

    h.tick(1);  // 2 s: StartRound runs once
    EXPECT_TRUE(e->playing);
    EXPECT_NE(h.label("Score: 0"), nullptr);
    EXPECT_NE(h.label("Time: 30"), nullptr);

    h.tick(15);  // half way through the fade
    // The fade lasts 30 ticks, so after 15 the opacity is about 255 / 2 = 127.5. The tolerance of
    // 2 leaves room for rounding and for how the first step of the fade is counted.
    for (auto* n : parts) EXPECT_NEAR(n->getOpacity(), 127, 2);
    h.tick(15);  // 2.5 s: faded out, still in the scene
    for (auto* n : parts) {
        EXPECT_EQ(n->getOpacity(), 0);
        EXPECT_EQ(n->getParent(), e);
    }
    EXPECT_FALSE(e->isScheduled(&EventScene::StartRound));
    // This is the first read of the sound log in this test, so it covers everything from the
    // opening to the end of the fade.
    EXPECT_TRUE(h.sounds().empty());
}

// Only Apple has a different title height, 185 instead of 210. The second line is expected at y
// 120 for all five events, so it is written into the check and not into the table.
TEST(FrameworkSign, LaidOutOn480x320) {
    struct Case {
        EventCase event;
        const char* title;
        const char* line;
        float titleY;
    };
    const Case cases[] = {
        {kArchery, "NORMAL ARCHERY", "3 ROUNDS - 3 SHOTS", 210},
        {kFour[0], "BALLOON SHOOT!", "60 SECONDS - DON'T MISS TO INCREASE MULTIPLIER", 210},
        {kFour[1], "ARCHERY HURDLES!", "20 ARROWS - DON'T HIT STUFF", 210},
        {kFour[2], "APPLE SHOOT!", "10 SHOTS - DON'T HIT MAN", 185},
        {kFour[3], "TEAM EVENT!", "60 SECONDS - DON'T MISS TO GET MULTIPIER", 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.name);
        // A new harness per row keeps the scene and the stored values of one event from reaching
        // the next.
        GameHarness h;
        EventScene* e = OpenEvent(h, c.event.make, false);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(h.screenName(), c.event.name);
        auto signs = ChildrenShowing(e, "backsign.png");
        ASSERT_EQ(signs.size(), 1u);
        ExpectAt(signs[0], 240, 160, "sign");
        EXPECT_EQ(signs[0]->getLocalZOrder(), 999);
        EXPECT_FLOAT_EQ(signs[0]->getScale(), 0.5f);

        // Both pairs must deduce to the same type for the braced list to compile, which is why the
        // fixed height is written 120.0f: a plain 120 would make the second pair hold an int.
        for (auto [text, y] : {std::pair{c.title, c.titleY}, std::pair{c.line, 120.0f}}) {
            auto* label = dynamic_cast<engine::BitmapLabel*>(h.label(text));
            ASSERT_NE(label, nullptr) << text;
            ExpectAt(label, 240, y, text);
            EXPECT_EQ(label->getParent(), e);
            EXPECT_EQ(label->getFontFile(), "Absc50.fnt");
            EXPECT_FLOAT_EQ(label->getMaxLineWidth(), 350);
            EXPECT_EQ(label->getAlignment(), engine::TextAlign::Center);
            EXPECT_EQ(label->getLocalZOrder(), 1000);
            EXPECT_FLOAT_EQ(label->getScale(), 0.5f);
        }
        // No requirement panel in practice.
        EXPECT_TRUE(ChildrenShowing(e, "medalreq.png").empty());
        EXPECT_EQ(e->panelSprite, nullptr);
    }
}

TEST(FrameworkSign, ShownOnlyOnTheFirstStartOfTheFourEvents) {
    for (const EventCase& c : kFour) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        EventScene* e = OpenEvent(h, c.make, false);
        ASSERT_NE(e, nullptr);
        // The flag is already down after opening, before the sign has finished: the opening itself
        // uses up the first start, not the beginning of play.
        EXPECT_FALSE(e->firstStart);
        h.wait(2.0);
        FinishRun(h, e);
        engine::Button* again = h.buttonWithImage("buttryagain.png");
        ASSERT_NE(again, nullptr);
        // Drops what was logged during the run and its ending, so that the comparison after the
        // tap sees the button's click alone.
        h.sounds();
        h.tapNode(again);
        EXPECT_EQ(h.sounds(), std::vector<std::string>{"clicked.wav"});
        // No second sign: play is on at once, and no StartRound is pending.
        EXPECT_EQ(ChildrenShowing(e, "backsign.png").size(), 1u);
        EXPECT_FALSE(e->isScheduled(&EventScene::StartRound));
        EXPECT_EQ(h.buttonWithImage("buttryagain.png"), nullptr);
        EXPECT_FALSE(e->firstStart);
    }
}

// Faded signs are not removed, so the number of sign sprites equals the number of starts: 1 after
// opening, 2 after the first retry, 3 after the second. A pending StartRound on each pass shows
// that the hold is armed again too.
TEST(FrameworkSign, NormalArcheryShowsItOnEveryStart) {
    GameHarness h;
    EventScene* e = OpenEvent(h, &Archery::createScene, false);
    ASSERT_NE(e, nullptr);
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        EXPECT_EQ(ChildrenShowing(e, "backsign.png").size(), static_cast<std::size_t>(start));
        EXPECT_TRUE(e->isScheduled(&EventScene::StartRound));
        h.wait(2.0);
        EXPECT_FALSE(e->isScheduled(&EventScene::StartRound));
        // Calls the end sequence directly instead of going through GameOver, so the retry button
        // is there after one tick and the 1.5 s wait of FinishRun is not needed.
        e->DoGameEndSequence(0.0f);
        h.tick();
        engine::Button* again = h.buttonWithImage("buttryagain.png");
        ASSERT_NE(again, nullptr);
        h.tapNode(again);
    }
}

// --- requirement panel ------------------------------------------------------------------------

TEST(FrameworkPanel, TextsTagsAndPositionsOn480x320) {
    struct Case {
        EventCase event;
        const char* name;
        const char* gold;
        const char* silver;
        const char* bronze;
    };
    const Case cases[] = {
        {kArchery, "Archery", "70 Points", "60 Points", "50 Points"},
        {kFour[0], "Balloon Pop", "60 Points", "40 Points", "20 Points"},
        {kFour[1], "Run'n'Shoot", "70 Points", "30 Points", "10 Points"},
        {kFour[2], "Apple", "40 Points", "25 Points", "10 Points"},
        {kFour[3], "Team Event", "300 Points", "200 Points", "100 Points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.name);
        GameHarness h;
        EventScene* e = OpenEvent(h, c.event.make, true);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->isChampionship);
        EXPECT_TRUE(ChildrenShowing(e, "backsign.png").empty()) << "no sign in a championship";

        ASSERT_NE(e->panelSprite, nullptr);
        EXPECT_EQ(e->panelSprite->getImageName(), "medalreq.png");
        ExpectAt(e->panelSprite, 240, 170, "panel");
        EXPECT_EQ(e->panelSprite->getLocalZOrder(), 100001);
        EXPECT_FLOAT_EQ(e->panelSprite->getScale(), 0.5f);

        struct Row {
            int tag;
            const char* text;
            const char* font;
            float y;
            float scale;
        };
        // The tags run down from 999 in the order the texts are listed. The test for the continue
        // button uses the same four tags to prove that the texts are gone, so a changed tag must
        // be changed there as well.
        const Row rows[] = {{999, c.name, "AB128.fnt", 290, 0.325f},
                            {998, c.gold, "AB64.fnt", 230, 0.5f},
                            {997, c.silver, "AB64.fnt", 175, 0.5f},
                            {996, c.bronze, "AB64.fnt", 120, 0.5f}};
        // Starts above any screen height so that the first row passes; after that each height must
        // be below the last: 290, 230, 175, 120.
        float previousY = 1e9f;
        for (const Row& r : rows) {
            auto tagged = ChildrenWithTag(e, r.tag);
            // Exactly one match also proves that no other direct child of the layer shares the
            // tag, which a lookup of the first match would hide.
            ASSERT_EQ(tagged.size(), 1u) << r.tag;
            auto* label = dynamic_cast<engine::BitmapLabel*>(tagged[0]);
            ASSERT_NE(label, nullptr) << r.tag;
            EXPECT_EQ(label->getString(), r.text);
            EXPECT_EQ(label->getFontFile(), r.font);
            ExpectAt(label, 240, r.y, r.text);
            EXPECT_FLOAT_EQ(label->getScale(), r.scale);
            EXPECT_EQ(label->getLocalZOrder(), 100001);
            EXPECT_LT(r.y, previousY) << "listed top to bottom";
            previousY = r.y;
        }

        ASSERT_NE(e->continueMenu, nullptr);
        EXPECT_EQ(e->continueMenu->getLocalZOrder(), 100001);
        EXPECT_FLOAT_EQ(e->continueMenu->getScale(), 0.375f);
        // The single child is relied on elsewhere: OpenAndStartPlay and the tests below press
        // continue by taking child 0 of this menu.
        ASSERT_EQ(e->continueMenu->getChildrenCount(), 1u);
        auto* button = dynamic_cast<engine::Button*>(e->continueMenu->getChildren()[0]);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getNormalImage(), "butcont.png");
        EXPECT_EQ(button->getPressedImage(), "butcontpressed.png");
        engine::Vec2 centre = GameHarness::centre(button);
        EXPECT_NEAR(centre.x, 240, 1e-3);
        EXPECT_NEAR(centre.y, 70, 1e-3);

        // The panel waits: nothing starts by itself.
        h.wait(5.0);
        EXPECT_NE(e->panelSprite, nullptr);
        EXPECT_FALSE(e->isScheduled(&EventScene::StartRound));
    }
}

// The x is half the window's width in each case, such as 568 / 2 = 284. The y is 70 on the
// 320-high windows whatever their width, while at 384 it becomes 100 for the four events and 90
// for Archery.
TEST(FrameworkPanel, ContinueButtonCentreByWindow) {
    struct Case {
        engine::Size window;
        float x, y;
    };
    // Every event on the 384-high window, where the raise matters; the wide ones once.
    std::vector<std::pair<EventCase, Case>> runs;
    for (const EventCase& ev : kFour) runs.push_back({ev, {{512, 384}, 256, 100}});
    runs.push_back({kArchery, {{512, 384}, 256, 90}});
    runs.push_back({kArchery, {{480, 320}, 240, 70}});
    runs.push_back({kFour[0], {{480, 320}, 240, 70}});
    runs.push_back({kFour[3], {{568, 320}, 284, 70}});
    for (const auto& [ev, c] : runs) {
        {
            SCOPED_TRACE(std::string(ev.name) + " " + std::to_string(int(c.window.width)) + "x" +
                         std::to_string(int(c.window.height)));
            GameHarness h(c.window);
            EventScene* e = OpenEvent(h, ev.make, true);
            ASSERT_NE(e, nullptr);
            ASSERT_NE(e->continueMenu, nullptr);
            EXPECT_FLOAT_EQ(e->continueMenu->getPosition().x, c.x);
            EXPECT_FLOAT_EQ(e->continueMenu->getPosition().y, c.y);
            // The button's own centre is compared with the menu's expected y, so the button has to
            // sit on the menu's origin. Moving the button inside the menu would fail here even
            // with the menu's position unchanged.
            EXPECT_NEAR(GameHarness::centre(e->continueMenu->getChildren()[0]).y, c.y, 1e-3);
        }
    }
}

TEST(FrameworkPanel, ContinueRemovesThePanelAtOnceSilentlyAndStartsPlay) {
    for (const EventCase& c : kFour) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        EventScene* e = OpenEvent(h, c.make, true);
        ASSERT_NE(e, nullptr);
        h.tick();
        h.sounds();
        // Counted after one tick and just before the tap, so the difference measured below comes
        // from the continue button and the start of play, not from the opening.
        const std::size_t before = e->getChildrenCount();
        h.tapNode(e->continueMenu->getChildren()[0]);

        EXPECT_TRUE(h.sounds().empty());
        // Panel, menu and four texts go; archery hurdles' start adds its "GO!" label.
        const std::size_t madeByStart = h.label("GO!") ? 1 : 0;
        // The six are one panel sprite, one menu and four labels. For an event without the "GO!"
        // label the count falls by 6; with it, by 5. An event whose start adds some other child
        // needs its own term here.
        EXPECT_EQ(e->getChildrenCount(), before - 6 + madeByStart);
        for (int tag : {999, 998, 997, 996}) EXPECT_TRUE(ChildrenWithTag(e, tag).empty()) << tag;
        EXPECT_TRUE(ChildrenShowing(e, "medalreq.png").empty());
        EXPECT_EQ(h.buttonWithImage("butcont.png"), nullptr);
        // Both members must be cleared along with the nodes, since otherwise they would point at
        // children that have left the scene.
        EXPECT_EQ(e->panelSprite, nullptr);
        EXPECT_EQ(e->continueMenu, nullptr);
        EXPECT_NE(h.label("Score: 0"), nullptr) << "play started in the same tick";
    }
}

// --- scoreboard and quit button ----------------------------------------------------------------

TEST(FrameworkScoreboard, StartTextsAndLayoutOn480x320ThenTheEventsTexts) {
    struct Case {
        EventCase event;
        float fontSize;
        const char* left;
        const char* right;
    };
    const Case cases[] = {{kFour[0], 20, "Score: 0", "Time: 30"},
                          {kFour[1], 20, "Score: 0", "Arrows: 20"},
                          {kFour[2], 25, "Score: 0", "Arrows: 0"},
                          {kFour[3], 20, "Score: 0", "Time: 30"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.name);
        GameHarness h;
        // Opened as a championship because the panel holds play back until it is pressed, which
        // leaves time to read the starting texts. The panel's own texts are bitmap labels, so the
        // TTF filter finds only the two scoreboard labels.
        EventScene* e = OpenEvent(h, c.event.make, true);
        ASSERT_NE(e, nullptr);
        auto ttf = h.all([](engine::Node* n) { return dynamic_cast<engine::TtfLabel*>(n) != nullptr; });
        ASSERT_EQ(ttf.size(), 2u);
        // Draw order puts the z 1000 label before the z 10000 one.
        auto* right = static_cast<engine::TtfLabel*>(ttf[0]);
        auto* left = static_cast<engine::TtfLabel*>(ttf[1]);
        EXPECT_EQ(left->getString(), "0.0");
        EXPECT_EQ(right->getString(), "0.0");
        ExpectAt(left, 140, 300, "left");
        ExpectAt(right, 290, 300, "right");
        EXPECT_EQ(left->getLocalZOrder(), 10000);
        EXPECT_EQ(right->getLocalZOrder(), 1000);
        for (auto* l : {left, right}) {
            EXPECT_EQ(l->getParent(), e);
            EXPECT_EQ(l->getFontFile(), "scoreboard.ttf");
            EXPECT_FLOAT_EQ(l->getFontSize(), c.fontSize);
            EXPECT_EQ(l->getColor(), (engine::Color3B{255, 134, 13}));
            EXPECT_EQ(l->getAnchorPoint(), (engine::Vec2{0.5f, 0.5f}));
        }
        // The two label pointers are kept across the start of play, so the checks after the tap
        // also show that the event rewrites the existing labels and does not replace them.
        h.tapNode(e->continueMenu->getChildren()[0]);
        EXPECT_EQ(left->getString(), c.left);
        EXPECT_EQ(right->getString(), c.right);
    }
}

TEST(FrameworkQuit, ButtonAtTopLeftGoesToTheTitleWithClick) {
    for (const EventCase& c : kFour) {
        // Alternate: the quit button works during the sign and during the panel.
        const bool championship = &c - kFour == 1 || &c - kFour == 3;
        {
            SCOPED_TRACE(std::string(c.name) + (championship ? " championship" : " practice"));
            GameHarness h;
            EventScene* e = OpenEvent(h, c.make, championship);
            ASSERT_NE(e, nullptr);
            engine::Button* quit = h.buttonWithImage("quit.png");
            ASSERT_NE(quit, nullptr);
            EXPECT_EQ(quit->getPressedImage(), "quit.png");
            // Scale, position and draw order belong to the menu that holds the button, so they are
            // read from the parent.
            engine::Node* menu = quit->getParent();
            EXPECT_EQ(menu->getParent(), e);
            EXPECT_EQ(menu->getLocalZOrder(), 1000);
            EXPECT_FLOAT_EQ(menu->getScale(), 0.5f);
            EXPECT_FLOAT_EQ(menu->getPositionX(), 22.5f);
            EXPECT_FLOAT_EQ(menu->getPositionY(), 297.5f);
            h.sounds();
            h.tapNode(quit);  // works at any time, here during the sign or the panel
            EXPECT_EQ(h.sounds(), std::vector<std::string>{"click.wav"});
            EXPECT_EQ(h.screenName(), "HelloWorld");
            EXPECT_EQ(h.store().getBool("gfg"), championship) << "quitting leaves the flag alone";
        }
    }
}

TEST(FrameworkAssembly, BackgroundsAndSceneFlagsPerEvent) {
    struct Case {
        EventCase event;
        const char* background;  // "" = none at assembly
        engine::Vec2 anchor;
        engine::Vec2 at;
    };
    const Case cases[] = {{kFour[0], "gamebackballoons.png", {0.5f, 0}, {240, 0}},
                          {kFour[1], "", {}, {}},
                          {kFour[2], "gamebackroll.png", {0.5f, 0.5f}, {240, 160}},
                          {kFour[3], "gamebackteam.png", {0.5f, 0}, {240, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.name);
        GameHarness h;
        // Must be stored before the event opens. The 40 turns into a designScale of 0.4, and the
        // background's scale has to follow it; the value differs from the 0.5 expected in the sign
        // tests, so a fixed scale would be noticed.
        h.store().setInt("scale", 40);  // the layout follows the stored scale
        EventScene* e = OpenEvent(h, c.event.make, false);
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->designScale, 0.4f);
        EXPECT_EQ(e->winSize, (engine::Size{480, 320}));
        EXPECT_EQ(e->layoutOffsetY, 0);
        EXPECT_FALSE(e->isChampionship);
        h.store().setBool("gfg", true);  // read once, at creation
        h.tick();
        EXPECT_FALSE(e->isChampionship);
        if (*c.background) {
            auto backs = ChildrenShowing(e, c.background);
            ASSERT_EQ(backs.size(), 1u);
            EXPECT_EQ(backs[0]->getAnchorPoint(), c.anchor);
            EXPECT_EQ(backs[0]->getPosition(), c.at);
            EXPECT_FLOAT_EQ(backs[0]->getScale(), 0.4f);
            EXPECT_EQ(backs[0]->getLocalZOrder(), 0);
        }
    }
}

TEST(FrameworkAssembly, RunandShootLaysItsScrollingPiecesSideBySide) {
    GameHarness h;
    EventScene* e = OpenEvent(h, &RunandShoot::createScene, false);
    ASSERT_NE(e, nullptr);
    engine::Node* a = e->getChildByTag(RunandShoot::kBackPieceA);
    engine::Node* b = e->getChildByTag(RunandShoot::kBackPieceB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The centres are 852 - 284 = 568 apart, and 284 is half of 568. Pieces 568 wide and centred
    // on these points cover 0 to 568 and 568 to 1136, meeting without a gap.
    EXPECT_EQ(a->getPosition(), (engine::Vec2{284, 160}));
    EXPECT_EQ(b->getPosition(), (engine::Vec2{852, 160}));
    EXPECT_EQ(a->getLocalZOrder(), -1);
}

TEST(FrameworkAssembly, TouchListenersOnlyWhereTheEventTakesTouches) {
    for (const EventCase& c : kFour) {
        SCOPED_TRACE(c.name);
        GameHarness h;
        EventScene* e = OpenEvent(h, c.make, false);
        ASSERT_NE(e, nullptr);
        // The name is a plain C string, so it is wrapped in std::string to compare the text and
        // not the pointers.
        const bool listens = std::string(c.name) == "Balloons" || std::string(c.name) == "TeamEvent";
        EXPECT_EQ(e->getTouchHandlers() != nullptr, listens);
        h.tap({300, 150});  // a touch away from the buttons changes nothing
        EXPECT_EQ(h.screenName(), c.name);
    }
}

}  // namespace
