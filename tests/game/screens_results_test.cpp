// The high-score screen, the championship results and the final ceremony.
#include <gtest/gtest.h>

#include <array>

#include "harness.h"
#include "screens/Final.h"
#include "screens/HighScores.h"
#include "screens/Results.h"
#include "screens_helpers.h"

namespace {

using Sounds = std::vector<std::string>;
using Medals = std::array<int, 5>;
// Board names in the order of the events. Position i here belongs to position i of a Medals array
// and to row i of the results screen, so reordering one means reordering the others.
const std::array<const char*, 5> kKeys{"archery", "balloon", "run", "apple", "team"};

// Writes the latest medals under keys such as "archerylast". The tests call it before they create
// a screen, so the values are in place when the screen is built.
void StoreLatestMedals(GameHarness& h, const Medals& medals) {
    for (int i = 0; i < 5; ++i) h.store().setInt(std::string(kKeys[i]) + "last", medals[i]);
}

// Text of the one child with this tag. Zero or several matches give a text like "<2 nodes>"
// instead, so a row left over from an earlier page shows up as a readable mismatch.
std::string RowText(const engine::Node* layer, int tag) {
    auto found = ScreenChildrenWithTag(layer, tag);
    return found.size() == 1 ? GameHarness::textOf(found[0]) : "<" + std::to_string(found.size()) + " nodes>";
}

// Counts value rows, tagged 101 to 105, and date rows, tagged 201 to 205. A full page gives 10;
// after paging, a larger count would mean that old rows stayed behind.
int RowLabelCount(const engine::Node* layer) {
    int n = 0;
    for (engine::Node* c : layer->getChildren())
        if ((c->getTag() >= 101 && c->getTag() <= 105) || (c->getTag() >= 201 && c->getTag() <= 205)) ++n;
    return n;
}

// --- high scores ---

constexpr engine::Vec2 kLeftArrow{40, 295}, kRightArrow{440, 295};

// The static cast does no check, so this may be called only while the high-score screen is
// showing.
std::string PageTitle(GameHarness& h) {
    return static_cast<HighScores*>(h.layer())->titleLabel->getString();
}

TEST(ScreensHighScores, LayoutOn480x320) {
    GameHarness h;
    // One real entry gives the first row some longer text, which the check of its left edge at the
    // end needs.
    h.store().setInt("balloonhighScore1", 120);
    h.store().setString("balloonhighScoreDate1", "07-Mar-2024");
    h.run(HighScores::createScene());
    auto* screen = static_cast<HighScores*>(h.layer());
    EXPECT_EQ(h.screenName(), "HighScores");
    EXPECT_EQ(screen->rowStep, 32);
    EXPECT_AT(screen->titleLabel, 240, 295);
    EXPECT_EQ(screen->titleLabel->getFontFile(), "AB128.fnt");
    EXPECT_FLOAT_EQ(screen->titleLabel->getScale(), 0.5f);
    EXPECT_AT(h.buttonWithImage("butleft.png"), 40, 295);
    EXPECT_AT(h.buttonWithImage("butright.png"), 440, 295);
    EXPECT_EQ(h.buttonWithImage("butleft.png")->getPressedImage(), "butleftpressed.png");
    EXPECT_EQ(h.buttonWithImage("butright.png")->getPressedImage(), "butrightpressed.png");
    engine::Button* back = h.buttonWithImage("butmainpng.png");
    EXPECT_AT(back, 240, 37.5f);
    EXPECT_EQ(back->getPressedImage(), "butmainpng.png");
    EXPECT_AT(h.label("BACK TO MAIN MENU"), 240, 37.5f);
    EXPECT_EQ(h.label("BACK TO MAIN MENU")->getTag(), 1);

    // The rows descend by rowStep: 238, then 238 - 32 = 206, down to 110.
    const float rowY[] = {238, 206, 174, 142, 110};
    for (int p = 1; p <= 5; ++p) {
        SCOPED_TRACE(p);
        // A place has two labels, and the hundreds of the tag select the column: 10p is the value
        // and 20p the date, so place 3 has 103 and 203.
        for (int tag : {100 + p, 200 + p}) {
            auto found = ScreenChildrenWithTag(screen, tag);
            ASSERT_EQ(found.size(), 1u);
            auto* label = dynamic_cast<engine::BitmapLabel*>(found[0]);
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->getFontFile(), "Absc50.fnt");
            // Anchored at the left edge and half the height, so x stays the start of the text and
            // the column lines up for short and long values.
            EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0.0f, 0.5f));
            EXPECT_EQ(label->getLocalZOrder(), 100);
            EXPECT_FLOAT_EQ(label->getScale(), 0.5f);
            EXPECT_AT(label, tag < 200 ? 120.0f : 250.0f, rowY[p - 1]);
        }
    }
    // A filled row shows its left end at x = 120 whatever its length.
    EXPECT_NEAR(ScreenChildrenWithTag(screen, 101)[0]->getWorldBoundingBox().getMinX(), 120.0f, 1e-3);
}

TEST(ScreensHighScores, OpensOnTheBalloonBoardAndShowsEachPlace) {
    GameHarness h;
    // Only four places are written, which leaves the fifth to show what an empty place looks like.
    // The two equal scores must appear as two rows.
    const int values[] = {90, 75, 75, 10};
    for (int p = 1; p <= 4; ++p) {
        h.store().setInt("balloonhighScore" + std::to_string(p), values[p - 1]);
        h.store().setString("balloonhighScoreDate" + std::to_string(p),
                            "0" + std::to_string(p) + "-Jan-2024");
    }
    // A decoy: if the screen opened on the first board instead, 999 would appear in the top row.
    h.store().setInt("archeryhighScore1", 999);
    h.run(HighScores::createScene());
    EXPECT_EQ(PageTitle(h), "Balloon Pop");
    engine::Layer* l = h.layer();
    EXPECT_EQ(RowText(l, 101), "1: 90");
    EXPECT_EQ(RowText(l, 201), "01-Jan-2024");
    EXPECT_EQ(RowText(l, 103), "3: 75");
    EXPECT_EQ(RowText(l, 204), "04-Jan-2024");
    EXPECT_EQ(RowText(l, 105), "5: 0");  // an empty place
    EXPECT_EQ(RowText(l, 205), "");
}

TEST(ScreensHighScores, ANeverPlayedBoardShowsZerosAndNoDates) {
    GameHarness h;
    h.run(HighScores::createScene());
    for (int p = 1; p <= 5; ++p) {
        // Keys that were never written show as 0, so the screen can be opened before any event has
        // been played.
        EXPECT_EQ(RowText(h.layer(), 100 + p), std::to_string(p) + ": 0");
        EXPECT_EQ(RowText(h.layer(), 200 + p), "");
    }
}

TEST(ScreensHighScores, ArrowsPageWithWrapAroundSilentlyAndNeverWrite) {
    GameHarness h;
    const char* boards[] = {"archery", "balloon", "run", "apple", "team"};
    // The top score identifies the board: archery has 10, balloon 20, and so on up to 50 for team.
    // A title that moved on without its rows would then be noticed.
    for (int i = 0; i < 5; ++i) h.store().setInt(std::string(boards[i]) + "highScore1", 10 * (i + 1));
    h.run(HighScores::createScene());
    // Reading the sounds also empties the list, so this drops whatever was played while the screen
    // opened.
    h.sounds();
    const std::string storeBefore = h.store().toJson();
    const int flushesBefore = h.store().flushCount();

    struct Step {
        engine::Vec2 arrow;
        const char* title;
        const char* firstRow;
    };
    // The screen starts on index 1, the balloon board. Three taps to the right reach index 4, the
    // fourth wraps to 0, and one tap to the left from there goes back to 4.
    const Step steps[] = {
        {kRightArrow, "Run'n'Shoot", "1: 30"}, {kRightArrow, "Apple Shoot", "1: 40"},
        {kRightArrow, "Team Event", "1: 50"},  {kRightArrow, "Standard", "1: 10"},  // wraps forward
        {kLeftArrow, "Team Event", "1: 50"},                                        // wraps back
        {kLeftArrow, "Apple Shoot", "1: 40"},  {kRightArrow, "Team Event", "1: 50"},
    };
    for (const Step& s : steps) {
        h.tap(s.arrow);
        SCOPED_TRACE(s.title);
        EXPECT_EQ(PageTitle(h), s.title);
        EXPECT_EQ(RowText(h.layer(), 101), s.firstRow);
        // Ten labels after each tap means the previous page was removed, not drawn over.
        EXPECT_EQ(RowLabelCount(h.layer()), 10);
    }
    for (engine::Vec2 arrow : {kLeftArrow, kRightArrow}) {
        const std::string before = PageTitle(h);
        // Five taps in one direction go once round the five boards, so the title must be the same
        // as before.
        for (int i = 0; i < 5; ++i) h.tap(arrow);
        EXPECT_EQ(PageTitle(h), before);
        EXPECT_EQ(RowLabelCount(h.layer()), 10);
    }
    EXPECT_TRUE(h.sounds().empty());
    EXPECT_EQ(h.store().toJson(), storeBefore);
    // Checked apart from the JSON text, because a flush without a change would leave that text
    // equal.
    EXPECT_EQ(h.store().flushCount(), flushesBefore);
}

TEST(ScreensHighScores, ClearScoresRemovesOnlyTheRows) {
    GameHarness h;
    h.store().setInt("balloonhighScore1", 5);
    h.run(HighScores::createScene());
    auto* screen = static_cast<HighScores*>(h.layer());
    const std::size_t children = screen->getChildrenCount();
    screen->clearScores();
    EXPECT_EQ(RowLabelCount(screen), 0);
    // Only the ten row labels go; the title, the arrows and the back button stay. The count is
    // taken straight after the call, with no frame in between, so the removal must not be delayed.
    EXPECT_EQ(screen->getChildrenCount(), children - 10);
    EXPECT_EQ(h.store().getInt("balloonhighScore1"), 5);
}

TEST(ScreensHighScores, TimeBoardRowsShowTwoDecimalsOrADash) {
    GameHarness h;
    h.store().setFloat("balloonhighScore1", 12.5f);
    h.store().setString("balloonhighScoreDate1", "02-Feb-2024");
    h.store().setFloat("balloonhighScore2", 999.99f);
    h.run(HighScores::createScene());
    auto* screen = static_cast<HighScores*>(h.layer());
    // The rows drawn at opening are removed first, so that the rows read below come from doBoard
    // alone.
    screen->clearScores();
    // Index 1 is the balloon board. Its kind is switched on the open screen, so the next doBoard
    // reads the same keys as times.
    screen->boardKinds[1] = HighScores::kTimeBoard;
    screen->doBoard(1);
    h.tick();
    EXPECT_EQ(RowText(screen, 101), "1: 12.50");
    EXPECT_EQ(RowText(screen, 201), "02-Feb-2024");
    // The 999.99 that marks an unused place in a time board is shown as a dash.
    EXPECT_EQ(RowText(screen, 102), "2: -");
    // A key that was never written reads as 0 and not as 999.99, so it is shown as a number and
    // not as a dash.
    EXPECT_EQ(RowText(screen, 103), "3: 0.00");
    // Time rows use a different label class from the points rows, with the size set by the font at
    // scale 1 instead of a bitmap font at 0.5. The test stops if the cast fails, as the lines
    // below use the result.
    auto* ttf = dynamic_cast<engine::TtfLabel*>(ScreenChildrenWithTag(screen, 101)[0]);
    ASSERT_NE(ttf, nullptr);
    EXPECT_EQ(ttf->getFontFile(), "abscib__.ttf");
    EXPECT_FLOAT_EQ(ttf->getFontSize(), 20.0f);
    EXPECT_FLOAT_EQ(ttf->getScale(), 1.0f);
    EXPECT_EQ(ttf->getColor(), engine::Color3B(0, 0, 0));
    EXPECT_AT(ttf, 120, 238);
    EXPECT_EQ(RowLabelCount(screen), 10);
}

TEST(ScreensHighScores, BackPlaysClickAndReturnsToTheTitle) {
    GameHarness h;
    h.run(HighScores::createScene());
    h.tap({240, 37.5f});
    EXPECT_EQ(h.screenName(), "HelloWorld");
    EXPECT_EQ(h.sounds(), Sounds{"click.wav"});
}

// --- results ---

struct ResultsCase {
    Medals medals;
    std::array<const char*, 5> images;  // "-" for a row without a medal picture
};

std::ostream& operator<<(std::ostream& os, const Medals& m) {
    return os << m[0] << "," << m[1] << "," << m[2] << "," << m[3] << "," << m[4];
}

// Prints only the medals, which are enough to identify a case. Medals is an alias of a standard
// type, so the operator for it has to be declared before this one to be found.
std::ostream& operator<<(std::ostream& os, const ResultsCase& c) {
    return os << c.medals;
}

class ScreensResults : public ::testing::TestWithParam<ResultsCase> {};

TEST_P(ScreensResults, RowsShowEachEventsLatestMedal) {
    GameHarness h;
    StoreLatestMedals(h, GetParam().medals);
    h.run(Results::createScene());
    const std::string storeBefore = h.store().toJson();
    engine::Layer* l = h.layer();
    EXPECT_EQ(h.screenName(), "Results");
    const char* names[] = {"Standard", "Balloon Pop", "Run'n'Shoot", "Apple Shoot", "Team Event"};
    // The rows are 35 apart, from 265 down to 125.
    const float rowY[] = {265, 230, 195, 160, 125};
    std::size_t medalRows = 0;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        // Row tags start at 100 here, not at 101 as on the high-score screen, because events are
        // counted from 0.
        auto name = ScreenChildrenWithTag(l, 100 + i);
        ASSERT_EQ(name.size(), 1u);
        EXPECT_EQ(GameHarness::textOf(name[0]), names[i]);
        EXPECT_AT(name[0], 100, rowY[i]);
        EXPECT_NEAR(name[0]->getWorldBoundingBox().getMinX(), 100, 1e-3);
        EXPECT_FLOAT_EQ(name[0]->getScale(), 0.375f);
        EXPECT_EQ(name[0]->getLocalZOrder(), 100);

        const std::string image = GetParam().images[i];
        // The node standing at this row's medal spot.
        engine::Node* spot = h.first(
            [&](engine::Node* n) { return n->getParent() == l && n->getLocalZOrder() == 100001 - i; });
        // The node was picked by its z, 100001 - i, which differs for each row: 100001 for the
        // first and 99997 for the last. This finds the spot whether it holds a picture or a dash.
        ASSERT_NE(spot, nullptr);
        EXPECT_AT(spot, 325, rowY[i]);
        if (image == "-") {
            EXPECT_EQ(GameHarness::textOf(spot), "-");
            // Tag 998 is reserved for medal pictures; a dash carrying it would upset the count
            // after the loop.
            EXPECT_NE(spot->getTag(), 998);
        } else {
            ++medalRows;
            EXPECT_EQ(spot->getTag(), 998);
            EXPECT_EQ(spot->getImageName(), image);
            EXPECT_FLOAT_EQ(spot->getScale(), 0.1f);
        }
    }
    // Catches pictures standing outside the expected spots. For medals 4, 0, -1, 99, 2 there must
    // be exactly three.
    EXPECT_EQ(ScreenChildrenWithTag(l, 998).size(), medalRows);
    h.wait(1.0);
    EXPECT_EQ(h.store().toJson(), storeBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Medals, ScreensResults,
    ::testing::Values(
        ResultsCase{{3, 2, 1, 3, 2}, {"gold.png", "silver.png", "bronze.png", "gold.png", "silver.png"}},
        ResultsCase{{1, 1, 1, 1, 1}, {"bronze.png", "bronze.png", "bronze.png", "bronze.png", "bronze.png"}},
        // values the game never writes: above 3 counts as gold, 0 or below shows no medal
        ResultsCase{{4, 0, -1, 99, 2}, {"gold.png", "-", "-", "gold.png", "silver.png"}}));

TEST(ScreensResultsLayout, TitleAndContinueOn480x320) {
    GameHarness h;
    // With gold everywhere the next screen has a figure and plays its cheer, which the sound check
    // at the end expects.
    StoreLatestMedals(h, {3, 3, 3, 3, 3});
    h.run(Results::createScene());
    auto title = ScreenChildrenWithTag(h.layer(), 99);
    ASSERT_EQ(title.size(), 1u);
    EXPECT_EQ(GameHarness::textOf(title[0]), "Event Results");
    EXPECT_AT(title[0], 240, 300);
    EXPECT_EQ(title[0]->getLocalZOrder(), 100);
    engine::Button* cont = h.buttonWithImage("butcont.png");
    EXPECT_AT(cont, 240, 75);
    EXPECT_FLOAT_EQ(cont->getScale(), 0.375f);
    EXPECT_EQ(cont->getPressedImage(), "butcontpressed.png");
    EXPECT_EQ(cont->getParent()->getLocalZOrder(), 2);
    EXPECT_TRUE(h.sounds().empty());

    h.tap({240, 75});
    EXPECT_EQ(h.screenName(), "Final");
    // The order matters: the button's click comes first, then the cheer of the ceremony that it
    // opens.
    EXPECT_EQ(h.sounds(), (Sounds{"clicked.wav", "cheer.wav"}));
}

// --- final ceremony ---

struct FinalCase {
    Medals medals;
    const char* text;
    bool figure;
    float feetX, feetY;
};

std::ostream& operator<<(std::ostream& os, const FinalCase& c) {
    return os << c.medals;
}

class ScreensFinal : public ::testing::TestWithParam<FinalCase> {};

// The overall medal is the minimum of the five. Medals 3, 3, 1, 3, 2 give 1, so the text is Bronze
// and the figure stands at 165, 96; an average of 2.4 would have given something else. A single 0
// or negative value brings the result down to no medal at all.
TEST_P(ScreensFinal, OverallMedalIsTheLowestAndPicksTheSpot) {
    GameHarness h;
    StoreLatestMedals(h, GetParam().medals);
    // Taken before the screen is created, so building it is also covered by the comparison at the
    // end.
    const std::string storeBefore = h.store().toJson();
    h.run(Final::createScene());
    auto* screen = static_cast<Final*>(h.layer());
    EXPECT_EQ(h.screenName(), "Final");
    ASSERT_NE(screen->medalText, nullptr);
    EXPECT_EQ(screen->medalText->getString(), GetParam().text);
    EXPECT_EQ(screen->medalText->getFontFile(), "AB128.fnt");
    EXPECT_EQ(screen->medalText->getLocalZOrder(), 10001);
    EXPECT_AT(screen->medalText, 240, 160);
    if (GetParam().figure) {
        ASSERT_NE(screen->figure, nullptr);
        // The anchor is the middle of the bottom edge, so the node's position is where the feet
        // touch the podium, whatever the height of the picture.
        EXPECT_EQ(screen->figure->getAnchorPoint(), engine::Vec2(0.5f, 0.0f));
        EXPECT_AT(screen->figure, GetParam().feetX, GetParam().feetY);
        EXPECT_NEAR(screen->figure->getWorldBoundingBox().getMinY(), GetParam().feetY, 1e-3);
        EXPECT_FLOAT_EQ(screen->figure->getScale(), 0.5f);
        EXPECT_EQ(screen->figure->getImageName(), "celebrate1.png");
        EXPECT_EQ(h.sounds(), Sounds{"cheer.wav"});
    } else {
        EXPECT_EQ(screen->figure, nullptr);
        // Searches the whole tree for pictures whose name starts with "celebrate". The null
        // pointer above would not reveal a figure that was added but not recorded in the field.
        EXPECT_TRUE(
            h.all([](engine::Node* n) { return n->getImageName().rfind("celebrate", 0) == 0; }).empty());
        EXPECT_TRUE(h.sounds().empty());
    }
    // Lets the animations run for a while, so a write made later than the opening would be noticed
    // too.
    h.wait(3.0);
    EXPECT_EQ(h.store().toJson(), storeBefore);
}

INSTANTIATE_TEST_SUITE_P(Medals, ScreensFinal,
                         ::testing::Values(FinalCase{{3, 3, 3, 3, 3}, "Gold", true, 230, 128},
                                           FinalCase{{3, 3, 1, 3, 2}, "Bronze", true, 165, 96},
                                           FinalCase{{2, 2, 3, 2, 2}, "Silver", true, 315, 106.5f},
                                           FinalCase{{4, 4, 4, 4, 4}, "Gold", true, 230, 128},
                                           FinalCase{{7, 3, 2, 4, 3}, "Silver", true, 315, 106.5f},
                                           // values the game never writes: no podium spot at all
                                           FinalCase{{3, 3, 3, 0, 3}, "No Medal", false, 0, 0},
                                           FinalCase{{-2, 1, 1, 1, 1}, "No Medal", false, 0, 0}));

TEST(ScreensFinalTiming, MedalTextGrowsThenFadesWhileTheFigureDances) {
    GameHarness h;
    StoreLatestMedals(h, {3, 3, 3, 3, 3});
    h.run(Final::createScene());
    auto* screen = static_cast<Final*>(h.layer());
    // The pointer stays usable to the end of the test because the label remains a child of the
    // screen after it has faded, as checked below.
    engine::BitmapLabel* text = screen->medalText;
    EXPECT_FLOAT_EQ(text->getScale(), 0.5f);
    EXPECT_EQ(text->getOpacity(), 255);
    h.wait(0.5);
    // After half a second the text has doubled from 0.5 to 1.0 and is still opaque, so growing and
    // fading follow one another.
    EXPECT_FLOAT_EQ(text->getScale(), 1.0f);
    EXPECT_EQ(text->getOpacity(), 255);
    h.wait(1.0);
    // 1.5 seconds in, the fade must not be finished yet; another second later it must be.
    EXPECT_GT(text->getOpacity(), 0);
    h.wait(1.0);
    EXPECT_EQ(text->getOpacity(), 0);
    EXPECT_EQ(text->getParent(), screen);

    // Frames change every 0.4 s, in order, for ever (2.5 s in: the third frame's 0.4 s step of the
    // second cycle).
    std::vector<std::string> seen;
    // Eight samples cover two full cycles of four frames. Sampling starts at 2.5 s, where 2.5 /
    // 0.4 = 6.25: six changes are over, which leads to the third frame, and a quarter of a step
    // has passed. Waiting exactly one step each time keeps every sample 0.1 s clear of a change,
    // so small rounding errors cannot alter the result.
    for (int i = 0; i < 8; ++i) {
        seen.push_back(screen->figure->getImageName());
        h.wait(0.4);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"celebrate3.png", "celebrate4.png", "celebrate1.png",
                                              "celebrate2.png", "celebrate3.png", "celebrate4.png",
                                              "celebrate1.png", "celebrate2.png"}));
}

TEST(ScreensFinalLayout, ContinueReturnsToTheTitle) {
    GameHarness h;
    // Silver everywhere puts a figure on the podium, so this screen plays its cheer on opening.
    StoreLatestMedals(h, {2, 2, 2, 2, 2});
    h.run(Final::createScene());
    engine::Button* cont = h.buttonWithImage("butcont.png");
    EXPECT_AT(cont, 240, 285);
    EXPECT_FLOAT_EQ(cont->getScale(), 0.5f);
    EXPECT_EQ(cont->getPressedImage(), "butcontpressed.png");
    // Empties the list of that opening sound, leaving only the button's click for the exact
    // comparison below.
    h.sounds();
    h.tap({240, 285});
    EXPECT_EQ(h.screenName(), "HelloWorld");
    EXPECT_EQ(h.sounds(), Sounds{"clicked.wav"});
}

}  // namespace
