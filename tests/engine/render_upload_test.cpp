// What an upload leaves behind: images from files keep only their GPU copy (and come back from the
// file when needed again), alpha-only textures show as white coverage, edited rows of an in-memory
// texture go up again, and images decoded in advance are uploaded before any screen draws them.
#include <gtest/gtest.h>

#include "engine/assets/assets.h"
#include "engine/core/director.h"
#include "tests/engine/assets_fixture.h"
#include "tests/engine/render_fixture.h"

namespace {

using namespace rendertest;

const engine::Size kFrame(960, 640);
const engine::Size kDesign(480, 320);

// The colour at design point (x, y) after drawing `list`.
Rgba drawnAt(engine::OffscreenContext& ctx, const engine::DrawList& list, float x, float y) {
    ctx.renderer().draw(list, kFrame, kDesign);
    const auto img = ctx.renderer().readPixels(960, 640);
    return at(img, 960, static_cast<int>(x * 2), static_cast<int>((kDesign.height - y) * 2));
}

TEST(RenderUpload, FileImagesKeepOnlyTheirGpuCopyAndReloadFromTheFile) {
    RENDER_TEST_CONTEXT(ctx);
    assettest::TempFolder dir;
    dir.writePng("a.png", 8, 8);
    engine::Assets assets(dir.str());
    auto a = assets.texture("a.png");
    const std::vector<std::uint8_t> decoded = a->pixels();
    // Pixel (1, 1) is (16, 16, 7) at alpha 254, drawn over black.
    const Rgba shown = drawnAt(*ctx, {quad(a.get(), 0, 0, 4, 4)}, 0.75f, 3.25f);
    EXPECT_NEAR(shown[0], 16, 1);
    EXPECT_NEAR(shown[1], 16, 1);
    EXPECT_TRUE(ctx->renderer().isOnGpu(*a));
    EXPECT_FALSE(a->holdsPixels()) << "the CPU copy goes once uploaded";
    EXPECT_EQ(drawnAt(*ctx, {quad(a.get(), 0, 0, 4, 4)}, 0.75f, 3.25f), shown) << "drawn from the GPU copy";
    EXPECT_EQ(a->pixels(), decoded) << "what a lost context needs comes back from the file";

    // In-memory pixels are their only copy: they stay.
    auto memory = solidTexture("m", {9, 9, 9, 255});
    (void)drawnAt(*ctx, {quad(memory.get(), 0, 0, 4, 4)}, 1, 1);
    EXPECT_TRUE(memory->holdsPixels());
}

TEST(RenderUpload, AlphaTexturesShowWhiteCoverageAndEditedRowsGoUpAgain) {
    RENDER_TEST_CONTEXT(ctx);
    // Top row full coverage, bottom row none.
    engine::Texture alpha("glyphs", 2, 2, {255, 255, 0, 0}, engine::PixelFormat::Alpha);
    const engine::Quad q = quad(&alpha, 0, 0, 40, 40, {255, 134, 13, 255});
    EXPECT_EQ(drawnAt(*ctx, {q}, 10, 35), (Rgba{255, 134, 13, 255})) << "covered: the tint";
    EXPECT_EQ(drawnAt(*ctx, {q}, 10, 5), (Rgba{0, 0, 0, 255})) << "uncovered: nothing";

    alpha.mutablePixels()[2] = 128;
    alpha.mutablePixels()[3] = 128;
    alpha.markChanged(1, 2);
    const Rgba half = drawnAt(*ctx, {q}, 10, 5);
    EXPECT_NEAR(half[0], 128, 1) << "the edited row was uploaded again";
    EXPECT_NEAR(half[1], 67, 1);
}

TEST(RenderUpload, TwoToneTexturesShowTheColoursOfTheirRgbaOriginal) {
    RENDER_TEST_CONTEXT(ctx);
    // Columns: navy, a blend, white, navy at alpha 100 (over black), in straight RGBA.
    const std::vector<std::uint8_t> rgba = {29,  53,  87,  255, 142, 154, 171, 255,
                                            255, 255, 255, 255, 29,  53,  87,  100};
    engine::Pixels packed = engine::compactPixels(rgba);
    ASSERT_EQ(packed.format, engine::PixelFormat::TwoTone);
    engine::Texture original("rgba", 4, 1, rgba);
    engine::Texture twoTone("two-tone", 4, 1, std::move(packed));
    for (float x : {5.0f, 15.0f, 25.0f, 35.0f}) {
        SCOPED_TRACE(x);
        const Rgba want = drawnAt(*ctx, {quad(&original, 0, 0, 40, 10)}, x, 5);
        const Rgba got = drawnAt(*ctx, {quad(&twoTone, 0, 0, 40, 10)}, x, 5);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1);
    }
}

TEST(RenderUpload, ImagesDecodedAheadGoUpBeforeAnyoneDrawsThemAndBrokenOnesAreLeft) {
    RENDER_TEST_CONTEXT(ctx);
    assettest::TempFolder dir;
    for (const char* name : {"a.png", "b.png", "c.png"}) dir.writePng(name, 4, 4);
    // A sound header over broken image data: found out only when decoded.
    std::string broken = dir.read("a.png");
    for (std::size_t i = broken.find("IDAT") + 4, n = 0; n < 8; ++i, ++n) broken[i] = '\xff';
    dir.write("broken.png", broken);

    engine::Director& director = engine::Director::get();
    director.reset();
    director.setAssets(std::make_unique<engine::Assets>(dir.str()));
    engine::Assets& assets = director.assets();
    assets.setDecodeThreads(2);
    while (assets.prefetch(8)) ctx->renderer().uploadReadyTextures(1.0);
    int onGpu = 0, left = 0;
    assets.forEachTexture([&](const std::shared_ptr<const engine::Texture>& t) {
        if (ctx->renderer().isOnGpu(*t))
            ++onGpu;
        else if (t->name == "broken.png")
            ++left;
    });
    EXPECT_EQ(onGpu, 3);
    EXPECT_EQ(left, 1);
    // Drawing the broken one reports it.
    auto bad = assets.texture("broken.png");
    assettest::expectAssetError([&] { ctx->renderer().draw({quad(bad.get(), 0, 0, 4, 4)}, kFrame, kDesign); },
                                "broken.png", "not a valid PNG");
    director.reset();
}

}  // namespace
