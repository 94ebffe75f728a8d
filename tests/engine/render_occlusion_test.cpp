// Which quads opaque quads above them hide, and the overdraw that is left.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/render/occlusion.h"

namespace {

using engine::PixelFormat;
using engine::Quad;

const engine::Size kDesign(480, 320);
const engine::DrawableAreas kAreas = engine::drawableAreas(kDesign, kDesign);

std::shared_ptr<engine::Texture> texture(PixelFormat format) {
    const int bytes = engine::bytesPerPixel(format);
    return std::make_shared<engine::Texture>(
        "t", 2, 2, std::vector<std::uint8_t>(static_cast<std::size_t>(4 * bytes), 255), format);
}

Quad rect(const engine::Texture* t, float x0, float y0, float x1, float y1, std::uint8_t alpha = 255) {
    Quad q;
    q.texture = t;
    q.v[0].x = x0, q.v[0].y = y0;
    q.v[1].x = x1, q.v[1].y = y0;
    q.v[2].x = x1, q.v[2].y = y1;
    q.v[3].x = x0, q.v[3].y = y1;
    for (auto& v : q.v) v.a = alpha;
    return q;
}

// A square turned 45 degrees about (cx, cy), reaching `r` from the centre.
Quad diamond(const engine::Texture* t, float cx, float cy, float r) {
    Quad q;
    q.texture = t;
    q.v[0].x = cx, q.v[0].y = cy - r;
    q.v[1].x = cx + r, q.v[1].y = cy;
    q.v[2].x = cx, q.v[2].y = cy + r;
    q.v[3].x = cx - r, q.v[3].y = cy;
    return q;
}

TEST(Occlusion, OnlyQuadsWhollyUnderOpaqueQuadsAboveAreHidden) {
    const auto rgb = texture(PixelFormat::Rgb);
    const auto rgba = texture(PixelFormat::Rgba);
    const Quad below = rect(rgba.get(), 100, 100, 200, 200);
    struct Case {
        const char* what;
        std::vector<Quad> quads;  // the first is the one asked about
        bool hidden;
    };
    const std::vector<Case> cases = {
        {"under an opaque background", {below, rect(rgb.get(), -44, -32, 524, 352)}, true},
        {"under a flat opaque rectangle", {below, rect(nullptr, 100, 100, 200, 200)}, true},
        {"the cover drawn first", {rect(rgb.get(), 0, 0, 480, 320), below}, false},
        {"a cover with alpha in its image", {below, rect(rgba.get(), 0, 0, 480, 320)}, false},
        {"a cover not quite opaque", {below, rect(rgb.get(), 0, 0, 480, 320, 254)}, false},
        {"a cover too small", {below, rect(rgb.get(), 101, 100, 300, 300)}, false},
        {"a slanted cover", {below, diamond(rgb.get(), 150, 150, 200)}, false},
        {"half under each of two covers",
         {below, rect(rgb.get(), 0, 0, 150, 320), rect(rgb.get(), 150, 0, 480, 320)},
         true},
        {"under two overlapping scenery pieces",
         {below, rect(rgb.get(), -50, 0, 160, 320), rect(rgb.get(), 140, 0, 600, 320)},
         true},
        {"under two covers with a gap between",
         {below, rect(rgb.get(), 0, 0, 150, 320), rect(rgb.get(), 151, 0, 480, 320)},
         false},
        {"under four covers but one corner",
         {below, rect(rgb.get(), 0, 0, 150, 150), rect(rgb.get(), 150, 0, 480, 150),
          rect(rgb.get(), 0, 150, 150, 320), rect(rgb.get(), 150, 150, 480, 199)},
         false},
        {"a slanted quad across two covers",
         {diamond(rgba.get(), 150, 150, 20), rect(rgb.get(), 0, 0, 150, 320),
          rect(rgb.get(), 150, 0, 480, 320)},
         false},
        {"a slanted quad inside a cover",
         {diamond(rgba.get(), 150, 150, 20), rect(rgb.get(), 100, 100, 200, 200)},
         true},
        {"a slanted quad touching the cover's edge",
         {diamond(rgba.get(), 120, 150, 20), rect(rgb.get(), 100, 100, 200, 200)},
         false},
        {"outside the design area", {rect(rgba.get(), 500, 10, 600, 50)}, true},
        {"partly outside, under a cover of the design area",
         {rect(rgba.get(), 400, 10, 600, 50), rect(rgb.get(), 0, 0, 480, 320)},
         true},
    };
    for (const Case& c : cases) {
        const std::vector<bool> hidden = engine::findHiddenQuads(c.quads, kAreas);
        EXPECT_EQ(hidden[0], c.hidden) << c.what;
    }
}

TEST(Occlusion, OverdrawCountsThePixelsOfQuadsLeftToDraw) {
    const auto rgb = texture(PixelFormat::Rgb);
    const auto rgba = texture(PixelFormat::Rgba);
    // Two whole-screen backgrounds (the lower one hidden), a half-screen panel with alpha, and a
    // quarter-screen panel beyond the right edge by half its width.
    const std::vector<Quad> quads = {rect(rgb.get(), -44, -32, 524, 352), rect(rgb.get(), -44, -32, 524, 352),
                                     rect(rgba.get(), 0, 0, 240, 320), rect(rgba.get(), 360, 0, 600, 160)};
    EXPECT_DOUBLE_EQ(engine::overdraw(quads, kAreas), 1.0 + 0.5 + 0.125);
    EXPECT_DOUBLE_EQ(engine::overdraw({}, kAreas), 0.0);
}

// A piece of scenery that the next piece lies over at one end is cut short there, its texture
// following the cut; a quad whose corners differ in colour is left whole.
TEST(Occlusion, TheHiddenEndOfAQuadIsCutOff) {
    const auto rgb = texture(PixelFormat::Rgb);
    Quad lower = rect(rgb.get(), -50, 0, 160, 320);
    lower.v[0].u = lower.v[3].u = 0.0f;
    lower.v[1].u = lower.v[2].u = 1.0f;
    const Quad upper = rect(rgb.get(), 140, 0, 600, 320);
    engine::DrawList visible;
    engine::visibleQuads({lower, upper}, kAreas, visible);
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_FLOAT_EQ(visible[0].v[0].x, -50);
    EXPECT_FLOAT_EQ(visible[0].v[1].x, 140);
    EXPECT_FLOAT_EQ(visible[0].v[2].x, 140);
    EXPECT_FLOAT_EQ(visible[0].v[1].u, 190.0f / 210.0f);
    EXPECT_FLOAT_EQ(visible[0].v[2].u, 190.0f / 210.0f);
    EXPECT_FLOAT_EQ(visible[0].v[0].u, 0);
    EXPECT_EQ(std::memcmp(visible[1].v, upper.v, sizeof upper.v), 0) << "the cover stays whole";
    EXPECT_DOUBLE_EQ(engine::overdraw({lower, upper}, kAreas), 1.0);

    Quad shaded = lower;
    shaded.v[2].r = 10;
    engine::visibleQuads({shaded, upper}, kAreas, visible);
    EXPECT_FLOAT_EQ(visible[0].v[1].x, 160);
}

// In a frame wider than the design area a bleeding quad shows in the borders too: a cover clipped
// to the design area does not hide it, a bleeding cover does.
TEST(Occlusion, BleedingQuadsCountTheBordersTheyDrawInto) {
    const auto rgb = texture(PixelFormat::Rgb);
    const engine::DrawableAreas wide = engine::drawableAreas(engine::Size(1200, 640), kDesign);
    EXPECT_FLOAT_EQ(wide.frame.getMinX(), -60);
    EXPECT_FLOAT_EQ(wide.frame.size.width, 600);
    Quad scenery = rect(rgb.get(), -100, -20, 580, 340);
    scenery.bleeds = true;
    const Quad clippedCover = rect(rgb.get(), -100, -20, 580, 340);
    EXPECT_FALSE(engine::findHiddenQuads({scenery, clippedCover}, wide)[0]);
    EXPECT_TRUE(engine::findHiddenQuads({clippedCover, scenery}, wide)[0]);
    EXPECT_TRUE(engine::findHiddenQuads({scenery, scenery}, wide)[0]);
    EXPECT_DOUBLE_EQ(engine::overdraw({scenery, clippedCover}, wide), 1.0 + 480.0 / 600.0);
}

}  // namespace
