/*
 * Turns each pixel into a design point using the Director's sizes at that moment, so a resize
 * during a touch is followed, while down_ drops moves and ends that had no accepted start.
 */
#include "engine/platform/touch_input.h"

#include <optional>

#include "engine/core/director.h"

namespace engine {

namespace {

// A frame pixel to a design point, inside the design area or not; nullopt when nothing is shown.
std::optional<Vec2> anywhereToDesign(Vec2 pixel) {
    Director& director = Director::get();
    const Size design = director.getWinSize();
    const Viewport vp = computeShowAllViewport(director.getFrameSize(), design);
    if (vp.scale <= 0.0f) return std::nullopt;
    // Design y grows upward, hence the flip: with design height 320, vp.y 100 and scale 2, pixel y
    // 300 gives 320 - 200 / 2 = 220.
    return Vec2((pixel.x - vp.x) / vp.scale, design.height - (pixel.y - vp.y) / vp.scale);
}

}  // namespace

bool SingleTouch::began(Vec2 pixel) {
    if (down_) return false;
    Director& director = Director::get();
    const std::optional<Vec2> p = frameToDesign(pixel, director.getFrameSize(), director.getWinSize());
    if (!p) return false;
    down_ = true;
    director.touchBegan(*p);
    return true;
}

void SingleTouch::moved(Vec2 pixel) {
    if (!down_) return;
    if (const std::optional<Vec2> p = anywhereToDesign(pixel)) Director::get().touchMoved(*p);
}

void SingleTouch::ended(Vec2 pixel) {
    if (!down_) return;
    // Cleared before the conversion, so a release that maps to no point still lets the next touch
    // begin.
    down_ = false;
    if (const std::optional<Vec2> p = anywhereToDesign(pixel)) Director::get().touchEnded(*p);
}

}  // namespace engine
