// Texts fading with the board they lie on, drawn with it in one pass from their pictures: the same
// pixels as each quad drawn on its own, the texts' pixels drawn once rather than every frame, the
// pictures gone with their nodes, and every arrangement that would change a pixel drawn as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/director.h"
#include "engine/core/sprite.h"
#include "engine/render/inlay.h"
#include "engine/render/occlusion.h"
#include "tests/engine/render_fixture.h"

namespace {

using namespace rendertest;

// A soft round blot of `colour` with a dark rim, like a letter with its outline: coverage falls
// off towards its edge, so neighbouring blots overlap with partial coverage, as letters do.
std::shared_ptr<engine::Texture> blot(const char* name, Rgba colour) {
    return makeTexture(name, 16, 16, [colour](int x, int y) {
        const float d = std::hypot(static_cast<float>(x) - 7.5f, static_cast<float>(y) - 7.5f) / 8.0f;
        const float a = std::clamp(1.3f - d * 1.2f, 0.0f, 1.0f);
        const bool rim = d > 0.6f;
        return Rgba{rim ? std::uint8_t(30) : colour[0], rim ? std::uint8_t(20) : colour[1],
                    rim ? std::uint8_t(40) : colour[2], static_cast<std::uint8_t>(std::lround(a * 255))};
    });
}

// A scene behind (a gradient), a translucent board with soft corners over it, and texts on the
// board: a row of blots, each overlapping the next, put in the board's inlay group.
struct SignScene {
    std::shared_ptr<engine::Texture> ground = makeTexture("ground", 32, 32, [](int x, int y) {
        return Rgba{static_cast<std::uint8_t>(x * 8), 120, static_cast<std::uint8_t>(y * 8), 255};
    });
    std::shared_ptr<engine::Texture> boardImage = makeTexture("board", 40, 30, [](int x, int y) {
        const bool edge = x < 2 || y < 2 || x > 37 || y > 27;
        return Rgba{230, 200, 120, static_cast<std::uint8_t>(edge ? 90 : 210)};
    });
    std::shared_ptr<engine::Texture> white = blot("white", {255, 255, 255, 255});
    std::shared_ptr<engine::Texture> gold = blot("gold", {250, 190, 40, 255});
    engine::Node* board = nullptr;
    std::vector<engine::Node*> nodes;  // the board and its texts
    const std::uint32_t inlay = engine::Node::newInlayGroup();

    SignScene() {
        engine::Director& d = engine::Director::get();
        d.reset();
        d.setFrameSize(engine::Size(480, 320));
        auto scene = std::make_unique<engine::Scene>();
        auto under = std::make_unique<TestSprite>(ground);
        under->setAnchorPoint({0, 0});
        under->setScale(15, 10);
        scene->addChild(std::move(under));
        auto sign = std::make_unique<TestSprite>(boardImage);
        sign->setAnchorPoint({0.5f, 0.5f});
        sign->setPosition(240, 160);
        sign->setScale(6.3f);
        sign->setInlay(inlay, true);
        board = scene->addChild(std::move(sign), 10);
        nodes.push_back(board);
        for (int i = 0; i < 9; ++i) {
            auto letter = std::make_unique<TestSprite>(i % 3 == 1 ? gold : white);
            letter->setAnchorPoint({0.5f, 0.5f});
            letter->setPosition(180.3f + static_cast<float>(i) * 14.3f,
                                170.6f - static_cast<float>(i % 2) * 9.0f);
            letter->setScale(1.7f);
            letter->setInlay(inlay, false);
            nodes.push_back(scene->addChild(std::move(letter), 11));
        }
        d.runWithScene(std::move(scene));
    }
    ~SignScene() { engine::Director::get().reset(); }

    void fadeTo(std::uint8_t opacity) {
        for (engine::Node* n : nodes) n->setOpacity(opacity);
    }
};

int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int most = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (i % 4 != 3) most = std::max(most, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
    return a.size() == b.size() ? most : 256;
}

TEST(RenderInlay, AFadingBoardWithItsTextsDrawsTheirPixelsOnceAndLooksAsIfEachWereDrawnAlone) {
    RENDER_TEST_CONTEXT(ctx);
    engine::Renderer& r = ctx->renderer();
    engine::Director& d = engine::Director::get();
    // The design's own shape and a letterboxed frame of another scale, where pixels fall between
    // design points.
    for (const engine::Size frame : {engine::Size(480, 320), engine::Size(1001, 667)}) {
        SCOPED_TRACE(testing::Message() << frame.width << "x" << frame.height);
        SignScene s;
        d.setFrameSize(frame);
        const int fw = static_cast<int>(frame.width), fh = static_cast<int>(frame.height);
        const engine::DrawableAreas areas = engine::drawableAreas(frame, d.getWinSize());
        r.forgetDrawnFrame();
        r.drawDirector();  // at rest: drawn as ever, the pictures made for the fade to come
        EXPECT_GT(r.inlayBytes(), 0u);
        for (const std::uint8_t opacity : {std::uint8_t(230), std::uint8_t(128), std::uint8_t(40)}) {
            SCOPED_TRACE(testing::Message() << "opacity " << int(opacity));
            s.fadeTo(opacity);
            engine::DrawList list;
            d.buildDrawList(list);
            r.drawDirector();
            const auto together = r.readPixels(fw, fh);
            // Only the board's pixels are drawn for it: its texts come from their pictures.
            engine::DrawList alone = list;
            for (engine::Quad& q : alone) q.inlay = 0;
            EXPECT_LT(r.lastOverdraw(), engine::overdraw(alone, areas) - 0.01);
            r.draw(alone, frame, d.getWinSize());
            const auto apart = r.readPixels(fw, fh);
            // Each way rounds to 8 bits: drawn apart, once a quad (up to 1.5 steps off the exact
            // value over three quads); together once, from pictures held at 8 bits (up to 1.4),
            // and the board cut into pieces, whose filtering may round a step the other way.
            // Texts drawn as if alone, or pictures a pixel off, miss by 6 to 80.
            EXPECT_LE(largestDifference(together, apart), 4);
        }
        // The board and its texts leave: their pictures go with them.
        for (engine::Node* n : s.nodes) n->removeFromParent();
        d.tick();
        r.drawDirector();
        EXPECT_EQ(r.inlayBytes(), 0u);
    }
}

// A board with three texts on it, faded to 128, as the Director would list them; each case
// changes one thing.
struct PlanCase {
    const char* what;
    void (*change)(engine::DrawList&);
    bool fromPicture;  // drawn from its picture
    bool pictureKept;  // a picture listed at all
};

TEST(RenderInlay, ABoardIsDrawnWithItsTextsOnlyWhileThatChangesNoPixel) {
    auto board = solidTexture("board", {200, 180, 90, 200}, 8, 8);
    auto letter = solidTexture("letter", {255, 255, 255, 160}, 4, 4);
    auto other = solidTexture("other", {0, 0, 255, 255}, 4, 4);
    const auto group = [](engine::Quad q, bool isBoard) {
        q.inlay = 7;
        q.inlayBoard = isBoard;
        return q;
    };
    const Rgba faded{255, 255, 255, 128};
    const engine::DrawList base{
        quad(other.get(), 0, 0, 480, 320),  // the scene behind
        group(quad(board.get(), 100, 100, 200, 100, faded), true),
        quad(other.get(), 10, 10, 40, 40),  // a button at the texts' depth, away from them
        group(quad(letter.get(), 120, 150, 20, 20, faded), false),
        group(quad(letter.get(), 135, 150, 20, 20, faded), false),
        group(quad(letter.get(), 150, 120, 20, 20, faded), false),
    };
    const PlanCase cases[] = {
        {"as it is", [](engine::DrawList&) {}, true, true},
        {"at rest",
         [](engine::DrawList& l) {
             for (engine::Quad& q : l)
                 for (auto& v : q.v) v.a = 255;
         },
         false, true},
        {"a text at another opacity",
         [](engine::DrawList& l) {
             for (auto& v : l[4].v) v.a = 127;
         },
         false, false},
        {"a text off the board",
         [](engine::DrawList& l) {
             for (auto& v : l[5].v) v.y -= 60;
         },
         false, false},
        {"a quad between them over a text",
         [](engine::DrawList& l) { l[2] = quad(l[2].texture, 130, 140, 10, 10); }, false, false},
        {"a text that bleeds", [](engine::DrawList& l) { l[3].bleeds = true; }, false, false},
        {"a second board", [](engine::DrawList& l) { l[3].inlayBoard = true; }, false, false},
        {"a text before its board", [](engine::DrawList& l) { std::swap(l[1], l[3]); }, false, false},
    };
    const engine::DrawableAreas areas = engine::drawableAreas(engine::Size(480, 320), engine::Size(480, 320));
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.what);
        engine::DrawList list = base;
        c.change(list);
        engine::DrawList out;
        std::vector<engine::InlayPicture> pictures;
        engine::planInlays(list, areas, out, pictures);
        ASSERT_EQ(pictures.size(), c.pictureKept ? 1u : 0u);
        const bool textsLeftOut = std::none_of(
            out.begin(), out.end(), [&](const engine::Quad& q) { return q.texture == letter.get(); });
        EXPECT_EQ(textsLeftOut, c.fromPicture);
        if (c.pictureKept) {
            EXPECT_EQ(pictures[0].drawnFromIt, c.fromPicture);
            EXPECT_EQ(pictures[0].riders.size(), 3u);
            for (const engine::Quad& q : pictures[0].riders) EXPECT_EQ(q.v[0].a, 255) << "at full opacity";
        }
        // What is drawn with a picture is the board's, inside it, and covers every text; the
        // board's other pieces are drawn as any quad.
        float withPicture = 0, boardArea = 0;
        for (const engine::Quad& q : out) {
            if (q.texture != board.get()) {
                EXPECT_EQ(q.inlay, 0u);
                continue;
            }
            const engine::Rect a = engine::drawnArea(q, areas);
            boardArea += a.size.width * a.size.height;
            if (q.inlay != 0) withPicture += a.size.width * a.size.height;
        }
        EXPECT_FLOAT_EQ(boardArea, 200.0f * 100.0f) << "the board's pieces cover it once";
        if (c.fromPicture) {
            EXPECT_GT(withPicture, 0.0f);
            EXPECT_LT(withPicture, 0.2f * boardArea) << "the dearer shader only where the texts are";
        } else {
            EXPECT_EQ(withPicture, 0.0f);
        }
    }
}

}  // namespace
