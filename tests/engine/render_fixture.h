// Shared pieces of the renderer tests: one offscreen GL context (Mesa llvmpipe through EGL) for
// the whole test process, in-memory textures and quads.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/core/draw_list.h"
#include "engine/core/sprite.h"
#include "engine/platform/headless/offscreen.h"
#include "engine/render/renderer.h"

namespace rendertest {

using Rgba = std::array<std::uint8_t, 4>;

// A sprite showing an in-memory texture whole (the renderer tests need no asset folder).
class TestSprite : public engine::Sprite {
  public:
    explicit TestSprite(std::shared_ptr<const engine::Texture> t) { show(std::move(t)); }
    void show(std::shared_ptr<const engine::Texture> t) {
        const engine::Rect r(0, 0, static_cast<float>(t->width), static_cast<float>(t->height));
        setTextureAndRect(std::move(t), r, "test.png");
    }
};

// Big enough for every frame size the tests draw: a smaller frame uses the bottom-left corner
// of the surface, which readFrame() and Renderer::readPixels() read from.
constexpr int kSurfaceWidth = 1200;
constexpr int kSurfaceHeight = 1000;

// The shared context, or nullptr when this machine has no EGL device (then `why` says so).
inline engine::OffscreenContext* context(std::string& why) {
    static std::string error;
    static std::unique_ptr<engine::OffscreenContext> ctx =
        engine::OffscreenContext::create(kSurfaceWidth, kSurfaceHeight, error);
    why = error;
    return ctx.get();
}

// Fixture body: skips only when no EGL device exists; any other failure to get a context fails.
#define RENDER_TEST_CONTEXT(ctxVar)                                                         \
    std::string renderWhy_;                                                                 \
    engine::OffscreenContext* ctxVar = rendertest::context(renderWhy_);                     \
    if (ctxVar == nullptr) {                                                                \
        if (renderWhy_.find("EGL device") != std::string::npos) GTEST_SKIP() << renderWhy_; \
        FAIL() << renderWhy_;                                                               \
    }

// A texture of w x h filled by `pixel(x, y)` (rows top first).
template <class F>
std::shared_ptr<engine::Texture> makeTexture(const std::string& name, int w, int h, F pixel) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba p = pixel(x, y);
            rgba.insert(rgba.end(), p.begin(), p.end());
        }
    return std::make_shared<engine::Texture>(name, w, h, std::move(rgba));
}

inline std::shared_ptr<engine::Texture> solidTexture(const std::string& name, Rgba colour, int w = 4,
                                                     int h = 4) {
    return makeTexture(name, w, h, [colour](int, int) { return colour; });
}

// An axis-aligned quad showing the whole texture over design rectangle (x, y, w, h).
inline engine::Quad quad(const engine::Texture* texture, float x, float y, float w, float h,
                         Rgba tint = {255, 255, 255, 255}) {
    engine::Quad q;
    q.texture = texture;
    const float xs[4] = {x, x + w, x + w, x};
    const float ys[4] = {y, y, y + h, y + h};
    const float us[4] = {0, 1, 1, 0};
    const float vs[4] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        q.v[i].x = xs[i];
        q.v[i].y = ys[i];
        q.v[i].u = us[i];
        q.v[i].v = vs[i];
        q.v[i].r = tint[0];
        q.v[i].g = tint[1];
        q.v[i].b = tint[2];
        q.v[i].a = tint[3];
    }
    return q;
}

// Pixel (x, y) of a top-first RGBA image `width` pixels wide.
inline Rgba at(const std::vector<std::uint8_t>& img, int width, int x, int y) {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {img[i], img[i + 1], img[i + 2], img[i + 3]};
}

}  // namespace rendertest
