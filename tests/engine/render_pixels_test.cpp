// What the renderer puts on screen, read back from the offscreen context: the letterbox and the
// touch mapping that matches it, colours, blending without dark fringes, and sprites mirrored
// and rotated through the Director's draw list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/director.h"
#include "engine/core/node.h"
#include "engine/core/sprite.h"
#include "engine/render/occlusion.h"
#include "tests/engine/render_fixture.h"

namespace {

using namespace rendertest;

const Rgba kWhite{255, 255, 255, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

bool isBlack(Rgba p) {
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}
bool isWhite(Rgba p) {
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

struct LetterboxCase {
    int fw, fh;
    float dw, dh;
};

TEST(RenderPixels, ShowAllLetterboxAndTouchMappingAgree) {
    RENDER_TEST_CONTEXT(ctx);
    auto white = solidTexture("white", kWhite);
    auto red = solidTexture("red", kRed);
    const LetterboxCase cases[] = {
        {960, 640, 480, 320},  {1000, 640, 480, 320}, {960, 800, 480, 320},  {1136, 640, 568, 320},
        {1024, 768, 512, 384}, {777, 555, 512, 384},  {1001, 667, 480, 320}, {1137, 641, 568, 320},
        {641, 999, 568, 320},  {333, 331, 480, 320},
    };
    for (const LetterboxCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fw << "x" << c.fh << " design " << c.dw << "x" << c.dh);
        const engine::Size frame(static_cast<float>(c.fw), static_cast<float>(c.fh));
        const engine::Size design(c.dw, c.dh);
        // The whole design area white, and a 4x4-point red marker at 30 % / 70 % of it.
        const engine::Vec2 mark(std::round(c.dw * 0.3f), std::round(c.dh * 0.7f));
        engine::DrawList list{quad(white.get(), 0, 0, c.dw, c.dh),
                              quad(red.get(), mark.x - 2, mark.y - 2, 4, 4)};
        ctx->renderer().draw(list, frame, design);
        const auto img = ctx->renderer().readPixels(c.fw, c.fh);
        const engine::Viewport vp = engine::computeShowAllViewport(frame, design);

        // Bars black, content white: sample every pixel on the middle row and column, skipping
        // the one pixel at each edge of the content that may be partly covered.
        auto expectRow = [&](int y, float from, float to) {
            for (int x = 0; x < c.fw; ++x) {
                const float centre = static_cast<float>(x) + 0.5f;
                const Rgba p = at(img, c.fw, x, y);
                if (centre < from - 1 || centre > to + 1) {
                    ASSERT_TRUE(isBlack(p)) << "bar pixel " << x << "," << y;
                } else if (centre > from + 1 && centre < to - 1) {
                    ASSERT_TRUE(isWhite(p) || p[0] == 255) << "content pixel " << x << "," << y;
                }
            }
        };
        auto expectColumn = [&](int x, float from, float to) {
            for (int y = 0; y < c.fh; ++y) {
                const float centre = static_cast<float>(y) + 0.5f;
                const Rgba p = at(img, c.fw, x, y);
                if (centre < from - 1 || centre > to + 1) {
                    ASSERT_TRUE(isBlack(p)) << "bar pixel " << x << "," << y;
                } else if (centre > from + 1 && centre < to - 1) {
                    ASSERT_TRUE(isWhite(p) || p[0] == 255) << "content pixel " << x << "," << y;
                }
            }
        };
        expectRow(c.fh / 2, vp.x, vp.x + vp.width);
        expectColumn(c.fw / 2, vp.y, vp.y + vp.height);

        // The red marker's pixels map back to the design point it was drawn at.
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < c.fh; ++y)
            for (int x = 0; x < c.fw; ++x) {
                const Rgba p = at(img, c.fw, x, y);
                if (p[0] == 255 && p[1] == 0 && p[2] == 0) sx += x + 0.5, sy += y + 0.5, ++n;
            }
        ASSERT_GT(n, 0);
        const auto back = engine::frameToDesign(
            engine::Vec2(static_cast<float>(sx / n), static_cast<float>(sy / n)), frame, design);
        ASSERT_TRUE(back.has_value());
        EXPECT_NEAR(back->x, mark.x, 0.75);
        EXPECT_NEAR(back->y, mark.y, 0.75);
    }
}

TEST(RenderPixels, ColourTintAndOpacity) {
    RENDER_TEST_CONTEXT(ctx);
    auto tex = solidTexture("c", {200, 100, 50, 255});
    auto white = solidTexture("w", kWhite);
    engine::DrawList list{
        quad(tex.get(), 0, 0, 40, 40),                          // as it is
        quad(white.get(), 50, 0, 40, 40, {255, 128, 0, 255}),   // tinted
        quad(tex.get(), 100, 0, 40, 40, {255, 255, 255, 128}),  // half opacity over black
    };
    ctx->renderer().draw(list, engine::Size(480, 320), engine::Size(480, 320));
    const auto img = ctx->renderer().readPixels(480, 320);
    auto near = [](Rgba p, Rgba want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(p[i] - want[i]) > 1) return false;
        return true;
    };
    EXPECT_TRUE(near(at(img, 480, 20, 300), {200, 100, 50, 255}));
    EXPECT_TRUE(near(at(img, 480, 70, 300), {255, 128, 0, 255}));
    EXPECT_TRUE(near(at(img, 480, 120, 300), {100, 50, 25, 255}));
}

// Images without alpha go up as RGB and are drawn with blending off: they replace what lies under
// them, fade with their opacity like any other image, and what is drawn over them blends as usual.
// A quad an opaque one covers whole is left out and changes nothing.
TEST(RenderPixels, OpaqueImagesReplaceWhatIsUnderThemAndBlendWhenFaded) {
    RENDER_TEST_CONTEXT(ctx);
    auto red = solidTexture("red", {255, 0, 0, 255});
    auto rgb = std::make_shared<engine::Texture>(
        "rgb", 2, 2, std::vector<std::uint8_t>{0, 0, 200, 0, 0, 200, 0, 0, 200, 0, 0, 200},
        engine::PixelFormat::Rgb);
    auto white = solidTexture("w", kWhite);
    engine::DrawList list{
        quad(red.get(), 0, 0, 100, 40),                          // under everything
        quad(rgb.get(), 0, 0, 40, 40),                           // opaque over red
        quad(rgb.get(), 50, 0, 40, 40, {255, 255, 255, 128}),    // faded: blends with red
        quad(white.get(), 20, 0, 10, 40, {255, 255, 255, 128}),  // translucent over the opaque one
    };
    ctx->renderer().draw(list, engine::Size(480, 320), engine::Size(480, 320));
    const auto img = ctx->renderer().readPixels(480, 320);
    auto near = [](Rgba p, Rgba want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(p[i] - want[i]) > 1) return false;
        return true;
    };
    EXPECT_TRUE(near(at(img, 480, 10, 300), {0, 0, 200, 255}));
    EXPECT_TRUE(near(at(img, 480, 70, 300), {127, 0, 100, 255}));
    EXPECT_TRUE(near(at(img, 480, 25, 300), {128, 128, 228, 255}));
    EXPECT_TRUE(near(at(img, 480, 95, 300), {255, 0, 0, 255}));
}

// A panel drawn with its measured areas (the background cut away under its opaque middle, its clear
// margins left out) gives the picture it gives drawn whole, at a scale that puts texel edges
// between pixels and in a frame with borders. Without the filter's reach of one texel around the
// areas, the soft ring's edge and the middle's edge would differ by tens of levels.
TEST(RenderPixels, APanelsMeasuredAreasChangeNoPixel) {
    RENDER_TEST_CONTEXT(ctx);
    // A background of stripes, and a 60 x 40 panel: clear margins, a soft ring, an opaque middle.
    auto background = makeTexture("stripes", 64, 32, [](int x, int y) {
        return Rgba{static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 8), 90, 255};
    });
    const auto panelPixel = [](int x, int y) {
        if (y < 6 || x < 4 || x >= 56) return Rgba{0, 0, 0, 0};
        if (y < 10 || x < 8 || x >= 52 || y >= 36)
            return Rgba{200, 40, 40, static_cast<std::uint8_t>(60 + x)};
        return Rgba{static_cast<std::uint8_t>(250 - x), 240, static_cast<std::uint8_t>(y * 5), 255};
    };
    auto measured = makeTexture("measured", 60, 40, panelPixel);
    measured->opaqueAreas = {engine::Rect(8, 10, 44, 26)};
    measured->drawnAreas = {engine::Rect(4, 6, 52, 34)};
    auto whole = makeTexture("whole", 60, 40, panelPixel);
    for (const engine::Size frame : {engine::Size(960, 640), engine::Size(1170, 640)}) {
        std::vector<std::vector<std::uint8_t>> images;
        for (const engine::Texture* panel : {measured.get(), whole.get()}) {
            engine::Quad bg = quad(background.get(), -40, 0, 560, 320);
            bg.bleeds = true;
            const engine::DrawList list{bg, quad(panel, 101.3f, 77.7f, 137.1f, 91.9f)};
            ctx->renderer().draw(list, frame, engine::Size(480, 320));
            images.push_back(
                ctx->renderer().readPixels(static_cast<int>(frame.width), static_cast<int>(frame.height)));
        }
        // A cut quad's texture coordinates are interpolated from its own corners: the filter's
        // weights may round one step the other way, never more.
        int largest = 0;
        for (std::size_t i = 0; i < images[0].size(); ++i)
            largest = std::max(largest, std::abs(images[0][i] - images[1][i]));
        EXPECT_LE(largest, 1) << "at " << frame.width << "x" << frame.height;
        engine::DrawList cut;
        engine::Quad bg = quad(background.get(), -40, 0, 560, 320);
        bg.bleeds = true;
        engine::visibleQuads({bg, quad(measured.get(), 101.3f, 77.7f, 137.1f, 91.9f)},
                             engine::drawableAreas(frame, engine::Size(480, 320)), cut);
        EXPECT_GT(cut.size(), 2u) << "the background is cut around the panel";
    }
}

TEST(RenderPixels, SoftEdgesBlendWithoutDarkFringes) {
    RENDER_TEST_CONTEXT(ctx);
    // White art whose edge fades out into transparent texels whose colour is black, the usual
    // content of an exported PNG. Magnified 60 times over a white background, every pixel of the
    // filtered edge must stay white: straight-alpha filtering would show a grey seam here.
    auto art = makeTexture("edge", 4, 1, [](int x, int) -> Rgba {
        return x < 2 ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 0};
    });
    auto bg = solidTexture("bg", kWhite);
    engine::DrawList list{quad(bg.get(), 0, 0, 480, 320), quad(art.get(), 100, 100, 240, 60)};
    ctx->renderer().draw(list, engine::Size(480, 320), engine::Size(480, 320));
    const auto img = ctx->renderer().readPixels(480, 320);
    for (int x = 100; x < 340; ++x) {
        const Rgba p = at(img, 480, x, 320 - 130);
        ASSERT_GE(p[0], 254) << "x " << x;
        ASSERT_GE(p[1], 254) << "x " << x;
        ASSERT_GE(p[2], 254) << "x " << x;
    }
    // And the same art over black keeps its coverage: opaque middle white, transparent end black.
    list[0] = quad(nullptr, 0, 0, 0, 0);
    ctx->renderer().draw(list, engine::Size(480, 320), engine::Size(480, 320));
    const auto dark = ctx->renderer().readPixels(480, 320);
    EXPECT_TRUE(isWhite(at(dark, 480, 110, 190)));
    EXPECT_TRUE(isBlack(at(dark, 480, 330, 190)));
}

TEST(RenderPixels, SpritesMirrorAndRotateOnScreen) {
    RENDER_TEST_CONTEXT(ctx);
    // Left half red, right half blue; 40 x 20 pixels.
    std::shared_ptr<const engine::Texture> tex =
        makeTexture("halves", 40, 20, [](int x, int) { return x < 20 ? kRed : kBlue; });
    struct Case {
        float scaleX, scaleY, rotation;
        // Colour seen 14 points left, right, above and below the sprite's centre.
        Rgba left, right, above, below;
    };
    const Rgba kNone{0, 0, 0, 255};
    const Case cases[] = {
        {1, 1, 0, kRed, kBlue, kNone, kNone},
        {-1, 1, 0, kBlue, kRed, kNone, kNone},  // mirrored left to right
        {1, 1, 90, kNone, kNone, kRed, kBlue},  // clockwise: the left end turns up
        {1, 1, -90, kNone, kNone, kBlue, kRed},
        {-1, 1, 90, kNone, kNone, kBlue, kRed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "scale " << c.scaleX << "," << c.scaleY << " rotation " << c.rotation);
        engine::Director::get().reset();
        engine::Director::get().setFrameSize(engine::Size(480, 320));
        auto scene = std::make_unique<engine::Scene>();
        auto* sprite = scene->addChild(std::make_unique<TestSprite>(tex));
        sprite->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
        sprite->setPosition(240, 160);
        sprite->setScale(c.scaleX, c.scaleY);
        sprite->setRotation(c.rotation);
        engine::Director::get().runWithScene(std::move(scene));
        ctx->renderer().drawDirector();
        const auto img = ctx->renderer().readPixels(480, 320);
        auto seen = [&](int dx, int dy) { return at(img, 480, 240 + dx, 160 - dy); };  // dy up
        EXPECT_EQ(seen(-14, 0), c.left);
        EXPECT_EQ(seen(14, 0), c.right);
        EXPECT_EQ(seen(0, 14), c.above);
        EXPECT_EQ(seen(0, -14), c.below);
    }
    engine::Director::get().reset();
}

}  // namespace
