#include "engine/platform/host/control_layout.h"

#include <algorithm>
#include <array>

#include "engine/core/director.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"

namespace engine {

namespace {

// The design area's place in the frame (as the Director fits it, within the safe area) and the
// part of the frame the controls may use (the safe area).
struct Frame {
    float scale = 1;
    float left = 0, top = 0;                      // the design area's top left corner, frame pixels
    float leftBar = 0, rightBar = 0, topBar = 0;  // the bars' sizes inside the safe area
    Insets safe;
};

Frame viewportOf(Size frame, Size design, const Insets& safe) {
    Frame v;
    v.safe = safe;
    if (design.width <= 0 || design.height <= 0) return v;
    const engine::Viewport shown = computeShowAllViewport(frame, design, safe);
    v.scale = shown.scale > 0 ? shown.scale : 1;
    v.left = shown.x;
    v.top = shown.y;
    v.leftBar = shown.x - safe.left;
    v.rightBar = frame.width - safe.right - shown.x - shown.width;
    v.topBar = shown.y - safe.top;
    return v;
}

// Boxes that only share an edge do not overlap here: a control may sit flush against a label.
bool overlaps(const Rect& a, const Rect& b) {
    return a.getMinX() < b.getMaxX() && b.getMinX() < a.getMaxX() && a.getMinY() < b.getMaxY() &&
           b.getMinY() < a.getMaxY();
}

enum class Corner { Right, Left };
enum class Line { Row, Column };

// `count` slots from a top corner of the frame's safe area, `down` pixels below its top edge.
std::vector<Rect> arrange(Size frame, const Insets& safe, float side, float gap, std::size_t count,
                          Corner corner, Line line, float down) {
    std::vector<Rect> out;
    for (std::size_t i = 0; i < count; ++i) {
        const float step = static_cast<float>(i) * (side + gap);
        const float fromEdge = gap + (line == Line::Row ? step : 0);
        const float x =
            corner == Corner::Right ? frame.width - safe.right - fromEdge - side : safe.left + fromEdge;
        const float y = safe.top + gap + down + (line == Line::Column ? step : 0);
        out.emplace_back(x, y, side, side);
    }
    return out;
}

void collect(const Node& node, std::vector<Rect>& out) {
    if (!node.isVisible()) return;
    const auto* button = dynamic_cast<const Button*>(&node);
    const auto* bitmap = dynamic_cast<const BitmapLabel*>(&node);
    const auto* ttf = dynamic_cast<const TtfLabel*>(&node);
    const bool placed = (button != nullptr && button->isEnabled()) ||
                        (bitmap != nullptr && !bitmap->getString().empty() && node.getOpacity() > 0) ||
                        (ttf != nullptr && !ttf->getString().empty() && node.getOpacity() > 0);
    if (placed) {
        const Rect box = node.getWorldBoundingBox();
        if (box.size.width > 0 && box.size.height > 0) out.push_back(box);
    }
    for (const Node* child : node.getChildren()) collect(*child, out);
}

}  // namespace

void ControlLayout::update(Size framePixels, Size design, const Insets& safe, std::size_t count,
                           const std::vector<Rect>& avoid) {
    const Frame v = viewportOf(framePixels, design, safe);
    avoidPixels_.clear();
    for (const Rect& r : avoid)
        avoidPixels_.emplace_back(v.left + r.getMinX() * v.scale,
                                  v.top + (design.height - r.getMaxY()) * v.scale, r.size.width * v.scale,
                                  r.size.height * v.scale);
    const auto isFree = [&](const std::vector<Rect>& slots) {
        return std::none_of(slots.begin(), slots.end(), [&](const Rect& slot) {
            return std::any_of(avoidPixels_.begin(), avoidPixels_.end(),
                               [&](const Rect& r) { return overlaps(slot, r); });
        });
    };
    const bool sameFrame =
        framePixels == frame_ && design == design_ && safe == safe_ && slots_.size() == count;
    frame_ = framePixels;
    design_ = design;
    safe_ = safe;
    if (sameFrame && isFree(slots_)) return;

    const float side = kSidePoints * v.scale;
    const float gap = kGapPoints * v.scale;
    slots_.clear();
    if (count == 0) return;
    // A border beside the design area: a column at the top of the right-hand one.
    if (v.rightBar >= side + 2 * gap) {
        const float x = framePixels.width - safe.right - v.rightBar / 2 - side / 2;
        for (std::size_t i = 0; i < count; ++i)
            slots_.emplace_back(x, safe.top + gap + static_cast<float>(i) * (side + gap), side, side);
        return;
    }
    // A border above it: a row in it, from the right.
    if (v.topBar >= side + 2 * gap) {
        slots_ = arrange(framePixels, safe, side, gap, count, Corner::Right, Line::Row,
                         v.topBar / 2 - side / 2 - gap);
        return;
    }
    // Over the scenery: the first free place, trying both top corners, in a row and in a column,
    // then a little lower each time, down to the middle of the frame.
    for (float down = 0; down <= framePixels.height / 2; down += side + gap) {
        for (const Corner corner : {Corner::Right, Corner::Left}) {
            for (const Line line : {Line::Row, Line::Column}) {
                std::vector<Rect> slots = arrange(framePixels, safe, side, gap, count, corner, line, down);
                if (isFree(slots)) {
                    slots_ = std::move(slots);
                    return;
                }
            }
        }
    }
    // Nowhere free (a screen full of buttons): the top right corner, over the game.
    slots_ = arrange(framePixels, safe, side, gap, count, Corner::Right, Line::Row, 0);
}

int ControlLayout::slotAt(Vec2 pixel) const {
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].containsPoint(pixel)) return static_cast<int>(i);
    return -1;
}

std::vector<Rect> placedByTheGame(const Node& scene) {
    std::vector<Rect> out;
    collect(scene, out);
    return out;
}

}  // namespace engine
