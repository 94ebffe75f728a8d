// Numbers as text on every target: the shortest decimal of a float, and whole-text decimals.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "engine/base/number_text.h"

namespace {

// Pins down the conversions between numbers and text: a float to its shortest decimal, as a double
// or as text, and a whole text back to a double. Fixed tables cover the edge cases, and a long
// sweep compares the text with std::to_chars. The text is produced by two functions that must
// agree character for character, so a change to one has to be matched in the other.
TEST(NumberText, ShortestDecimalReadsBackAsTheSameFloat) {
    const struct {
        float value;
        double expected;
    } cases[] = {{0.1f, 0.1},   {0.016666668f, 0.016666668},   {100.0f, 100.0},           {-2.5f, -2.5},
                 {1e-7f, 1e-7}, {3.4028235e38f, 3.4028235e38}, {1.0f / 3.0f, 0.33333334}, {0.0f, 0.0}};
    for (const auto& c : cases) {
        // The expected value is the double nearest to the short decimal, not the widened float:
        // 0.1f widens to about 0.100000001, but 0.1 is wanted.
        EXPECT_EQ(engine::shortestDecimal(c.value), c.expected) << c.value;
        EXPECT_EQ(static_cast<float>(engine::shortestDecimal(c.value)), c.value);
    }
    EXPECT_TRUE(std::isinf(engine::shortestDecimal(std::numeric_limits<float>::infinity())));
    // NaN is unequal to itself, so it cannot be a row in the table above.
    EXPECT_TRUE(std::isnan(engine::shortestDecimal(std::numeric_limits<float>::quiet_NaN())));
}

// Values where the shortest text is easy to get wrong: ties between fixed and scientific, whole
// numbers past 2^24, the ends of the float range, negative zero. Both ways of writing agree.
TEST(NumberText, ShortestTextOfTrickyValues) {
    // The shorter form wins and a tie goes to fixed: "0.001" and "1e-03" both have 5 characters,
    // while "1e-04" beats "0.0001" by 5 to 6. Large whole numbers in fixed form show the float's
    // exact value, so 123456789 appears as its nearest float, 123456792.
    const struct {
        float value;
        const char* text;
    } cases[] = {{0.1f, "0.1"},
                 {1.0f / 3.0f, "0.33333334"},
                 {100.0f, "100"},
                 {1e7f, "1e+07"},
                 {12345678.0f, "12345678"},
                 {123456789.0f, "123456792"},
                 {16777217.0f, "16777216"},
                 {1e10f, "1e+10"},
                 {0.001f, "0.001"},
                 {1e-5f, "1e-05"},
                 {0.0001f, "1e-04"},
                 {-2.5e-7f, "-2.5e-07"},
                 {240.5f, "240.5"},
                 {-0.0f, "-0"},
                 {0.0f, "0"},
                 {std::numeric_limits<float>::max(), "3.4028235e+38"},
                 {std::numeric_limits<float>::min(), "1.1754944e-38"},
                 {std::numeric_limits<float>::denorm_min(), "1e-45"},
                 {std::numeric_limits<float>::infinity(), "inf"},
                 {-std::numeric_limits<float>::infinity(), "-inf"}};
    for (const auto& c : cases) {
        EXPECT_EQ(engine::shortestText(c.value), c.text);
        EXPECT_EQ(engine::detail::shortestTextByPrintf(c.value), c.text);
    }
}

// The text is std::to_chars' own, character for character, over a sweep of float bit patterns,
// in both ways of writing it.
TEST(NumberText, ShortestTextIsWhatToCharsWrites) {
    // A fixed seed makes each run test the same values. The unsigned product wraps modulo 2^32,
    // and these constants give the full period, so no pattern repeats within the sweep.
    std::uint32_t bits = 12345;
    for (int i = 0; i < 200000; ++i) {
        bits = bits * 1664525u + 1013904223u;  // every exponent and sign, many mantissas
        float v;
        std::memcpy(&v, &bits, sizeof v);
        // NaN is left out because many bit patterns share it and none has a shortest decimal;
        // infinities are not skipped.
        if (std::isnan(v)) continue;
        char buf[64];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        ASSERT_EQ(ec, std::errc());
        // std::to_chars writes no terminating zero, so the string is built from the range up to
        // `end`. ASSERT stops at the first mismatch instead of reporting thousands.
        ASSERT_EQ(engine::shortestText(v), std::string(buf, end)) << "bits " << bits;
        ASSERT_EQ(engine::detail::shortestTextByPrintf(v), std::string(buf, end)) << "bits " << bits;
    }
    // Short and whole values like these are rare among swept bit patterns, so they are compared by
    // hand.
    for (const float v : {0.0f, -0.0f, 1.0f, 100.0f, 1e10f, 123456.0f, 1234567.0f, 0.001f, 1e-5f, 240.5f}) {
        char buf[64];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        EXPECT_EQ(engine::shortestText(v), std::string(buf, end));
        EXPECT_EQ(engine::detail::shortestTextByPrintf(v), std::string(buf, end));
    }
}

TEST(NumberText, ParseDecimalTakesOnlyAWholeDecimalNumber) {
    const struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {{"12", true, 12},  {"-0.5", true, -0.5}, {".25", true, 0.25}, {"1e3", true, 1000},
                 {"2.", true, 2},   {"", false, 0},       {" 1", false, 0},    {"1 ", false, 0},
                 {"+1", false, 0},  {"0x10", false, 0},   {"1e", false, 0},    {"-", false, 0},
                 {"inf", false, 0}, {"nan", false, 0},    {"1e999", false, 0}, {"12abc", false, 0}};
    for (const auto& c : cases) {
        // No row expects -7, so a parser that reports success without writing `out` fails the
        // value check. After a refusal `out` is not checked.
        double out = -7;
        EXPECT_EQ(engine::parseDecimal(c.text, out), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(out, c.value) << c.text;
        }
    }
}

}  // namespace
