// Draw calls, texture uploads and GPU copies freed: the sprite batcher's bookkeeping.
#include <gtest/gtest.h>

#include "tests/engine/render_fixture.h"

namespace {

using namespace rendertest;

const engine::Size kFrame(960, 640);
const engine::Size kDesign(480, 320);

struct BatchCase {
    const char* order;  // one letter per quad: the texture it shows ('0' = no texture)
    int drawCalls;
};

TEST(RenderBatch, DrawCallsEqualTextureChangesInDrawOrder) {
    RENDER_TEST_CONTEXT(ctx);
    auto a = solidTexture("a", {255, 0, 0, 255});
    auto b = solidTexture("b", {0, 0, 255, 255});
    const BatchCase cases[] = {
        {"", 0},     {"A", 1},      {"ABA", 3}, {"AAB", 2}, {"AAAA", 1},
        {"ABAB", 4}, {"AABBAA", 3}, {"A0A", 3}, {"00", 1},
    };
    for (const BatchCase& c : cases) {
        engine::DrawList list;
        float x = 0;
        for (const char* p = c.order; *p; ++p, x += 10) {
            const engine::Texture* t = *p == 'A' ? a.get() : *p == 'B' ? b.get() : nullptr;
            list.push_back(quad(t, x, 0, 8, 8));
        }
        ctx->renderer().draw(list, kFrame, kDesign);
        EXPECT_EQ(ctx->renderer().drawCalls(), c.drawCalls) << "order \"" << c.order << "\"";
    }
}

TEST(RenderBatch, BatchesSplitOnlyAtTheSixteenBitIndexLimit) {
    RENDER_TEST_CONTEXT(ctx);
    auto a = solidTexture("a", {255, 0, 0, 255});
    engine::DrawList list(16384 + 10, quad(a.get(), 0, 0, 1, 1));
    ctx->renderer().draw(list, kFrame, kDesign);
    EXPECT_EQ(ctx->renderer().drawCalls(), 2);
    // Every quad still lands: the last one, past the split, draws too.
    list.push_back(quad(a.get(), 100, 100, 20, 20));
    ctx->renderer().draw(list, kFrame, kDesign);
    const auto img = ctx->readFrame();
    // Design (110, 110) -> frame pixel (220, 640 - 220).
    EXPECT_EQ(at(img, ctx->width(), 220, kSurfaceHeight - 640 + 420)[0], 255);
}

TEST(RenderBatch, UploadsEachTextureOnceAndFreesItAfterDestruction) {
    RENDER_TEST_CONTEXT(ctx);
    engine::Renderer& r = ctx->renderer();
    r.draw({}, kFrame, kDesign);
    const std::size_t before = r.texturesOnGpu();
    auto a = solidTexture("a", {255, 0, 0, 255});
    {
        auto b = solidTexture("b", {0, 255, 0, 255}, 3, 5);  // not a power of two
        engine::DrawList list{quad(a.get(), 0, 0, 8, 8), quad(b.get(), 10, 0, 8, 8),
                              quad(a.get(), 20, 0, 8, 8)};
        r.draw(list, kFrame, kDesign);
        EXPECT_EQ(r.texturesOnGpu(), before + 2);
        r.draw(list, kFrame, kDesign);
        EXPECT_EQ(r.texturesOnGpu(), before + 2) << "a texture drawn again is not uploaded again";
    }
    // `b` is gone: its GPU copy goes at the next draw; `a` stays.
    r.draw({quad(a.get(), 0, 0, 8, 8)}, kFrame, kDesign);
    EXPECT_EQ(r.texturesOnGpu(), before + 1);
    a.reset();
    r.draw({}, kFrame, kDesign);
    EXPECT_EQ(r.texturesOnGpu(), before);
}

TEST(RenderBatch, ImagesThatCannotBeShownAreSkipped) {
    RENDER_TEST_CONTEXT(ctx);
    // Pixels missing for the stated size, and an empty image: neither is uploaded nor drawn.
    auto shortData = std::make_shared<engine::Texture>("short", 4, 4, std::vector<std::uint8_t>(10, 255));
    auto empty = std::make_shared<engine::Texture>("empty", 0, 0, std::vector<std::uint8_t>{});
    auto good = solidTexture("good", {0, 255, 0, 255});
    engine::DrawList list{quad(shortData.get(), 0, 0, 8, 8), quad(empty.get(), 0, 0, 8, 8),
                          quad(good.get(), 0, 0, 8, 8)};
    ctx->renderer().draw(list, kFrame, kDesign);
    EXPECT_EQ(ctx->renderer().drawCalls(), 1);
}

}  // namespace
