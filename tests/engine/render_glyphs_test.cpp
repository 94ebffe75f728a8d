// Vector-font text on screen while its glyph atlas grows: the same pixels, and the frame drawn again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/true_type_font.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "tests/engine/assets_fixture.h"
#include "tests/engine/render_fixture.h"

namespace {

using engine::Size;

// A vector font in a fresh asset folder for the Director, or "" with the reason to skip.
std::string useBoardFont(const assettest::TempFolder& dir) {
    const std::string fontFile = "/usr/share/fonts/truetype/dseg/DSEG14Classic-Regular.ttf";
    if (!std::filesystem::exists(fontFile)) return "fonts-dseg is not installed";
    std::filesystem::copy_file(fontFile, dir.path() / "board.ttf");
    engine::Director& d = engine::Director::get();
    d.reset();
    d.setAssets(std::make_unique<engine::Assets>(dir.str()));
    d.setFrameSize(Size(480, 320));
    return "";
}

TEST(RenderGlyphs, AGrowingAtlasKeepsTheTextsPixelsAndTheFrameIsDrawnAgain) {
    RENDER_TEST_CONTEXT(ctx);
    assettest::TempFolder dir;
    if (const std::string why = useBoardFont(dir); !why.empty()) GTEST_SKIP() << why;
    engine::Director& d = engine::Director::get();
    auto scene = std::make_unique<engine::Scene>();
    // One label at its texel size, one scaled and turned so that filtering reads between texels.
    scene->addChild(engine::TtfLabel::create("12:34", "board.ttf", 20))->setPosition(120.25f, 80.5f);
    engine::TtfLabel* turned = scene->addChild(engine::TtfLabel::create("SCORE 98", "board.ttf", 14));
    turned->setPosition(300, 200);
    turned->setScale(1.37f);
    turned->setRotation(7);
    turned->setColor({255, 134, 13});
    d.runWithScene(std::move(scene));

    engine::Renderer& r = ctx->renderer();
    r.forgetDrawnFrame();
    ASSERT_TRUE(r.drawDirectorIfChanged());
    const std::vector<std::uint8_t> before = r.readPixels(480, 320);
    int inked = 0;
    for (int y = 0; y < 320; ++y)
        for (int x = 0; x < 480; ++x) inked += rendertest::at(before, 480, x, y)[0] > 0 ? 1 : 0;
    ASSERT_GT(inked, 200) << "the text shows";
    ASSERT_FALSE(r.drawDirectorIfChanged()) << "at rest";

    // Texts laid out elsewhere (not drawn) make the atlas grow, one side and then the other: the
    // labels' glyphs stay at their texels, but their texture coordinates change.
    const auto font = d.assets().trueTypeFont("board.ttf");
    const engine::Texture& atlas = *font->atlas();
    bool grewWide = false, grewTall = false;
    for (float size : {24.0f, 40.0f, 64.0f, 100.0f}) {
        const int width = atlas.width, height = atlas.height;
        // Held, as labels hold what they draw: the atlas grows rather than starts again.
        const engine::TextRun run =
            font->layout("0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ", size, engine::TextAlign::Left, 2);
        for (const engine::PlacedGlyph& g : run.glyphs) font->hold(g.slot);
        ASSERT_TRUE(atlas.width > width || atlas.height > height) << size << " pt grows the atlas";
        grewWide = grewWide || atlas.width > width;
        grewTall = grewTall || atlas.height > height;
        EXPECT_TRUE(r.drawDirectorIfChanged()) << size << " pt: the grown atlas is drawn";
        EXPECT_TRUE(r.readPixels(480, 320) == before) << size << " pt: the same pixels";
        EXPECT_FALSE(r.drawDirectorIfChanged()) << size << " pt: then at rest";
    }
    EXPECT_TRUE(grewWide && grewTall);
    d.reset();
}

// A clock whose text changes every frame leaves glyphs at many sub-pixel offsets behind it: the atlas
// starts again with what is on screen rather than growing with them, and the text draws the same.
TEST(RenderGlyphs, TextThatChangesEveryFrameKeepsTheAtlasTheSizeOfWhatIsShown) {
    RENDER_TEST_CONTEXT(ctx);
    assettest::TempFolder dir;
    if (const std::string why = useBoardFont(dir); !why.empty()) GTEST_SKIP() << why;
    engine::Director& d = engine::Director::get();
    auto scene = std::make_unique<engine::Scene>();
    engine::TtfLabel* clock = scene->addChild(engine::TtfLabel::create("", "board.ttf", 24));
    clock->setPosition(240, 160);
    d.runWithScene(std::move(scene));
    const auto font = d.assets().trueTypeFont("board.ttf");
    const engine::Texture& atlas = *font->atlas();
    const std::uint64_t generation = font->generation();

    engine::Renderer& r = ctx->renderer();
    // Eight digits that all change: every digit comes to every place.
    auto textOf = [](int frame) {
        std::string text;
        for (int place = 0; place < 8; ++place) text += static_cast<char>('0' + (frame * 7 + place * 3) % 10);
        return text;
    };
    std::vector<std::uint8_t> first;
    int largest = 0;
    for (int frame = 0; frame < 40; ++frame) {
        clock->setString(textOf(frame));
        ASSERT_TRUE(r.drawDirectorIfChanged()) << frame;
        largest = std::max(largest, atlas.width * atlas.height);
        if (frame == 0) first = r.readPixels(480, 320);
    }
    EXPECT_NE(font->generation(), generation) << "the atlas started again";
    EXPECT_LE(largest, 256 * 256) << "it would have grown to hold every text shown";
    clock->setString(textOf(0));
    ASSERT_TRUE(r.drawDirectorIfChanged());
    EXPECT_TRUE(r.readPixels(480, 320) == first) << "the same text draws the same pixels";
    d.reset();
}

}  // namespace
