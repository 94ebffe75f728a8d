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
// following the cut (and where the design area ends, as the scissor would); a quad whose corners
// differ in colour is left whole.
TEST(Occlusion, TheHiddenEndOfAQuadIsCutOff) {
    const auto rgb = texture(PixelFormat::Rgb);
    Quad lower = rect(rgb.get(), -50, 0, 160, 320);
    lower.v[0].u = lower.v[3].u = 0.0f;
    lower.v[1].u = lower.v[2].u = 1.0f;
    const Quad upper = rect(rgb.get(), 140, 0, 600, 320);
    engine::DrawList visible;
    engine::visibleQuads({lower, upper}, kAreas, visible);
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_FLOAT_EQ(visible[0].v[0].x, 0);
    EXPECT_FLOAT_EQ(visible[0].v[1].x, 140);
    EXPECT_FLOAT_EQ(visible[0].v[2].x, 140);
    EXPECT_FLOAT_EQ(visible[0].v[1].u, 190.0f / 210.0f);
    EXPECT_FLOAT_EQ(visible[0].v[2].u, 190.0f / 210.0f);
    EXPECT_FLOAT_EQ(visible[0].v[0].u, 50.0f / 210.0f);
    EXPECT_EQ(std::memcmp(visible[1].v, upper.v, sizeof upper.v), 0) << "the cover stays whole";
    EXPECT_DOUBLE_EQ(engine::overdraw({lower, upper}, kAreas), 1.0);

    Quad shaded = lower;
    shaded.v[2].r = 10;
    engine::visibleQuads({shaded, upper}, kAreas, visible);
    EXPECT_FLOAT_EQ(visible[0].v[1].x, 160);
}

// In a frame wider than the design area a bleeding quad shows in the borders too: a cover clipped
// to the design area does not hide it (only its borders are left to draw), a bleeding cover does.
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
    EXPECT_DOUBLE_EQ(engine::overdraw({scenery, clippedCover}, wide), 1.0);
}

}  // namespace

namespace {

// A 100 x 80 texel panel image whose middle (10..90 x 10..70) is opaque and whose margins draw
// only in a band along the top (rows 0..10), as the asset build measures it.
std::shared_ptr<engine::Texture> panelTexture() {
    auto t = texture(PixelFormat::Rgba);
    t->width = 100, t->height = 80;
    t->opaqueAreas = {engine::Rect(10, 10, 80, 60)};
    t->drawnAreas = {engine::Rect(0, 0, 100, 10), engine::Rect(10, 10, 80, 60)};
    return t;
}

// A quad showing texels (tx, ty, tw, th) of `t` (origin top left) over design (x, y, w, h).
Quad texels(const engine::Texture* t, float tx, float ty, float tw, float th, float x, float y, float w,
            float h) {
    Quad q = rect(t, x, y, x + w, y + h);
    const float u0 = tx / static_cast<float>(t->width), u1 = (tx + tw) / static_cast<float>(t->width);
    const float v0 = ty / static_cast<float>(t->height), v1 = (ty + th) / static_cast<float>(t->height);
    q.v[0].u = q.v[3].u = u0, q.v[1].u = q.v[2].u = u1;
    q.v[0].v = q.v[1].v = v1, q.v[3].v = q.v[2].v = v0;  // v = 0 at the top row
    return q;
}

double area(const engine::DrawList& quads) {
    double sum = 0;
    for (const Quad& q : quads)
        sum += static_cast<double>(q.v[1].x - q.v[0].x) * static_cast<double>(q.v[3].y - q.v[0].y);
    return sum;
}

}  // namespace

// A panel whose image has alpha cuts what lies under its opaque middle (less the filter's reach of
// one texel) out of the quads below, and draws only its drawn areas (plus that reach) itself; a
// panel that fades, turns, or shows its image in another place cuts nothing it should not.
TEST(Occlusion, APanelsOpaqueMiddleCutsWhatLiesUnderItAndItsClearMarginsAreLeftOut) {
    const auto rgb = texture(PixelFormat::Rgb);
    const auto panel = panelTexture();
    Quad background = rect(rgb.get(), 0, 0, 480, 320);
    background.v[0].u = background.v[3].u = 0, background.v[1].u = background.v[2].u = 1;
    background.v[0].v = background.v[1].v = 0, background.v[3].v = background.v[2].v = 1;
    // Shown at 1 texel a point over (100, 100)-(200, 180): the opaque middle less one texel is
    // (111, 111)-(189, 169) in design points (the image's top row is at y = 180).
    const Quad shown = texels(panel.get(), 0, 0, 100, 80, 100, 100, 100, 80);
    const double cut = 78.0 * 58.0;
    const double panelDrawn =
        100.0 * 11.0 + 82.0 * 62.0 - 82.0 * 2.0;  // the band, the middle, less their overlap
    struct Case {
        const char* what;
        Quad panel;
        double drawn;  // design points drawn by the background and the panel together
    };
    Quad faded = shown;
    for (auto& v : faded.v) v.a = 254;
    Quad part = texels(panel.get(), 50, 40, 50, 40, 100, 100, 50, 40);  // the bottom-right quarter
    Quad turned = shown;
    std::swap(turned.v[0].u, turned.v[1].u);  // mirrored: still cuts, mirrored
    std::swap(turned.v[3].u, turned.v[2].u);
    const std::vector<Case> cases = {
        {"at rest", shown, 480.0 * 320.0 - cut + panelDrawn},
        {"fading", faded, 480.0 * 320.0 + panelDrawn},
        // The quarter shows opaque texels 50..89 x 40..69, less one texel on every side: design
        // x 101..139, y 111..139; it draws texels 50..90 x 40..70 of the middle's reach.
        {"showing a quarter", part, 480.0 * 320.0 - 38.0 * 28.0 + 41.0 * 31.0},
        {"mirrored", turned, 480.0 * 320.0 - cut + panelDrawn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::DrawList visible;
        engine::visibleQuads({background, c.panel}, kAreas, visible);
        EXPECT_NEAR(area(visible), c.drawn, 1e-2);
        EXPECT_NEAR(engine::overdraw({background, c.panel}, kAreas), c.drawn / (480.0 * 320.0), 1e-6);
        // No two pieces of the background overlap, and each keeps the texture where it lies.
        double backgroundArea = 0;
        for (const Quad& q : visible) {
            if (q.texture != rgb.get()) continue;
            backgroundArea +=
                static_cast<double>(q.v[1].x - q.v[0].x) * static_cast<double>(q.v[3].y - q.v[0].y);
            for (const auto& v : q.v) {
                EXPECT_FLOAT_EQ(v.u, v.x / 480.0f);
                EXPECT_FLOAT_EQ(v.v, v.y / 320.0f);
            }
        }
        EXPECT_LE(backgroundArea, 480.0 * 320.0);
    }
    // A background wholly under an opaque area is hidden whole.
    const Quad small = rect(rgb.get(), 120, 120, 180, 160);
    EXPECT_TRUE(engine::findHiddenQuads({small, shown}, kAreas)[0]);
    EXPECT_FALSE(engine::findHiddenQuads({small, faded}, kAreas)[0]);
}
