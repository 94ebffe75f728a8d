// Drawing into the frame's borders: quads that bleed cover them at the design area's scale, every
// other quad stops at the design area's edge (so a sprite moving out of the play field is cut
// there), and nothing changes at frames of the design's own shape.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/action.h"
#include "engine/core/director.h"
#include "engine/core/node.h"
#include "engine/core/sprite.h"
#include "tests/engine/render_fixture.h"

namespace {

using namespace rendertest;

const Rgba kGreen{0, 200, 0, 255};
const Rgba kBlue{0, 0, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

struct FrameCase {
    int fw, fh;
    float dw, dh;
};

TEST(RenderBleed, BleedingQuadsFillTheBordersAndTheOthersStopAtTheDesignEdge) {
    RENDER_TEST_CONTEXT(ctx);
    auto green = solidTexture("green", kGreen);
    auto blue = solidTexture("blue", kBlue);
    const FrameCase cases[] = {
        {1200, 400, 568, 320},  // borders left and right
        {960, 800, 480, 320},   // borders above and below
        {1001, 667, 480, 320},  // almost the design's shape: borders under a pixel wide
        {960, 640, 480, 320},   // the design's shape: no borders
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fw << "x" << c.fh);
        const engine::Size frame(static_cast<float>(c.fw), static_cast<float>(c.fh));
        const engine::Size design(c.dw, c.dh);
        // Green scenery reaching far past the design area on every side; a blue band across the
        // middle and a blue column down the middle that also run past it, drawn above it, clipped.
        engine::Quad scenery = quad(green.get(), -400, -400, c.dw + 800, c.dh + 800);
        scenery.bleeds = true;
        const engine::DrawList list{scenery, quad(blue.get(), -300, c.dh / 2 - 10, c.dw + 600, 20),
                                    quad(blue.get(), c.dw / 2 - 10, -300, 20, c.dh + 600)};
        ctx->renderer().draw(list, frame, design);
        const auto img = ctx->renderer().readPixels(c.fw, c.fh);
        const engine::Viewport vp = engine::computeShowAllViewport(frame, design);
        int checked = 0;
        for (int y = 0; y < c.fh; ++y)
            for (int x = 0; x < c.fw; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                const bool outside =
                    px < vp.x - 1 || px > vp.x + vp.width + 1 || py < vp.y - 1 || py > vp.y + vp.height + 1;
                const bool inside =
                    px > vp.x + 1 && px < vp.x + vp.width - 1 && py > vp.y + 1 && py < vp.y + vp.height - 1;
                const Rgba p = at(img, c.fw, x, y);
                ASSERT_NE(p, kBlack) << "nothing in the frame is left black: " << x << "," << y;
                if (outside) {
                    ASSERT_EQ(p, kGreen) << "border pixel " << x << "," << y;
                    ++checked;
                }
                if (inside) {
                    // Design point of this pixel: on the band or the column it is blue.
                    const float dx = (px - vp.x) / vp.scale, dy = c.dh - (py - vp.y) / vp.scale;
                    const bool onBlue = std::abs(dy - c.dh / 2) < 9 || std::abs(dx - c.dw / 2) < 9;
                    const bool offBlue = std::abs(dy - c.dh / 2) > 11 && std::abs(dx - c.dw / 2) > 11;
                    if (onBlue) {
                        ASSERT_EQ(p, kBlue) << "design pixel " << x << "," << y;
                    }
                    if (offBlue) {
                        ASSERT_EQ(p, kGreen) << "design pixel " << x << "," << y;
                    }
                }
            }
        if (c.fw * 2 == c.fh * 3) {
            EXPECT_EQ(checked, 0) << "a frame of the design's shape has no borders";
        }
        if (c.fw == 1200) {
            EXPECT_GT(checked, 2 * 240 * 400);
        }
    }
}

TEST(RenderBleed, TheDesignAreaKeepsInsideTheSafeAreaAndTheSceneryFillsUnderItsInsets) {
    RENDER_TEST_CONTEXT(ctx);
    auto green = solidTexture("green", kGreen);
    auto blue = solidTexture("blue", kBlue);
    // A 19.5:9 phone in landscape: the notch on the left, rounded corners on the right, the home
    // indicator at the bottom.
    const engine::Size frame(1170, 540), design(568, 320);
    const engine::Insets safe{60, 0, 40, 30};
    const engine::Viewport vp = engine::computeShowAllViewport(frame, design, safe);
    EXPECT_FLOAT_EQ(vp.scale, (540.0f - 30.0f) / 320.0f) << "the room left by the insets is what limits it";
    EXPECT_FLOAT_EQ(vp.y, 0.0f);
    EXPECT_FLOAT_EQ(vp.y + vp.height, 510.0f) << "the bottom of the design area stops above the indicator";
    EXPECT_FLOAT_EQ(vp.x - 60.0f, 1170.0f - 40.0f - (vp.x + vp.width)) << "centred between the insets";
    // Touches: the design area's corner maps to (0, 0); a touch on the indicator is outside it.
    const auto corner =
        engine::frameToDesign({vp.x, 510.0f}, frame, design, engine::FrameArea::DesignOnly, safe);
    ASSERT_TRUE(corner.has_value());
    EXPECT_NEAR(corner->x, 0.0f, 1e-3);
    EXPECT_NEAR(corner->y, 0.0f, 1e-3);
    EXPECT_FALSE(engine::frameToDesign({585, 530}, frame, design, engine::FrameArea::DesignOnly, safe));
    // Insets that leave no room are ignored rather than hiding the game.
    const engine::Viewport whole = engine::computeShowAllViewport(frame, design, {600, 0, 600, 0});
    EXPECT_EQ(whole.width, engine::computeShowAllViewport(frame, design).width);

    engine::Quad scenery = quad(green.get(), -200, -100, 968, 520);
    scenery.bleeds = true;
    const engine::DrawList list{scenery, quad(blue.get(), -100, -100, 768, 120)};  // clipped: the bottom band
    ctx->renderer().draw(list, frame, design, safe);
    const auto img = ctx->renderer().readPixels(1170, 540);
    for (int x = 0; x < 1170; x += 7) {
        SCOPED_TRACE(x);
        EXPECT_EQ(at(img, 1170, x, 535), kGreen) << "scenery under the home indicator";
        const bool inDesign = x > vp.x + 1 && x < vp.x + vp.width - 1;
        EXPECT_EQ(at(img, 1170, x, 505), inDesign ? kBlue : kGreen);
    }
}

TEST(RenderBleed, ASpriteMovingOutOfThePlayFieldIsCutAtTheDesignEdge) {
    RENDER_TEST_CONTEXT(ctx);
    // A 20:9 frame: design 568 x 320 at min(1200 / 568, 540 / 320) = 1.6875, so 958.5 pixels wide
    // with borders of 120.75 pixels left and right.
    const int fw = 1200, fh = 540;
    engine::Director& director = engine::Director::get();
    director.reset();
    director.setFrameSize(engine::Size(fw, fh));
    director.setDesignResolution(engine::Size(568, 320));
    auto scene = std::make_unique<engine::Scene>();
    auto* backdrop = scene->addChild(std::make_unique<TestSprite>(solidTexture("green", kGreen, 8, 8)));
    backdrop->setScale(200);  // 1600 points square round the middle: far past the borders
    backdrop->setPosition(284, 160);
    backdrop->setBleeds(true);
    auto* mover = scene->addChild(std::make_unique<TestSprite>(solidTexture("blue", kBlue, 40, 40)), 1);
    mover->setPosition(540, 160);
    mover->runAction(engine::moveBy(1.0f, engine::Vec2(120, 0)));  // 2 points a tick, out at the right
    director.runWithScene(std::move(scene));

    const engine::Viewport vp = director.getViewport();
    const int rightEdge = static_cast<int>(std::lround(vp.x + vp.width));
    const int row = fh / 2;
    bool seenCut = false;
    for (int tick = 0; tick <= 60; tick += 6) {
        SCOPED_TRACE(testing::Message() << "tick " << tick);
        ctx->renderer().drawDirector();
        const auto img = ctx->renderer().readPixels(fw, fh);
        for (int x = rightEdge; x < fw; ++x) ASSERT_EQ(at(img, fw, x, row), kGreen) << "border column " << x;
        const float moverRight = mover->getPositionX() + 20;
        if (mover->getPositionX() - 20 < 566 && moverRight > 570) {
            // Partly out: it reaches the edge from inside and stops there.
            EXPECT_EQ(at(img, fw, rightEdge - 2, row), kBlue);
            seenCut = true;
        }
        for (int i = 0; i < 6; ++i) director.tick();
    }
    EXPECT_TRUE(seenCut);
    EXPECT_GT(mover->getPositionX(), 568 + 20) << "by the end it has left the play field";
    director.reset();
}

}  // namespace
