// Space: transforms, bounding boxes, overlap, and the "show all" letterbox with touch mapping.
#include <cmath>

#include "engine/core/sprite.h"
#include "tests/engine/core_fixture.h"

using namespace engine;

namespace {

// Checks the engine's coordinate maths against results worked out by hand, mostly within small
// tolerances because turns and odd scales do not land on exact floats. Tests of plain values stand
// alone, while those that build nodes use the fixture, which resets the Director and gives it the
// image folder. Node tests set the placement first, then read the box or transform made from it.
// The letterbox tests fit a design into a frame, then send points drawn there back through the
// touch mapping.
void expectRect(const Rect& r, float x, float y, float w, float h) {
    EXPECT_NEAR(r.origin.x, x, 1e-4f);
    EXPECT_NEAR(r.origin.y, y, 1e-4f);
    EXPECT_NEAR(r.size.width, w, 1e-4f);
    EXPECT_NEAR(r.size.height, h, 1e-4f);
}

class GeometryTest : public coretest::CoreTest {};

}  // namespace

// The receiver of then() is applied first: (1, 1) is scaled to (2, 3) and then moved to (12, 23).
// The other order would scale the move as well and give (22, 63).
TEST(Transform, ThenAppliesInnerFirstAndInverseUndoes) {
    AffineTransform scale{2, 0, 0, 3, 0, 0};
    AffineTransform move{1, 0, 0, 1, 10, 20};
    const Vec2 p = scale.then(move).apply({1, 1});
    EXPECT_FLOAT_EQ(p.x, 12);
    EXPECT_FLOAT_EQ(p.y, 23);
    // This mixes a turn, unequal scales and a move, and its determinant is 2, so a true inverse
    // exists and must bring the point back.
    const AffineTransform t{0.6f, -0.8f, 1.6f, 1.2f, 5, -7};
    const Vec2 back = t.inverse().apply(t.apply({3, -4}));
    EXPECT_NEAR(back.x, 3, 1e-4f);
    EXPECT_NEAR(back.y, -4, 1e-4f);
    // A transform with no inverse (scale 0) gives finite values rather than infinities.
    const Vec2 z = AffineTransform{0, 0, 0, 0, 1, 1}.inverse().apply({5, 5});
    // Only finiteness is required here; which finite point comes back is left open.
    EXPECT_TRUE(std::isfinite(z.x) && std::isfinite(z.y));
}

TEST(Rect, TouchingBoxesOverlapSeparatedDoNot) {
    const Rect a(0, 0, 10, 10);
    EXPECT_TRUE(a.intersectsRect(Rect(10, 0, 5, 5)));   // shared edge
    EXPECT_TRUE(a.intersectsRect(Rect(10, 10, 5, 5)));  // shared corner
    EXPECT_TRUE(a.intersectsRect(Rect(2, 2, 1, 1)));    // inside
    // A gap of 0.01 already separates the boxes, so the inclusive edges must not come from a
    // generous tolerance.
    EXPECT_FALSE(a.intersectsRect(Rect(10.01f, 0, 5, 5)));
    EXPECT_FALSE(a.intersectsRect(Rect(0, -5.5f, 5, 5)));
    EXPECT_TRUE(a.containsPoint({10, 10}));
    EXPECT_FALSE(a.containsPoint({10.001f, 5}));
}

// The position places the anchor point, and scale and rotation act about it. The box is the
// upright one around the moved corners, so its size stays positive even when a scale is negative.
TEST_F(GeometryTest, BoundingBoxUnderAnchorRotationAndNegativeScale) {
    struct Case {
        const char* what;
        Vec2 anchor;
        float sx, sy, rotation;
        Rect expected;
    };
    // A 40 x 20 node at (100, 50).
    const Case cases[] = {
        {"anchor bottom left", {0, 0}, 1, 1, 0, {100, 50, 40, 20}},
        {"anchor centre", {0.5f, 0.5f}, 1, 1, 0, {80, 40, 40, 20}},
        {"anchor top right", {1, 1}, 1, 1, 0, {60, 30, 40, 20}},
        {"scaled about the anchor", {0.5f, 0.5f}, 2, 0.5f, 0, {60, 45, 80, 10}},
        {"mirrored in x keeps the box", {0.5f, 0.5f}, -1, 1, 0, {80, 40, 40, 20}},
        {"mirrored about a corner anchor flips side", {0, 0}, -1, 1, 0, {60, 50, 40, 20}},
        {"negative y scale", {0, 0}, 1, -2, 0, {100, 10, 40, 40}},
        {"quarter turn clockwise about centre", {0.5f, 0.5f}, 1, 1, 90, {90, 30, 20, 40}},
        {"quarter turn clockwise about bottom left", {0, 0}, 1, 1, 90, {100, 10, 20, 40}},
        {"45 degrees", {0.5f, 0.5f}, 1, 1, 45, {100 - 21.2132f, 50 - 21.2132f, 42.4264f, 42.4264f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new node for each case keeps one case's scale or rotation from leaking into the next.
        Node n;
        n.setContentSize({40, 20});
        n.setPosition(100, 50);
        n.setAnchorPoint(c.anchor);
        n.setScale(c.sx, c.sy);
        n.setRotation(c.rotation);
        // Turning 90 degrees clockwise about the bottom left sends (x, y) to (y, -x), so 40 x 20
        // covers x 0..20 and y -40..0, which at (100, 50) is the box {100, 10, 20, 40}. At 45
        // degrees about the centre, each half side is (20 + 10) * 0.7071 = 21.2132.
        expectRect(n.getBoundingBox(), c.expected.origin.x, c.expected.origin.y, c.expected.size.width,
                   c.expected.size.height);
    }
}

TEST_F(GeometryTest, ClockwiseRotationTurnsRightIntoDown) {
    Node n;
    n.setRotation(90);
    // With y pointing up, a clockwise quarter turn takes (1, 0) to (0, -1); a flipped sign would
    // give +1.
    const Vec2 p = n.getNodeToParentTransform().apply({1, 0});
    EXPECT_NEAR(p.x, 0, 1e-6f);
    EXPECT_NEAR(p.y, -1, 1e-6f);
}

TEST_F(GeometryTest, WorldTransformsComposeThroughParents) {
    auto parent = std::make_unique<Node>();
    parent->setPosition(100, 100);
    parent->setScale(2);
    parent->setContentSize({10, 10});
    // The parent takes ownership and hands back a plain pointer, which is good only while the
    // parent lives.
    Node* child = parent->addChild(std::make_unique<Node>());
    child->setPosition(5, 5);
    child->setContentSize({4, 2});
    // The plain box is in the parent's space, so the parent's scale of 2 does not show in it.
    expectRect(child->getBoundingBox(), 5, 5, 4, 2);
    // Through the parent, the corner is 100 + 5 * 2 = 110 and the size 4 x 2 doubles to 8 x 4.
    expectRect(child->getWorldBoundingBox(), 110, 110, 8, 4);
    const Vec2 w = child->convertToWorldSpace({1, 1});
    EXPECT_FLOAT_EQ(w.x, 112);
    EXPECT_FLOAT_EQ(w.y, 112);
    const Vec2 l = child->convertToNodeSpace({112, 112});
    EXPECT_NEAR(l.x, 1, 1e-5f);
    EXPECT_NEAR(l.y, 1, 1e-5f);
}

TEST_F(GeometryTest, SpriteContentSizeIsImageSizeAndAnchorIsCentre) {
    auto s = Sprite::createFromFile("wide.png");
    EXPECT_EQ(s->getContentSize(), Size(8, 2));
    s->setPosition(10, 10);
    // The centre anchor puts half of 8 x 2 on each side of (10, 10), so the box starts at (10 - 4,
    // 10 - 1).
    expectRect(s->getBoundingBox(), 6, 9, 8, 2);
}

TEST(Letterbox, ShowAllViewportOnCommonAndOddFrames) {
    struct Case {
        Size frame, design;
        Viewport expected;
    };
    const Case cases[] = {
        {{960, 640}, {480, 320}, {0, 0, 960, 640, 2}},
        {{1024, 768}, {512, 384}, {0, 0, 1024, 768, 2}},
        {{1136, 640}, {568, 320}, {0, 0, 1136, 640, 2}},
        {{1000, 640}, {480, 320}, {20, 0, 960, 640, 2}},                         // bars left and right
        {{700, 900}, {480, 320}, {0, 216.6667f, 700, 466.6667f, 700.0f / 480}},  // bars top and bottom
        {{480, 320}, {568, 320}, {0, 24.7887f, 480, 270.4225f, 480.0f / 568}},   // scaled down
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
        // The smaller of the two frame-to-design ratios wins and the rest is split into equal
        // bars. For 1000x640 the ratios are 2.083 and 2, so the width is 960 and each side bar is
        // (1000 - 960) / 2 = 20.
        const Viewport v = computeShowAllViewport(c.frame, c.design);
        EXPECT_NEAR(v.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(v.width, c.expected.width, 1e-3f);
        EXPECT_NEAR(v.height, c.expected.height, 1e-3f);
        EXPECT_NEAR(v.scale, c.expected.scale, 1e-5f);
    }
    // A degenerate frame or design shows nothing and maps no touch.
    EXPECT_EQ(computeShowAllViewport({0, 640}, {480, 320}).scale, 0.0f);
    // An empty design has no scale to divide by, so the result is an empty optional rather than a
    // point.
    EXPECT_FALSE(frameToDesign({10, 10}, {960, 640}, {0, 0}).has_value());
}

TEST(Letterbox, TouchMapsBackToThePointDrawnThereAndBarsAreIgnored) {
    const struct {
        Size frame, design;
    } cases[] = {{{960, 640}, {480, 320}},
                 {{1024, 768}, {512, 384}},
                 {{1136, 640}, {568, 320}},
                 {{1000, 640}, {480, 320}},
                 {{700, 900}, {480, 320}}};
    // All of these fit in the smallest design, 480 x 320. The point (0, 0) is drawn exactly on the
    // left and bottom edges of the area, so those edges must count as inside.
    const Vec2 designPoints[] = {{0, 0}, {240, 160}, {10, 300}, {470, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
        const Viewport v = computeShowAllViewport(c.frame, c.design);
        for (Vec2 d : designPoints) {
            // Where the renderer draws design point d: frame pixels, origin top left, y down.
            const Vec2 drawn(v.x + d.x * v.scale, v.y + (c.design.height - d.y) * v.scale);
            // In the 1000x640 frame, (10, 300) is drawn at (40, 40), and the way back is (40 - 20)
            // / 2 = 10 and 320 - 40 / 2 = 300.
            const auto back = frameToDesign(drawn, c.frame, c.design);
            // This must stop the test on failure, since reading an empty optional below is
            // undefined.
            ASSERT_TRUE(back.has_value());
            EXPECT_NEAR(back->x, d.x, 1e-3f);
            EXPECT_NEAR(back->y, d.y, 1e-3f);
        }
        // The top-left pixel of the frame is the design area's top-left corner, or a bar.
        const auto corner = frameToDesign({0.5f, 0.5f}, c.frame, c.design);
        if (v.x > 0 || v.y > 0) {
            EXPECT_FALSE(corner.has_value());
        } else {
            ASSERT_TRUE(corner.has_value());
            EXPECT_NEAR(corner->x, 0.5f / v.scale, 1e-4f);
            EXPECT_NEAR(corner->y, c.design.height - 0.5f / v.scale, 1e-4f);
        }
    }
    // Points just inside the bars of a 1000x640 frame.
    EXPECT_FALSE(frameToDesign({19.5f, 320}, {1000, 640}, {480, 320}).has_value());
    // The right bar starts at 20 + 960 = 980.
    EXPECT_FALSE(frameToDesign({980.5f, 320}, {1000, 640}, {480, 320}).has_value());
    // The area spans y 216.67 to 683.33 here, so 216 and 684 fall just outside it.
    EXPECT_FALSE(frameToDesign({350, 216}, {700, 900}, {480, 320}).has_value());
    EXPECT_FALSE(frameToDesign({350, 684}, {700, 900}, {480, 320}).has_value());
    EXPECT_TRUE(frameToDesign({350, 450}, {700, 900}, {480, 320}).has_value());
}
