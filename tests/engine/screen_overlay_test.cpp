// The engine-drawn overlay: drawn after the scene, sized in frame pixels, a notice inside the
// design area and a full-frame dim over the bars too; never a node, so the scene is untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/core/director.h"
#include "engine/core/sprite.h"
#include "tests/engine/core_fixture.h"

using namespace engine;

namespace {

// Checks the overlay through the draw list it yields, not through pixels. The fixture writes a
// tiny font once for the suite and gives each test a scene of one sprite, so entry 0 of a list is
// the scene and the rest belongs to the overlay. Tests show, resize or hide the overlay, ask for a
// new list and measure it, telling panels from glyphs by whether a command has a texture.
class OverlayTest : public coretest::CoreTest {
  protected:
    static void SetUpTestSuite() {
        // Two 4x4 glyphs on the fixture's sheet image, 8 font pixels a line.
        std::ofstream(std::filesystem::path(coretest::fixtureFolder()) / "overlay.fnt")
            << "info face=\"t\" size=8\n"
               "common lineHeight=8 base=6 scaleW=8 scaleH=4 pages=1\n"
               "page id=0 file=\"sheet.png\"\n"
               "chars count=3\n"
               "char id=65 x=0 y=0 width=4 height=4 xoffset=0 yoffset=2 xadvance=5 page=0\n"
               "char id=66 x=4 y=0 width=4 height=4 xoffset=0 yoffset=2 xadvance=5 page=0\n"
               "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=3 page=0\n";
    }
    void SetUp() override {
        CoreTest::SetUp();
        Scene* scene = runScene();
        scene->addChild(Sprite::createFromFile("a.png"))->setPosition(240, 160);
        director().overlay().setFont("overlay.fnt");
    }
    // The range starts inside out, so the first vertex sets both ends; if nothing matches, x0
    // stays above x1 and y0 above y1.
    struct Bounds {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    };
    // Entries before `from` are skipped, which keeps the scene's sprite, itself textured, out of
    // the text's bounds.
    static Bounds bounds(const DrawList& list, std::size_t from, bool textured) {
        Bounds b;
        for (std::size_t i = from; i < list.size(); ++i) {
            if ((list[i].texture != nullptr) != textured) continue;
            for (const Vertex& v : list[i].v) {
                b.x0 = std::min(b.x0, v.x), b.x1 = std::max(b.x1, v.x);
                b.y0 = std::min(b.y0, v.y), b.y1 = std::max(b.y1, v.y);
            }
        }
        return b;
    }
};

TEST_F(OverlayTest, ANoticeIsDrawnAfterTheSceneInsideTheDesignAreaAndGoneWhenHidden) {
    const DrawList scene = drawList();
    ASSERT_EQ(scene.size(), 1u);
    ScreenOverlay& overlay = director().overlay();
    overlay.show({"AB BA", "A"}, ScreenOverlay::Style::Notice);
    // The notice stays shown while the frame changes, so its layout has to follow the new size.
    // The scales are 2, 1.25 and 4/3.
    for (const Size frame : {Size(960, 640), Size(1200, 400), Size(640, 960)}) {
        SCOPED_TRACE(frame.width);
        director().setFrameSize(frame);
        const DrawList list = drawList();
        ASSERT_EQ(list.size(), 1u + 1u + 5u);  // the scene, the box, the glyphs (spaces draw none)
        EXPECT_EQ(list[0].texture, scene[0].texture);
        EXPECT_EQ(list[0].v[0].x, scene[0].v[0].x);
        EXPECT_EQ(list[1].texture, nullptr) << "the box comes first, under its text";
        EXPECT_LT(list[1].v[0].a, 255);
        const Bounds box = bounds(list, 1, false);
        const Bounds text = bounds(list, 2, true);
        EXPECT_GE(box.x0, 0.0f);
        EXPECT_LE(box.x1, 480.0f);
        EXPECT_GE(box.y0, 0.0f);
        EXPECT_LT(box.y1, 160.0f) << "at the bottom edge";
        EXPECT_NEAR((box.x0 + box.x1) / 2, 240.0f, 0.01f);
        // Sized in frame pixels: a line is 1/16 of the frame's shorter side, whatever the design
        // scale. Lines are centred by their pen advance, which here runs one font pixel past the ink.
        const float scale = computeShowAllViewport(frame, Size(480, 320)).scale;
        // For 960x640 a line is 640 / 16 = 40 frame pixels, so a font pixel is 5, or 2.5 design
        // units at scale 2.
        const float fontPixel = std::min(frame.width, frame.height) / 16 / 8 / scale;
        // "AB BA" advances 5 + 5 + 3 + 5 + 5 = 23 font pixels but its ink ends at 22, so the ink's
        // middle lies half a font pixel left of centre.
        EXPECT_NEAR((text.x0 + text.x1) / 2, 240.0f - fontPixel / 2, 0.01f);
        EXPECT_TRUE(text.x0 > box.x0 && text.x1 < box.x1 && text.y0 > box.y0 && text.y1 < box.y1);
        // From the top of the first line's ink to the bottom of the second's is a line of 8 plus a
        // glyph of 4: 60 frame pixels at 960x640.
        EXPECT_NEAR((text.y1 - text.y0) * scale, std::min(frame.width, frame.height) / 16 * (8 + 4) / 8.0f,
                    0.5f);
    }
    overlay.hide();
    EXPECT_EQ(drawList().size(), 1u);
}

TEST_F(OverlayTest, AFullFrameScreenDimsTheBarsTooAndCentresItsLines) {
    director().setFrameSize(Size(1200, 400));  // design 480x320 at 1.25, bars left and right
    director().overlay().show({"A", "B"}, ScreenOverlay::Style::FullFrame);
    const DrawList list = drawList();
    const Bounds dim = bounds(list, 1, false);
    // The frame is 1200 / 1.25 = 960 design units wide, 480 more than the design, so 240 stick out
    // on either side.
    EXPECT_NEAR(dim.x0, -240.0f, 0.01f);
    EXPECT_NEAR(dim.x1, 720.0f, 0.01f);
    EXPECT_NEAR(dim.y0, 0.0f, 0.01f);
    EXPECT_NEAR(dim.y1, 320.0f, 0.01f);
    EXPECT_TRUE(list[1].bleeds) << "drawn over the bars too";
    ASSERT_EQ(list.size(), 4u);
    const Bounds title = bounds({list[2]}, 0, true);
    const Bounds second = bounds({list[3]}, 0, true);
    EXPECT_GT(title.y1 - title.y0, 1.5f * (second.y1 - second.y0)) << "the first line is larger";
    EXPECT_GT(title.y0, second.y1);
    // The title's line is 1/7 of the frame's shorter side. Its glyph is 4 wide but advances 5, so
    // the ink sits half a font pixel, about 2.86 units, left of centre.
    EXPECT_NEAR((title.x0 + title.x1) / 2, 240.0f - 400.0f / 7 / 8 / 1.25f / 2, 0.01f);
}

TEST_F(OverlayTest, TheSceneAndItsTouchesAreUntouchedAndAFontThatFailsLeavesTheDimOnly) {
    director().overlay().setFont("missing.fnt");
    testing::internal::CaptureStderr();
    director().overlay().show({"AB"}, ScreenOverlay::Style::Notice);
    const DrawList first = drawList();
    const DrawList second = drawList();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.size(), 2u);
    EXPECT_EQ(second.size(), 2u);
    // Two draws give one message, so a failed font is not reported again at every frame.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("missing.fnt"), std::string::npos) << err;
    EXPECT_EQ(director().getRunningScene()->getChildrenCount(), 1u);
    director().reset();
    EXPECT_FALSE(director().overlay().shown());
}

}  // namespace
