// Bitmap-font layout (kerning, wrapping, alignment, content size) and the two label nodes.
#include "engine/core/label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/assets/assets.h"
#include "engine/assets/bitmap_font.h"
#include "engine/assets/texture.h"
#include "engine/assets/true_type_font.h"
#include "engine/core/director.h"
#include "engine/core/draw_list.h"
#include "tests/engine/assets_fixture.h"

namespace {

using assettest::TempFolder;
using engine::BitmapLabel;
using engine::Rect;
using engine::Size;
using engine::TextAlign;
using engine::TextLayout;

// Checks text layout first on a tiny bitmap font with known metrics, where positions can be worked
// out by hand, and then on a vector font, where they are compared with measured sizes. The fixture
// gives the Director an Assets object rooted at a temporary folder, and the labels find their
// fonts there by file name. Layouts and labels are judged by their glyph boxes or by the quads
// they append to a draw list. Coordinates run upwards, so the first line of a text has the largest
// y, while texture v runs downwards.
class LabelBitmap : public ::testing::Test {
  protected:
    void SetUp() override {
        assettest::writeTinyFont(dir);
        engine::Director::get().reset();
        engine::Director::get().setAssets(std::make_unique<engine::Assets>(dir.str()));
        font = engine::Director::get().assets().bitmapFont("tiny.fnt");
    }
    void TearDown() override { engine::Director::get().reset(); }

    // Laid-out lines as (left of first glyph box, right of last glyph box), top line first.
    static std::vector<std::pair<float, float>> lineExtents(const TextLayout& l, float lineHeight) {
        // The extremes are swapped so that the first glyph replaces both; a line without glyphs
        // keeps 1e9 and -1e9.
        std::vector<std::pair<float, float>> lines(static_cast<std::size_t>(l.lineCount), {1e9f, -1e9f});
        for (const auto& g : l.glyphs) {
            const auto line = static_cast<std::size_t>((l.size.height - g.dest.getMaxY()) / lineHeight);
            // at() throws if a glyph falls outside the counted lines, which also covers the
            // unchecked accesses after it.
            lines.at(line).first = std::min(lines[line].first, g.dest.getMinX());
            lines[line].second = std::max(lines[line].second, g.dest.getMaxX());
        }
        return lines;
    }

    TempFolder dir;
    std::shared_ptr<const engine::BitmapFont> font;
};

TEST_F(LabelBitmap, GlyphBoxesFollowMetricsAndKerning) {
    const TextLayout l = font->layout("AB", 0, TextAlign::Left);
    EXPECT_EQ(l.lineCount, 1);
    EXPECT_EQ(l.size, Size(13, 10)) << "8 + 7 advance, -2 kerning";
    ASSERT_EQ(l.glyphs.size(), 2u);
    // A: x = 0 + xoffset 1; top = 10 - yoffset 2 = 8, height 8.
    EXPECT_EQ(l.glyphs[0].dest, Rect(1, 0, 6, 8));
    EXPECT_EQ(l.glyphs[0].src, Rect(0, 0, 6, 8));
    // B: pen 8 - 2 = 6; top = 10 - 1 = 9, height 7.
    EXPECT_EQ(l.glyphs[1].dest, Rect(6, 2, 6, 7));
    EXPECT_EQ(l.glyphs[1].src, Rect(8, 0, 6, 7));

    EXPECT_EQ(font->layout("BA", 0, TextAlign::Left).size.width, 15) << "no kerning pair B->A";
    // 13 rather than 15 means the A-B kerning still applies across the skipped character.
    EXPECT_EQ(font->layout("A?B", 0, TextAlign::Left).size.width, 13) << "unknown characters skipped";
    const TextLayout two = font->layout("A\nAB", 0, TextAlign::Left);
    EXPECT_EQ(two.lineCount, 2);
    EXPECT_EQ(two.size, Size(13, 20));
    EXPECT_EQ(two.glyphs[0].dest, Rect(1, 10, 6, 8)) << "first line on top";
    // Empty text still counts as one line, so it keeps a height of 10 with no width.
    const TextLayout empty = font->layout("", 0, TextAlign::Left);
    EXPECT_EQ(empty.lineCount, 1);
    EXPECT_EQ(empty.size, Size(0, 10));
    EXPECT_TRUE(empty.glyphs.empty());
}

TEST_F(LabelBitmap, WrapsAtMaxWidthIntoCentredLines) {
    const std::string text = "AB AB AB AB AB";
    // Without a width it stays one line however long.
    const TextLayout plain = font->layout(text, 0, TextAlign::Left);
    EXPECT_EQ(plain.lineCount, 1);
    // Five words of 13 and four spaces of 4 make 81; there is no kerning against a space.
    EXPECT_EQ(plain.size.width, 5 * 13 + 4 * 4);

    // Two words take 13 + 4 + 13 = 30 and three take 47, so these limits probe both ends of the
    // range that fits exactly two words: an exact fit still fits, and 46.9 is just too narrow for
    // a third.
    for (const float max : {30.0f, 31.0f, 46.9f}) {
        SCOPED_TRACE(max);
        const TextLayout l = font->layout(text, max, TextAlign::Center);
        ASSERT_EQ(l.lineCount, 3) << "\"AB AB\" is exactly 30 wide; three words are 47";
        // The width is that of the widest line, not the limit, so it stays 30 even when 46.9 is
        // allowed. Centring works within that width too: (30 - 13) / 2 = 8.5.
        EXPECT_EQ(l.size, Size(30, 30));
        const auto lines = lineExtents(l, 10);
        for (const auto& [left, right] : lines) EXPECT_LE(right, max);
        // Lines 1 and 2 fill the width; the last "AB" (13 wide) is centred: pen at 8.5.
        EXPECT_FLOAT_EQ(lines[0].first, 1);
        EXPECT_FLOAT_EQ(lines[2].first, 8.5f + 1);
        EXPECT_EQ(l.glyphs.size(), 10u) << "spaces draw nothing";
    }
    // Just under 30, two words no longer fit together and each of the five gets its own line.
    EXPECT_EQ(font->layout(text, 29.9f, TextAlign::Center).lineCount, 5);
    EXPECT_EQ(font->layout(text, 1000, TextAlign::Center).lineCount, 1);
    // A word wider than the maximum stands on its own line; explicit breaks still break.
    const TextLayout longWord = font->layout("ABABAB AB\nA", 20, TextAlign::Left);
    EXPECT_EQ(longWord.lineCount, 3);
    EXPECT_EQ(longWord.size.width, 39);
}

TEST_F(LabelBitmap, BreaksIntoBalancedLinesSoNoWordIsLeftAlone) {
    struct Case {
        const char* text;
        float max;
        int lines;
        float width;  // of the widest line
    };
    const Case cases[] = {
        // Three words fit a 47-wide line: greedy would leave the fourth alone below them.
        {"AB AB AB AB", 47, 2, 30},
        {"AB AB AB AB AB", 47, 2, 47},  // 3 + 2: as balanced as five words get on two lines
        {"AB AB AB AB AB AB AB", 47, 3, 47},
        {"ABABAB AB AB", 20, 3, 39},  // a word wider than the limit still stands alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TextLayout l = font->layout(c.text, c.max, TextAlign::Left);
        EXPECT_EQ(l.lineCount, c.lines);
        EXPECT_EQ(l.size.width, c.width);
        EXPECT_EQ(l.glyphs.size(),
                  std::string(c.text).size() - std::count(c.text, c.text + std::strlen(c.text), ' '));
    }
}

TEST_F(LabelBitmap, AlignsLinesWithinTheWidestLine) {
    struct Case {
        TextAlign align;
        float secondLineLeft;  // box left of the lone 'A' on line two (xoffset 1)
    };
    // The lone A is 8 wide in a text 13 wide, which leaves 5 to share out: centring shifts it by
    // 2.5 and right alignment by 5, each plus the xoffset of 1.
    for (const Case c :
         {Case{TextAlign::Left, 1}, Case{TextAlign::Center, 3.5f}, Case{TextAlign::Right, 6}}) {
        const TextLayout l = font->layout("AB\nA", 0, c.align);
        ASSERT_EQ(l.glyphs.size(), 3u);
        EXPECT_EQ(l.glyphs[0].dest.getMinX(), 1) << "the widest line is never shifted";
        EXPECT_FLOAT_EQ(l.glyphs[2].dest.getMinX(), c.secondLineLeft);
    }
}

TEST_F(LabelBitmap, BitmapLabelNodeDrawsOneQuadPerGlyph) {
    auto label = BitmapLabel::create("AB", "tiny.fnt");
    EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_EQ(label->getContentSize(), Size(13, 10));
    EXPECT_EQ(label->getLineCount(), 1);
    EXPECT_EQ(label->getFontFile(), "tiny.fnt");
    label->setColor({255, 0, 10});
    label->setOpacity(100);

    engine::DrawList quads;
    // A pure translation by (100, 50), so the quads are the layout's glyph boxes moved without
    // scaling.
    label->appendQuads(engine::AffineTransform{1, 0, 0, 1, 100, 50}, quads);
    ASSERT_EQ(quads.size(), 2u);
    const engine::Quad& b = quads[1];
    EXPECT_EQ(b.texture, font->pages[0].get());
    // Corners: bottom left, bottom right, top right, top left; B's box (6,2 6x7) moved by (100, 50).
    EXPECT_FLOAT_EQ(b.v[0].x, 106);
    EXPECT_FLOAT_EQ(b.v[0].y, 52);
    EXPECT_FLOAT_EQ(b.v[2].x, 112);
    EXPECT_FLOAT_EQ(b.v[2].y, 59);
    // Page 16x8: B's source x 8..14, y 0..7; v = 0 at the top row.
    EXPECT_FLOAT_EQ(b.v[0].u, 0.5f);
    EXPECT_FLOAT_EQ(b.v[2].u, 14.0f / 16);
    EXPECT_FLOAT_EQ(b.v[0].v, 7.0f / 8);
    EXPECT_FLOAT_EQ(b.v[2].v, 0);
    EXPECT_EQ(b.v[1].r, 255);
    EXPECT_EQ(b.v[1].g, 0);
    EXPECT_EQ(b.v[1].b, 10);
    EXPECT_EQ(b.v[1].a, 100);

    label->setString("AB AB AB");
    EXPECT_EQ(label->getContentSize(), Size(47, 10));
    // 47 no longer fits in 30, so the text wraps to "AB AB" and "AB". Each setter's effect shows
    // in the getters at once, and getString() still returns the text without the wrap.
    label->setMaxLineWidth(30);
    label->setAlignment(TextAlign::Center);
    EXPECT_EQ(label->getLineCount(), 2);
    EXPECT_EQ(label->getContentSize(), Size(30, 20));
    EXPECT_EQ(label->getString(), "AB AB AB");
    // The box follows the content size through the centre anchor.
    label->setPosition(100, 100);
    // Half of 30 x 20 is taken off the position: 100 - 15 = 85 and 100 - 10 = 90.
    EXPECT_EQ(label->getBoundingBox(), Rect(85, 90, 30, 20));
}

TEST_F(LabelBitmap, MissingFontNamesTheFile) {
    // Both constructors load their font, so a missing file already throws here, before anything is
    // drawn.
    assettest::expectAssetError([] { BitmapLabel label("x", "AB64.fnt"); }, "AB64.fnt", "file not found");
    assettest::expectAssetError([] { engine::TtfLabel label("x", "scoreboard.ttf", 12); }, "scoreboard.ttf",
                                "file not found");
}

// A real vector font from the system, copied into the asset folder.
class LabelTtf : public LabelBitmap {
  protected:
    void SetUp() override {
        LabelBitmap::SetUp();
        const std::string font = "/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf";
        if (!std::filesystem::exists(font)) GTEST_SKIP() << "fonts-dseg is not installed";
        std::filesystem::copy_file(font, dir.path() / "board.ttf");
    }
    static int inkedTexels(const engine::Texture& t) {
        int n = 0;
        for (std::uint8_t coverage : t.pixels()) n += coverage > 0 ? 1 : 0;
        return n;
    }
    // The texels under a glyph's source rectangle, rows top first.
    static std::vector<std::uint8_t> texelsUnder(const engine::PlacedGlyph& g) {
        const engine::Texture& t = *g.texture;
        std::vector<std::uint8_t> out;
        for (int y = static_cast<int>(g.src.getMinY()); y < static_cast<int>(g.src.getMaxY()); ++y)
            for (int x = static_cast<int>(g.src.getMinX()); x < static_cast<int>(g.src.getMaxX()); ++x)
                out.push_back(t.pixels().at(static_cast<std::size_t>(y) * static_cast<std::size_t>(t.width) +
                                            static_cast<std::size_t>(x)));
        return out;
    }
    static int inkOf(const engine::PlacedGlyph& g) {
        const std::vector<std::uint8_t> texels = texelsUnder(g);
        return static_cast<int>(
            std::count_if(texels.begin(), texels.end(), [](std::uint8_t c) { return c > 0; }));
    }
    static engine::DrawList quadsOf(const engine::TtfLabel& label) {
        engine::DrawList quads;
        label.appendQuads(engine::AffineTransform{}, quads);
        return quads;
    }
};

TEST_F(LabelTtf, LaysTextOutAtItsSizeInPointsOnTheFontsGlyphAtlas) {
    auto label = engine::TtfLabel::create("12:34", "board.ttf", 20);
    EXPECT_EQ(label->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    const Size size = label->getContentSize();
    EXPECT_GT(size.width, 40);
    EXPECT_GT(size.height, 15);
    EXPECT_LT(size.height, 40);

    const engine::DrawList quads = quadsOf(*label);
    ASSERT_EQ(quads.size(), 5u) << "one quad per glyph";
    const engine::Texture& atlas = *quads[0].texture;
    EXPECT_EQ(atlas.format(), engine::PixelFormat::Alpha) << "coverage only; drawn white, tinted by the node";
    EXPECT_GT(inkedTexels(atlas), 100);
    float previousLeft = -1;
    for (const engine::Quad& q : quads) {
        EXPECT_EQ(q.texture, &atlas) << "every glyph on one texture";
        // 2 texels a point: the quad's texture span is twice its size in points.
        EXPECT_NEAR((q.v[1].u - q.v[0].u) * static_cast<float>(atlas.width), (q.v[1].x - q.v[0].x) * 2, 1e-3);
        // The bottom corner has the larger v but the smaller y, so the two differences are taken
        // in opposite order to make both positive.
        EXPECT_NEAR((q.v[0].v - q.v[3].v) * static_cast<float>(atlas.height), (q.v[3].y - q.v[0].y) * 2,
                    1e-3);
        EXPECT_GE(q.v[0].x, 0);
        EXPECT_GE(q.v[0].y, 0);
        EXPECT_LE(q.v[2].x, size.width);
        EXPECT_LE(q.v[2].y, size.height);
        EXPECT_GT(q.v[0].x, previousLeft) << "left to right";
        previousLeft = q.v[0].x;
    }

    // The same text again rasterises nothing new: no atlas row changes.
    (void)atlas.takeChangedRows();
    auto again = engine::TtfLabel::create("12:34", "board.ttf", 20);
    EXPECT_EQ(quadsOf(*again)[0].texture, &atlas);
    // Read only after the second label has been drawn, since drawing could add glyphs too. An
    // empty range has first equal to end.
    const auto [first, end] = atlas.takeChangedRows();
    EXPECT_EQ(first, end);

    label->setString("12:34:56");
    EXPECT_GT(label->getContentSize().width, size.width * 1.3f);
    EXPECT_EQ(label->getContentSize().height, size.height);
    EXPECT_EQ(quadsOf(*label).size(), 8u);
    label->setString("1\n2");
    EXPECT_NEAR(label->getContentSize().height, size.height * 2, 1.0);
}

// The atlas is one texture for the font's life: it grows taller in place, and when full it starts
// again empty; labels laid out before put their glyphs in again when next drawn.
TEST_F(LabelTtf, TheAtlasGrowsInPlaceAndLabelsSurviveItsClearing) {
    // Turns a quad's texture coordinates back into a texel rectangle and counts the covered texels
    // in it. Corner 3 is the top left and corner 0 the bottom left, so y0 comes from corner 3. It
    // multiplies by the atlas's present size, so the quad has to be fresh: after the atlas has
    // grown, old coordinates would point at other rows.
    auto inkUnder = [](const engine::Quad& q) {
        const engine::Texture& t = *q.texture;
        const int x0 = static_cast<int>(q.v[0].u * static_cast<float>(t.width));
        const int x1 = static_cast<int>(q.v[1].u * static_cast<float>(t.width));
        const int y0 = static_cast<int>(q.v[3].v * static_cast<float>(t.height));
        const int y1 = static_cast<int>(q.v[0].v * static_cast<float>(t.height));
        int ink = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) ink += t.pixels()[static_cast<std::size_t>(y * t.width + x)] > 0;
        return ink;
    };
    auto first = engine::TtfLabel::create("8", "board.ttf", 20);
    const engine::Texture* atlas = quadsOf(*first)[0].texture;
    // Copied as a number because the texture grows in place, and reading it through the pointer
    // later would give the new height.
    const int firstHeight = atlas->height;
    const int firstInk = inkUnder(quadsOf(*first)[0]);
    ASSERT_GT(firstInk, 0);

    // Big glyphs of every digit at many sizes: the atlas grows, then fills and starts again.
    const auto font = engine::Director::get().assets().trueTypeFont("board.ttf");
    const std::uint64_t generation = font->generation();
    bool grew = false;
    // Stops as soon as the generation changes, which marks the clearing. The bound of 400 only
    // keeps the loop finite if that does not happen.
    for (int size = 60; size < 400 && font->generation() == generation; size += 7) {
        engine::TtfLabel big("0123456789", "board.ttf", static_cast<float>(size));
        EXPECT_EQ(quadsOf(big)[0].texture, atlas) << "the same texture object throughout";
        grew = grew || atlas->height > firstHeight;
    }
    EXPECT_TRUE(grew);
    // The rest of the test means something only if the atlas was cleared while the first label was
    // still alive, hence ASSERT.
    ASSERT_NE(font->generation(), generation) << "the atlas filled and started again";

    // The first label's glyph is put in again and still shows the same ink.
    const engine::DrawList again = quadsOf(*first);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(inkUnder(again[0]), firstInk);
}

TEST_F(LabelTtf, SitsInItsBoxByTheAlignments) {
    const Size box(200, 100);
    // Measured without a box, so the expected offsets follow from the text's real size and need no
    // knowledge of the font's metrics.
    const engine::TtfLabel unboxed("88", "board.ttf", 16);
    const Size text = unboxed.getContentSize();
    const engine::DrawList reference = quadsOf(unboxed);  // the text at the origin
    ASSERT_EQ(reference.size(), 2u);
    struct Case {
        TextAlign h;
        engine::VerticalAlign v;
        float left, bottom;
    };
    const std::vector<Case> cases = {
        {TextAlign::Left, engine::VerticalAlign::Top, 0, box.height - text.height},
        {TextAlign::Center, engine::VerticalAlign::Center, (box.width - text.width) / 2,
         (box.height - text.height) / 2},
        {TextAlign::Right, engine::VerticalAlign::Bottom, box.width - text.width, 0},
    };
    for (const Case& c : cases) {
        engine::TtfLabel label("88", "board.ttf", 16, box, c.h, c.v);
        label.setColor({255, 134, 13});
        EXPECT_EQ(label.getContentSize(), box);
        const engine::DrawList quads = quadsOf(label);
        ASSERT_EQ(quads.size(), reference.size());
        for (std::size_t i = 0; i < quads.size(); ++i) {
            // Putting the text in a box may only move it: each corner is the reference corner plus
            // the offset, and the glyph width stays the same. Since y runs upwards, Top has the
            // offset box.height - text.height and Bottom has 0.
            EXPECT_FLOAT_EQ(quads[i].v[0].x, reference[i].v[0].x + c.left);
            EXPECT_FLOAT_EQ(quads[i].v[0].y, reference[i].v[0].y + c.bottom);
            EXPECT_FLOAT_EQ(quads[i].v[2].x - quads[i].v[0].x, reference[i].v[2].x - reference[i].v[0].x);
            EXPECT_EQ(quads[i].v[0].g, 134) << "tinted by the node colour";
        }
    }
}

// The atlas starts small and doubles a side when a text in use needs room, every side a power of two;
// what is on it stays texel for texel; a glyph bigger than the largest atlas gets a texture of its own.
TEST_F(LabelTtf, TheGlyphAtlasGrowsWithWhatIsLaidOutAndKeepsWhatIsOnIt) {
    using engine::TrueTypeFont;
    const auto font = engine::Director::get().assets().trueTypeFont("board.ttf");
    const engine::Texture& atlas = *font->atlas();
    EXPECT_EQ(atlas.width, TrueTypeFont::kFirstAtlasSide);
    EXPECT_EQ(atlas.height, TrueTypeFont::kFirstAtlasSide);
    const std::uint64_t generation = font->generation();
    auto powerOfTwo = [](int v) { return v > 0 && (v & (v - 1)) == 0; };

    struct Case {
        const char* what;
        const char* text;
        float size;
        bool grows;
        bool ownTexture;
    };
    const Case cases[] = {
        {"a first short text", "12:34", 10, false, false},
        {"a text that overflows the atlas", "0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ", 40, true, false},
        {"larger glyphs", "0123456789", 150, true, false},
        {"a glyph bigger than the largest atlas", "8", 1600, false, true},
    };
    std::vector<std::pair<engine::PlacedGlyph, std::vector<std::uint8_t>>> placed;
    for (const Case& c : cases) {
        const std::size_t areaBefore =
            static_cast<std::size_t>(atlas.width) * static_cast<std::size_t>(atlas.height);
        const engine::TextRun run = font->layout(c.text, c.size, TextAlign::Center, 2);
        for (const engine::PlacedGlyph& g : run.glyphs) font->hold(g.slot);  // as a label drawing it
        const std::size_t area =
            static_cast<std::size_t>(atlas.width) * static_cast<std::size_t>(atlas.height);
        ASSERT_EQ(run.generation, generation) << c.what << ": nothing was thrown away";
        EXPECT_TRUE(powerOfTwo(atlas.width) && powerOfTwo(atlas.height)) << c.what;
        EXPECT_LE(atlas.width, TrueTypeFont::kMaxAtlasSide) << c.what;
        EXPECT_LE(atlas.height, TrueTypeFont::kMaxAtlasSide) << c.what;
        EXPECT_EQ(area > areaBefore, c.grows) << c.what << ": " << atlas.width << "x" << atlas.height;
        ASSERT_FALSE(run.glyphs.empty()) << c.what;
        for (const engine::PlacedGlyph& g : run.glyphs) {
            EXPECT_EQ(g.texture != &atlas, c.ownTexture) << c.what;
            EXPECT_GT(inkOf(g), 0) << c.what << ": every glyph has its ink";
            EXPECT_LE(g.src.getMaxX(), static_cast<float>(g.texture->width)) << c.what;
            EXPECT_LE(g.src.getMaxY(), static_cast<float>(g.texture->height)) << c.what;
        }
        if (&c == &cases[0]) {
            // Just what the text needs, give or take the shelves and the power-of-two sides.
            std::size_t needed = 0;
            for (const engine::PlacedGlyph& g : run.glyphs)
                needed += static_cast<std::size_t>((g.src.size.width + 1) * (g.src.size.height + 1));
            EXPECT_LE(area, 8 * needed) << atlas.width << "x" << atlas.height;
        }
        for (const auto& [g, texels] : placed)
            EXPECT_EQ(texelsUnder(g), texels) << c.what << ": kept in place";
        for (const engine::PlacedGlyph& g : run.glyphs) placed.emplace_back(g, texelsUnder(g));
    }
}

// At the largest size a full atlas starts again, small, and the text being laid out still gets every
// glyph; a text too big for even an empty largest atlas puts the rest on textures of their own.
TEST_F(LabelTtf, PastTheLargestAtlasNoGlyphIsLeftOut) {
    using engine::TrueTypeFont;
    const auto font = engine::Director::get().assets().trueTypeFont("board.ttf");
    const engine::Texture& atlas = *font->atlas();
    const std::uint64_t generation = font->generation();
    bool startedAgain = false;
    for (int size = 100; size < 800 && !startedAgain; size += 5) {
        const engine::TextRun run = font->layout("0123456789", static_cast<float>(size), TextAlign::Left, 2);
        for (const engine::PlacedGlyph& g : run.glyphs) font->hold(g.slot);  // all in use: no room to reuse
        EXPECT_LE(atlas.width, TrueTypeFont::kMaxAtlasSide);
        EXPECT_LE(atlas.height, TrueTypeFont::kMaxAtlasSide);
        ASSERT_EQ(run.glyphs.size(), 10u) << size << " pt";
        for (const engine::PlacedGlyph& g : run.glyphs) {
            EXPECT_EQ(g.texture, &atlas) << size << " pt";
            EXPECT_GT(inkOf(g), 0) << size << " pt";
        }
        startedAgain = run.generation != generation;
    }
    ASSERT_TRUE(startedAgain) << "the largest atlas filled";
    EXPECT_LT(atlas.width, TrueTypeFont::kMaxAtlasSide) << "starting again gives the grown atlas back";

    const engine::TextRun page =
        font->layout("0123456789\n0123456789\n0123456789\n0123456789", 220, TextAlign::Left, 2);
    ASSERT_EQ(page.glyphs.size(), 40u);
    EXPECT_EQ(page.generation, font->generation()) << "valid as it is returned";
    int own = 0;
    for (const engine::PlacedGlyph& g : page.glyphs) {
        EXPECT_GT(inkOf(g), 0);
        own += g.texture != &atlas ? 1 : 0;
    }
    EXPECT_GT(own, 0);
    EXPECT_LT(own, 40) << "the atlas holds what fits";
}

// Setting a text only measures it; drawing rasterises it. A draw list built while a label's first
// drawing grew the atlas is built again, so labels appended before it have the new coordinates.
TEST_F(LabelTtf, GlyphsAreRasterisedWhenFirstDrawnAndTheDrawListFollowsTheGrownAtlas) {
    engine::Director& d = engine::Director::get();
    d.setFrameSize(Size(480, 320));
    auto scene = std::make_unique<engine::Scene>();
    scene->addChild(engine::TtfLabel::create("12:34", "board.ttf", 12))->setPosition(100, 100);
    engine::TtfLabel* big =
        scene->addChild(engine::TtfLabel::create("0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ", "board.ttf", 30));
    big->setPosition(240, 200);
    const engine::Texture& atlas = *engine::Director::get().assets().trueTypeFont("board.ttf")->atlas();
    EXPECT_GT(big->getContentSize().width, 300);
    EXPECT_EQ(inkedTexels(atlas), 0) << "nothing rasterised before drawing";
    d.runWithScene(std::move(scene));

    const int side = atlas.width;
    engine::DrawList first, second;
    d.buildDrawList(first);
    EXPECT_GT(inkedTexels(atlas), 0);
    ASSERT_GT(atlas.width, side) << "the big text grew the atlas after the small one was appended";
    d.buildDrawList(second);
    ASSERT_EQ(first.size(), second.size());
    ASSERT_GT(first.size(), 30u);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].texture, second[i].texture);
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the vertices bit for bit
        EXPECT_EQ(std::memcmp(first[i].v, second[i].v, sizeof first[i].v), 0) << "quad " << i;
    }
}

}  // namespace
