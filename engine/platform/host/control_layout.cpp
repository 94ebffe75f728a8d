#include "engine/platform/host/control_layout.h"

#include <algorithm>
#include <array>

#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"

namespace engine {

namespace {

// The design area's place in the frame: the "show all" factor and the width of the bars.
struct Viewport {
    float scale = 1;
    float left = 0;  // bar width on each side
    float top = 0;   // bar height above and below
};

Viewport viewportOf(Size frame, Size design) {
    Viewport v;
    if (design.width <= 0 || design.height <= 0) return v;
    v.scale = std::min(frame.width / design.width, frame.height / design.height);
    v.left = (frame.width - design.width * v.scale) / 2;
    v.top = (frame.height - design.height * v.scale) / 2;
    return v;
}

// Boxes that only share an edge do not overlap here: a control may sit flush against a label.
bool overlaps(const Rect& a, const Rect& b) {
    return a.getMinX() < b.getMaxX() && b.getMinX() < a.getMaxX() && a.getMinY() < b.getMaxY() &&
           b.getMinY() < a.getMaxY();
}

enum class Corner { Right, Left };
enum class Line { Row, Column };

// `count` slots from a top corner of the frame, `down` pixels below its top edge.
std::vector<Rect> arrange(Size frame, float side, float gap, std::size_t count, Corner corner, Line line,
                          float down) {
    std::vector<Rect> out;
    for (std::size_t i = 0; i < count; ++i) {
        const float step = static_cast<float>(i) * (side + gap);
        const float fromEdge = gap + (line == Line::Row ? step : 0);
        const float x = corner == Corner::Right ? frame.width - fromEdge - side : fromEdge;
        const float y = gap + down + (line == Line::Column ? step : 0);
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

void ControlLayout::update(Size framePixels, Size design, std::size_t count, const std::vector<Rect>& avoid) {
    const Viewport v = viewportOf(framePixels, design);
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
    const bool sameFrame = framePixels == frame_ && design == design_ && slots_.size() == count;
    frame_ = framePixels;
    design_ = design;
    if (sameFrame && isFree(slots_)) return;

    const float side = kSidePoints * v.scale;
    const float gap = kGapPoints * v.scale;
    slots_.clear();
    if (count == 0) return;
    // A border beside the design area: a column at the top of the right-hand one.
    if (v.left >= side + 2 * gap) {
        const float x = framePixels.width - v.left / 2 - side / 2;
        for (std::size_t i = 0; i < count; ++i)
            slots_.emplace_back(x, gap + static_cast<float>(i) * (side + gap), side, side);
        return;
    }
    // A border above it: a row in it, from the right.
    if (v.top >= side + 2 * gap) {
        slots_ = arrange(framePixels, side, gap, count, Corner::Right, Line::Row, v.top / 2 - side / 2 - gap);
        return;
    }
    // Over the scenery: the first free place, trying both top corners, in a row and in a column,
    // then a little lower each time, down to the middle of the frame.
    for (float down = 0; down <= framePixels.height / 2; down += side + gap) {
        for (const Corner corner : {Corner::Right, Corner::Left}) {
            for (const Line line : {Line::Row, Line::Column}) {
                std::vector<Rect> slots = arrange(framePixels, side, gap, count, corner, line, down);
                if (isFree(slots)) {
                    slots_ = std::move(slots);
                    return;
                }
            }
        }
    }
    // Nowhere free (a screen full of buttons): the top right corner, over the game.
    slots_ = arrange(framePixels, side, gap, count, Corner::Right, Line::Row, 0);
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
