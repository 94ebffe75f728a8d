// Event skeleton, end of a run: medal award and records, the end-of-event menu and its handlers.
// The runs are played by a probe event that carries each real event's table and roster row.
#include <gtest/gtest.h>

#include "engine/core/label.h"
#include "events/Apple.h"
#include "events/Archery.h"
#include "events/Balloons.h"
#include "events/RunandShoot.h"
#include "events/TeamEvent.h"
#include "framework_helpers.h"

namespace {

// Ends runs on purpose and checks the results: the records in the store, the nodes on the event
// layer, the sounds played and the screen that follows. A test opens a probe or a real event in a
// fresh GameHarness, reaches a score with one tap, then calls DoMedalCheck or GameOver directly
// instead of waiting for gameplay to finish. In a championship the panel's continue button has to
// be tapped before scoring, and the end menu appears 1.5 s after GameOver. Sounds are drained
// before the action under test, because each read returns what was played since the last one.
struct MedalEvent {
    EventCase event;
    EventConfig (*config)();
    const char* key;
    int gold, silver, bronze;
    int endMenuTag;
    const char* next;  // screen that continue opens
};

// Tests pick rows by index (1 is Balloons, 3 is Apple, 4 is TeamEvent), so reordering the table
// changes what they check. The thresholds are repeated here and not read from the roster, so a
// changed threshold there shows up as a failure.
const MedalEvent kEvents[] = {
    {{"Archery", &Archery::createScene}, &Archery::Config, "archery", 70, 60, 50, 1, "Balloons"},
    {{"Balloons", &Balloons::createScene}, &Balloons::Config, "balloon", 60, 40, 20, -100, "RunandShoot"},
    {{"RunandShoot", &RunandShoot::createScene}, &RunandShoot::Config, "run", 70, 30, 10, -55, "Apple"},
    {{"Apple", &Apple::createScene}, &Apple::Config, "apple", 40, 25, 10, 1, "TeamEvent"},
    {{"TeamEvent", &TeamEvent::createScene}, &TeamEvent::Config, "team", 300, 200, 100, -100, "Results"},
};

// The event's factory serves here to find its roster row; the helper builds a scene around the
// probe itself. config() is called anew for each probe, which takes over the result by move.
ScoringProbe* OpenProbe(GameHarness& h, const MedalEvent& m, bool championship) {
    return OpenProbe(h, m.event.make, m.config(), championship);
}

// Opens the event's probe in a championship and presses the panel's continue button.
ScoringProbe* StartChampionshipRun(GameHarness& h, const MedalEvent& m) {
    ScoringProbe* e = OpenProbe(h, m, true);
    // Returning null lets the caller's ASSERT_NE stop the test before a missing menu is
    // dereferenced.
    if (!e || !e->continueMenu) return nullptr;
    h.tapNode(e->continueMenu->getChildren()[0]);
    // Discards the sounds of opening the event and of the tap.
    h.sounds();
    return e;
}

// --- DoMedalCheck ---------------------------------------------------------------------------

TEST(FrameworkMedal, AtAndAroundEveryThreshold) {
    // The medal level indexes both arrays and is also the number stored: 0 none, 1 bronze, 2
    // silver, 3 gold.
    const char* kTexts[] = {"NO MEDAL", "BRONZE MEDAL!", "SILVER MEDAL!", "GOLD MEDAL!"};
    const char* kPictures[] = {"", "bronze.png", "silver.png", "gold.png"};
    for (const MedalEvent& m : kEvents) {
        // Thresholds are inclusive. For Archery (70, 60, 50) the scores are 120 and 70 for gold,
        // 69 and 60 for silver, 59 and 50 for bronze, then 49, 0 and -20 for nothing.
        const std::pair<int, int> scores[] = {
            {m.gold + 50, 3}, {m.gold, 3},       {m.gold - 1, 2}, {m.silver, 2}, {m.silver - 1, 1},
            {m.bronze, 1},    {m.bronze - 1, 0}, {0, 0},          {-20, 0}};
        // One scene per event; each score starts from an empty record and a cleared result.
        GameHarness h;
        ScoringProbe* e = StartChampionshipRun(h, m);
        ASSERT_NE(e, nullptr);
        for (auto [score, medal] : scores) {
            SCOPED_TRACE(std::string(m.event.name) + " score " + std::to_string(score));
            // Without the reset, the gold stored by the first score would stay the best and hide
            // the lower medals that follow.
            h.store().loadJson("{}");
            // Clears the text, picture and panel of the previous score, so the counts below see
            // just the nodes of this check.
            for (int tag : {999, 998, 997}) e->removeChildByTag(tag);
            // The shot is worth the difference to the current total, so it can be negative: going
            // from 120 to 70 scores -50.
            ScoreTo(h, e, score);
            // Taken after the reset and the shot, so the difference measures DoMedalCheck alone:
            // one flush, with or without a medal.
            const int flushes = h.store().flushCount();
            EXPECT_EQ(e->DoMedalCheck(), medal > 0);

            EXPECT_EQ(h.store().getInt(m.key), medal);
            // Without a medal the "last" key is not written at all; reading the absent key then
            // gives 0, which equals the medal level.
            EXPECT_EQ(h.store().has(std::string(m.key) + "last"), medal > 0);
            EXPECT_EQ(h.store().getInt(std::string(m.key) + "last"), medal);
            EXPECT_EQ(h.store().flushCount(), flushes + 1);

            auto panels = ChildrenWithTag(e, 997);
            ASSERT_EQ(panels.size(), 1u);
            EXPECT_EQ(panels[0], e->panelSprite);
            EXPECT_EQ(panels[0]->getImageName(), "medalresult.png");
            EXPECT_EQ(panels[0]->getPosition(), (engine::Vec2{240, 270}));
            EXPECT_EQ(panels[0]->getLocalZOrder(), 100001);

            auto texts = ChildrenWithTag(e, 999);
            ASSERT_EQ(texts.size(), 1u);
            auto* text = dynamic_cast<engine::BitmapLabel*>(texts[0]);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(text->getString(), kTexts[medal]);
            EXPECT_EQ(text->getFontFile(), "AB128.fnt");
            EXPECT_EQ(text->getPosition(), (engine::Vec2{265, 275}));
            EXPECT_FLOAT_EQ(text->getScale(), 0.375f);
            EXPECT_EQ(text->getLocalZOrder(), 100001);

            auto pictures = ChildrenWithTag(e, 998);
            if (medal == 0) {
                EXPECT_TRUE(pictures.empty()) << "no picture without a medal";
            } else {
                ASSERT_EQ(pictures.size(), 1u);
                EXPECT_EQ(pictures[0]->getImageName(), kPictures[medal]);
                EXPECT_EQ(pictures[0]->getPosition(), (engine::Vec2{90, 275}));
                EXPECT_FLOAT_EQ(pictures[0]->getScale(), 0.2f);
                EXPECT_EQ(pictures[0]->getLocalZOrder(), 100001);
            }
        }
    }
}

// Seeds the two medal keys as an earlier run would have left them, then checks how one more result
// changes each of them.
TEST(FrameworkMedal, BestAndLatestKeysAcrossRuns) {
    struct Case {
        const char* what;
        int bestBefore, lastBefore;  // -1: never written
        int score;                   // Balloons: 60 gold, 40 silver, 20 bronze
        int bestAfter, lastAfter;
    };
    // In "silver after gold", 45 points lie between 40 and 60, so the latest becomes 2 while the
    // best stays 3. With 5 points after a gold, the best key is set to 0 and the latest keeps its
    // 3.
    const Case cases[] = {
        {"first medal is best", -1, -1, 20, 1, 1}, {"silver after gold", 3, 3, 45, 3, 2},
        {"bronze after silver", 2, 2, 25, 2, 1},   {"gold after bronze", 1, 1, 70, 3, 3},
        {"no medal after gold", 3, 3, 5, 0, 3},    {"medal after a miss", 0, 3, 41, 2, 2},
    };
    GameHarness h;
    ScoringProbe* e = StartChampionshipRun(h, kEvents[1]);
    ASSERT_NE(e, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h.store().loadJson("{}");
        // A value of -1 leaves the key absent, which is a different starting state from a stored
        // 0.
        if (c.bestBefore >= 0) h.store().setInt("balloon", c.bestBefore);
        if (c.lastBefore >= 0) h.store().setInt("balloonlast", c.lastBefore);
        ScoreTo(h, e, c.score);
        e->DoMedalCheck();
        EXPECT_EQ(h.store().getInt("balloon"), c.bestAfter);
        EXPECT_EQ(h.store().getInt("balloonlast"), c.lastAfter);
        // Other events' records are untouched.
        EXPECT_FALSE(h.store().has("team"));
        // The store was emptied and seeded with balloon keys only, so another event's key could
        // only come from this run.
        EXPECT_FALSE(h.store().has("runlast"));
    }
}

// --- DoGameEndSequence ----------------------------------------------------------------------

TEST(FrameworkEndMenu, TwoButtonsForPracticeMedalAndNoMedal) {
    struct Case {
        const char* what;
        bool championship;
        int score;  // Apple: 40 gold, 25 silver, 10 bronze
        const char* first;
        const char* firstPressed;
        // True without a medal too: the result panel appears after each championship run, and only
        // practice leaves it out.
        bool medalShown;
    };
    // Apple's bronze starts at 10, so 10 and 9 sit on either side of the choice between continue
    // and try again. In practice even a gold score of 99 offers try again.
    const Case cases[] = {
        {"practice, gold score", false, 99, "buttryagain.png", "buttryagainpressed.png", false},
        {"practice, no score", false, 0, "buttryagain.png", "buttryagainpressed.png", false},
        {"championship, medal", true, 10, "butcont.png", "butcontpressed.png", true},
        {"championship, no medal", true, 9, "buttryagain.png", "buttryagainpressed.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameHarness h;
        ScoringProbe* e = OpenProbe(h, kEvents[3], c.championship);
        ASSERT_NE(e, nullptr);
        if (c.championship) h.tapNode(e->continueMenu->getChildren()[0]);
        ScoreTo(h, e, c.score);
        e->GameOver(0.0f);
        EXPECT_EQ(h.store().getInt("applehighScore1"), c.score) << "board entered by GameOver";
        // At 60 ticks a second, 1.5 s is 90 ticks: the menu must be missing after 89 and there
        // after one more.
        h.tick(89);
        EXPECT_EQ(h.buttonWithImage("butquit.png"), nullptr) << "not before 1.5 s";
        h.tick(1);
        engine::Button* quit = h.buttonWithImage("butquit.png");
        ASSERT_NE(quit, nullptr);
        engine::Node* menu = quit->getParent();
        EXPECT_EQ(menu->getParent(), e);
        EXPECT_EQ(menu->getTag(), 1);
        EXPECT_EQ(menu->getLocalZOrder(), 1020);
        EXPECT_EQ(menu->getPosition(), (engine::Vec2{240, 160}));
        ASSERT_EQ(menu->getChildrenCount(), 2u);
        auto* first = dynamic_cast<engine::Button*>(menu->getChildren()[0]);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getNormalImage(), c.first);
        EXPECT_EQ(first->getPressedImage(), c.firstPressed);
        EXPECT_EQ(quit->getPressedImage(), "butquitpressed.png");
        EXPECT_NEAR(GameHarness::centre(first).x, 240, 1e-3);
        // Centres are in window coordinates: 185 and 110 are 25 more and 50 less than the menu's
        // own y of 160.
        EXPECT_NEAR(GameHarness::centre(first).y, 185, 1e-3);
        EXPECT_NEAR(GameHarness::centre(quit).y, 110, 1e-3);
        EXPECT_FLOAT_EQ(first->getScale(), 0.5f);
        EXPECT_FLOAT_EQ(quit->getScale(), 0.5f);
        EXPECT_EQ(ChildrenWithTag(e, 997).size(), c.medalShown ? 1u : 0u);
        if (!c.championship) {
            // Practice must leave the medal keys absent, not merely at 0, even though the score
            // did enter the board.
            EXPECT_FALSE(h.store().has("apple"));
            EXPECT_FALSE(h.store().has("applelast"));
        }
        EXPECT_FALSE(e->isScheduled(&EventScene::DoGameEndSequence)) << "runs once";
    }
}

TEST(FrameworkEndMenu, MenuTagPerEvent) {
    for (const MedalEvent& m : kEvents) {
        SCOPED_TRACE(m.event.name);
        GameHarness h;
        ScoringProbe* e = StartChampionshipRun(h, m);
        ASSERT_NE(e, nullptr);
        // A gold score guarantees the continue button, through which the menu and its tag are
        // found.
        FinishRun(h, e, m.gold);
        engine::Button* next = h.buttonWithImage("butcont.png");
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->getParent()->getTag(), m.endMenuTag);
        EXPECT_EQ(h.buttonWithImage("buttryagain.png"), nullptr);
    }
}

TEST(FrameworkEndMenu, ContinueOpensTheNextEventWithBothClicks) {
    for (const MedalEvent& m : kEvents) {
        SCOPED_TRACE(m.event.name);
        GameHarness h;
        ScoringProbe* e = StartChampionshipRun(h, m);
        ASSERT_NE(e, nullptr);
        // Bronze is the lowest score that still offers continue.
        FinishRun(h, e, m.bronze);
        h.sounds();
        h.tapNode(h.buttonWithImage("butcont.png"));
        EXPECT_EQ(h.sounds(), (std::vector<std::string>{"clicked.wav", "click.wav"}));
        // The tap's single tick is enough to apply the scene change, so the next screen is already
        // running here.
        EXPECT_EQ(h.screenName(), m.next);
        // The flag has to survive the change, since it is what makes the next event open as part
        // of the championship.
        EXPECT_TRUE(h.store().getBool("gfg"));
    }
}

TEST(FrameworkEndMenu, TryAgainInAChampionshipRemovesTheMedalAndShowsThePanelAgain) {
    GameHarness h;
    ScoringProbe* e = StartChampionshipRun(h, kEvents[1]);
    ASSERT_NE(e, nullptr);
    // 19 is one point short of the Balloons bronze, so the menu offers try again.
    FinishRun(h, e, 19);
    EXPECT_NE(h.label("NO MEDAL"), nullptr);
    engine::Button* again = h.buttonWithImage("buttryagain.png");
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(ChildrenWithTag(e, -100).size(), 1u);
    h.sounds();
    h.tapNode(again);

    EXPECT_EQ(h.sounds(), std::vector<std::string>{"clicked.wav"});
    EXPECT_TRUE(ChildrenWithTag(e, -100).empty()) << "end-of-event menu removed";
    EXPECT_EQ(h.buttonWithImage("buttryagain.png"), nullptr);
    EXPECT_EQ(h.buttonWithImage("butquit.png"), nullptr);
    EXPECT_EQ(h.label("NO MEDAL"), nullptr);
    EXPECT_TRUE(ChildrenShowing(e, "medalresult.png").empty());
    // The tags now belong to the fresh requirement panel, one node each.
    const char* kPanelTexts[] = {"Balloon Pop", "60 Points", "40 Points", "20 Points"};
    // Tag 999 maps to text 0 and 996 to text 3. The result used 999 and 997 as well, so a leftover
    // node would make a count two.
    for (int tag = 999; tag >= 996; --tag) {
        auto tagged = ChildrenWithTag(e, tag);
        ASSERT_EQ(tagged.size(), 1u) << tag;
        EXPECT_EQ(TextOf(tagged[0]), kPanelTexts[999 - tag]);
    }
    ASSERT_NE(e->panelSprite, nullptr);
    EXPECT_EQ(e->panelSprite->getImageName(), "medalreq.png");
    EXPECT_NE(e->continueMenu, nullptr);
    EXPECT_EQ(e->totalScore, 0) << "run reset";
}

TEST(FrameworkEndMenu, TryAgainAfterAMedalOfAnEarlierRunRemovesAllFourTags) {
    // A medal run's picture (998) and panel (997) must go too; the restart then shows the panel.
    GameHarness h;
    // Team Event gives bronze from 100 and silver from 200, so 150 yields the bronze picture
    // checked below.
    ScoringProbe* e = StartChampionshipRun(h, kEvents[4]);
    ASSERT_NE(e, nullptr);
    ScoreTo(h, e, 150);
    e->DoMedalCheck();
    ASSERT_EQ(ChildrenWithTag(e, 998).size(), 1u);
    // Called directly because a medal run's menu has continue in place of try again, so no tap
    // leads here.
    e->ReStartGame(nullptr);
    EXPECT_TRUE(ChildrenShowing(e, "bronze.png").empty());
    EXPECT_TRUE(ChildrenShowing(e, "medalresult.png").empty());
    EXPECT_EQ(h.label("BRONZE MEDAL!"), nullptr);
    EXPECT_EQ(TextOf(e->getChildByTag(999)), "Team Event");
}

TEST(FrameworkEndMenu, QuitOnTheEndMenuGoesToTheTitle) {
    GameHarness h;
    // Uses the real event in practice, not the probe, and ends it without setting a score.
    EventScene* e = OpenEvent(h, &TeamEvent::createScene, false);
    ASSERT_NE(e, nullptr);
    FinishRun(h, e);
    h.sounds();
    h.tapNode(h.buttonWithImage("butquit.png"));
    EXPECT_EQ(h.sounds(), std::vector<std::string>{"click.wav"});
    EXPECT_EQ(h.screenName(), "HelloWorld");
}

TEST(FrameworkEndMenu, GameOverShowsTheFinalScoreAndItsCrowd) {
    struct Case {
        int score;
        std::vector<std::string> sounds;
    };
    struct EventCrowd {
        const MedalEvent& event;
        std::vector<Case> cases;
    };
    // Each row brackets where the reaction changes. For Apple, 21 brings the small crowd, 6
    // clapping, 5 silence and 4 a boo.
    const EventCrowd events[] = {
        {kEvents[0], {{81, {"smallcrowd.wav"}}, {61, {"clapping.wav"}}, {60, {}}}},
        {kEvents[1], {{31, {"smallcrowd.wav"}}, {30, {"clapping.wav"}}, {10, {"clapping.wav"}}, {9, {}}}},
        {kEvents[2], {{81, {"smallcrowd.wav"}}, {61, {"clapping.wav"}}, {60, {}}}},
        {kEvents[3], {{21, {"smallcrowd.wav"}}, {6, {"clapping.wav"}}, {5, {}}, {4, {"boo.wav"}}}},
        {kEvents[4], {{81, {"smallcrowd.wav"}}, {80, {"clapping.wav"}}, {60, {}}}},
    };
    for (const EventCrowd& ev : events) {
        GameHarness h;
        ScoringProbe* e = OpenProbe(h, ev.event, false);
        ASSERT_NE(e, nullptr);
        // Waits out the instruction sign shown at the start of a practice run.
        h.wait(2.0);
        for (const Case& c : ev.cases) {
            SCOPED_TRACE(std::string(ev.event.event.name) + " " + std::to_string(c.score));
            ScoreTo(h, e, c.score);
            // Drops whatever the scoring tap played, leaving only the sounds of GameOver.
            h.sounds();
            const std::uint64_t moments = engine::Director::get().shareableMoments();
            e->GameOver(0.0f);
            EXPECT_EQ(h.sounds(), c.sounds);
            EXPECT_EQ(engine::Director::get().shareableMoments(), moments + 1)
                << "the run is worth sharing now";
            // The lookup returns the first label with exactly this text, so the scores listed for
            // one event must differ.
            engine::Node* final = h.label("Final Score " + std::to_string(c.score));
            ASSERT_NE(final, nullptr);
            EXPECT_EQ(final->getPosition(), (engine::Vec2{240, 160}));
            EXPECT_EQ(final->getLocalZOrder(), 1000);
            h.tick(30);  // grown to full size in 0.5 s
            EXPECT_FLOAT_EQ(final->getScale(), 1.0f);
            // Together with the 30 ticks before, this makes 1.5 s, so the end sequence has also
            // come due before the next score is played on the same probe.
            h.tick(60);  // faded out over 2 × s = 1 s
            EXPECT_EQ(final->getOpacity(), 0);
        }
    }
}

}  // namespace
