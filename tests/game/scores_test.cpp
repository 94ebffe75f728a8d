// Local leaderboards: entering points, times and distances into a board of five places.
#include "scores/Scores.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "harness.h"
#include "scores/SaveKeys.h"

namespace {

// Gives today's date in the form the boards store, such as "07-Mar-2024", for comparison with
// scores entered during a test. It formats the local time itself rather than calling
// Scores::DateText, so the expected text does not come from the code under test.
std::string Today() {
    // The process runs in the C locale, so strftime's %b gives the English abbreviation here.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[80];
    std::strftime(buffer, sizeof buffer, "%d-%b-%Y", &local);
    return buffer;
}

// Store key of a place's value: V("archery", 1) is "archeryhighScore1". Places count from 1, so
// loops over zero-based vectors pass i + 1. The key is spelled out here instead of being taken
// from SaveKeys.
std::string V(const std::string& board, int place) {
    return board + "highScore" + std::to_string(place);
}
std::string D(const std::string& board, int place) {
    return board + "highScoreDate" + std::to_string(place);
}

// Fills a board directly in the store, bypassing Scores. The date "dayN" marks the place a row
// started in, so a test can see whether a date moved together with its value. The vector is
// indexed without a size check and must hold at least five values.
void WritePoints(engine::KeyValueStore& store, const std::string& board, const std::vector<int>& values) {
    for (int i = 0; i < 5; ++i) {
        store.setInt(V(board, i + 1), values[i]);
        store.setString(D(board, i + 1), "day" + std::to_string(i + 1));
    }
}

// One row of the points table. Index 0 of `after` and `dates` is place 1, and both need five
// elements. `what` becomes part of the generated test name, so it must be unique and made of
// letters and digits.
struct PointsCase {
    const char* what;
    std::vector<int> before;  // empty: never written
    int entered;
    std::vector<int> after;
    // Expected date of each place: "" empty, "today", or "dayN" (moved from place N).
    std::vector<std::string> dates;
};

class ScoresPoints : public ::testing::TestWithParam<PointsCase> {};

TEST_P(ScoresPoints, EntersAtTheFirstPlaceItBeats) {
    const PointsCase& c = GetParam();
    GameHarness h;
    // A case without starting values leaves the keys unwritten, which tests the defaults;
    // WritePoints would also read past the end of an empty vector.
    if (!c.before.empty()) WritePoints(h.store(), "archery", c.before);
    // Taken after the board is prepared, so the difference below belongs to the one entry.
    const int flushes = h.store().flushCount();

    Scores::SetPointsScore("archery", c.entered);

    const std::string today = Today();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("place " + std::to_string(i + 1));
        // All ten keys must exist after a single entry, even on a board never written before, so
        // an entry stores the empty places too.
        EXPECT_TRUE(h.store().has(V("archery", i + 1)));
        EXPECT_TRUE(h.store().has(D("archery", i + 1)));
        EXPECT_EQ(h.store().getInt(V("archery", i + 1)), c.after[i]);
        // The table cannot hold the current date, so the word "today" is replaced while the test
        // runs.
        const std::string want = c.dates[i] == "today" ? today : c.dates[i];
        EXPECT_EQ(h.store().getString(D("archery", i + 1)), want);
    }
    // An entry flushes exactly once, including in the cases where the score is too low and the
    // board stays as it was.
    EXPECT_EQ(h.store().flushCount(), flushes + 1);
}

// Descending with gaps of ten, so a case can aim between two places or tie with one.
const std::vector<int> kFull = {50, 40, 30, 20, 10};

// A new score must be strictly larger than a place to take it. Entering 40 into 50, 40, 30, 20, 10
// passes the stored 40, beats 30 and lands in place 3; 30 and 20 move down with their dates and 10
// drops out. For the same reason 0 cannot take an empty place, which counts as 0, and the dates
// stay empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScoresPoints,
    ::testing::Values(
        PointsCase{"first", {}, 25, {25, 0, 0, 0, 0}, {"today", "", "", "", ""}},
        PointsCase{"middle", kFull, 35, {50, 40, 35, 30, 20}, {"day1", "day2", "today", "day3", "day4"}},
        PointsCase{"equal", kFull, 40, {50, 40, 40, 30, 20}, {"day1", "day2", "today", "day3", "day4"}},
        PointsCase{"top", kFull, 51, {51, 50, 40, 30, 20}, {"today", "day1", "day2", "day3", "day4"}},
        PointsCase{"last", kFull, 11, {50, 40, 30, 20, 11}, {"day1", "day2", "day3", "day4", "today"}},
        PointsCase{"equalLast", kFull, 10, kFull, {"day1", "day2", "day3", "day4", "day5"}},
        PointsCase{"below", kFull, 5, kFull, {"day1", "day2", "day3", "day4", "day5"}},
        PointsCase{"zeroOnEmpty", {}, 0, {0, 0, 0, 0, 0}, {"", "", "", "", ""}},
        PointsCase{"negativeOnZeros",
                   {0, 0, 0, 0, 0},
                   -3,
                   {0, 0, 0, 0, 0},
                   {"day1", "day2", "day3", "day4", "day5"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ScoresBoards, BoardsAreKeptApart) {
    GameHarness h;
    Scores::SetPointsScore("balloon", 12);
    Scores::SetPointsScore("team", 300);
    EXPECT_EQ(h.store().getInt("balloonhighScore1"), 12);
    EXPECT_EQ(h.store().getInt("teamhighScore1"), 300);
    // The medal keys share the board names but not the suffixes.
    EXPECT_FALSE(h.store().has("balloon"));
    // The bare board name is the key of the best medal, so entering a score must not create it.
    EXPECT_FALSE(h.store().has("team"));
}

TEST(ScoresBoards, RepeatedEntriesKeepTheBestFive) {
    GameHarness h;
    // After 3, 9, 1, 7, 5 the board is 9, 7, 5, 3, 1. The second 9 goes in below the first and
    // pushes out 1, and the final 2 does not beat the 3 in last place. Equal scores are kept as
    // separate entries.
    for (int p : {3, 9, 1, 7, 5, 9, 2}) Scores::SetPointsScore("apple", p);
    const std::vector<int> want = {9, 9, 7, 5, 3};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(h.store().getInt(V("apple", i + 1)), want[i]) << "place " << i + 1;
}

TEST(ScoresTime, EmptyPlacesHold999_99AndSmallerIsBetter) {
    GameHarness h;
    Scores::SetTimeScore("sprint", 12.5f);
    EXPECT_FLOAT_EQ(h.store().getFloat("sprinthighScore1"), 12.5f);
    EXPECT_EQ(h.store().getString("sprinthighScoreDate1"), Today());
    for (int i = 2; i <= 5; ++i) {
        // With smaller being better, a filler of 0 would beat every real time, so the unused
        // places are stored as 999.99.
        EXPECT_FLOAT_EQ(h.store().getFloat(V("sprint", i)), 999.99f) << i;
        EXPECT_EQ(h.store().getString(D("sprint", i)), "") << i;
    }

    Scores::SetTimeScore("sprint", 10.0f);  // better: goes on top
    Scores::SetTimeScore("sprint", 12.5f);  // equal: goes below the stored 12.5
    EXPECT_FLOAT_EQ(h.store().getFloat("sprinthighScore1"), 10.0f);
    EXPECT_FLOAT_EQ(h.store().getFloat("sprinthighScore2"), 12.5f);
    EXPECT_FLOAT_EQ(h.store().getFloat("sprinthighScore3"), 12.5f);
    EXPECT_FLOAT_EQ(h.store().getFloat("sprinthighScore4"), 999.99f);
}

TEST(ScoresTime, ATimeOf999_99OrMoreNeverEnters) {
    for (float t : {999.99f, 1000.0f, 5000.0f}) {
        // A new game for each time keeps the boards independent and starts the flush count at
        // zero.
        GameHarness h;
        Scores::SetTimeScore("sprint", t);
        for (int i = 1; i <= 5; ++i) {
            EXPECT_FLOAT_EQ(h.store().getFloat(V("sprint", i)), 999.99f) << t << " place " << i;
            EXPECT_EQ(h.store().getString(D("sprint", i)), "") << t;
        }
        // The rejected time still causes one flush, because the board with its fillers is written
        // anyway.
        EXPECT_EQ(h.store().flushCount(), 1);
    }
}

TEST(ScoresDistance, LargerIsBetterAndEmptyStaysZero) {
    GameHarness h;
    Scores::SetDistanceScore("throw", 3.2f);
    EXPECT_FLOAT_EQ(h.store().getFloat("throwhighScore1"), 3.2f);
    for (int i = 2; i <= 5; ++i) EXPECT_FLOAT_EQ(h.store().getFloat(V("throw", i)), 0.0f) << i;

    Scores::SetDistanceScore("throw", 4.5f);
    Scores::SetDistanceScore("throw", 3.2f);
    // The board goes from 3.2 to 4.5, 3.2 and then to 4.5, 3.2, 3.2: the tie is kept as its own
    // entry, and place 3 is filled only because of it.
    const std::vector<float> want = {4.5f, 3.2f, 3.2f, 0.0f, 0.0f};
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(h.store().getFloat(V("throw", i + 1)), want[i]) << i + 1;
    EXPECT_EQ(h.store().getString("throwhighScoreDate3"), Today());
}

TEST(ScoresDate, FormatsDayMonthYearWithEnglishMonths) {
    struct Case {
        int year, month, day;
        const char* want;
    };
    // Fixed dates cover what a run on today's date may miss: zero-padded days, a leap day and both
    // ends of a year.
    const Case cases[] = {{2024, 3, 7, "07-Mar-2024"},
                          {2023, 1, 1, "01-Jan-2023"},
                          {2024, 2, 29, "29-Feb-2024"},
                          {1999, 12, 31, "31-Dec-1999"},
                          {2030, 9, 15, "15-Sep-2030"}};
    for (const Case& c : cases) {
        std::tm t{};
        // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        // Noon keeps the date away from midnight, so an hour's clock change cannot move it to
        // another day.
        t.tm_hour = 12;
        // A negative value lets mktime work out whether daylight saving applies on that date.
        t.tm_isdst = -1;
        EXPECT_EQ(Scores::DateText(std::mktime(&t)), c.want);
    }
}

// The save file's key names are what stored files hold: they must not change.
TEST(SaveKeysLayout, KeysOfBoardsMedalsAndSettings) {
    EXPECT_EQ(SaveKeys::BoardValue("archery", 1), "archeryhighScore1");
    EXPECT_EQ(SaveKeys::BoardDate("team", 5), "teamhighScoreDate5");
    EXPECT_EQ(SaveKeys::BestMedal("run"), "run");
    EXPECT_EQ(SaveKeys::LatestMedal("balloon"), "balloonlast");
    // These are C strings, so the text is compared and not the pointers.
    EXPECT_STREQ(SaveKeys::kScale, "scale");
    EXPECT_STREQ(SaveKeys::kChampionship, "gfg");

    GameHarness h;
    h.store().setInt("scale", 50);
    // The stored scale is a whole percentage: 50 becomes a factor of 0.5.
    EXPECT_FLOAT_EQ(SaveKeys::DesignScale(h.store()), 0.5f);

    // From 3 upwards the picture is gold, and from 0 downwards there is none; the values 4 and -1
    // check both open ends.
    const std::pair<int, const char*> images[] = {{4, "gold.png"},   {3, "gold.png"}, {2, "silver.png"},
                                                  {1, "bronze.png"}, {0, ""},         {-1, ""}};
    for (auto [medal, image] : images) EXPECT_EQ(SaveKeys::MedalImage(medal), image) << medal;
}

}  // namespace
