#include "engine/render/occlusion.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/texture.h"
#include "engine/core/director.h"

namespace engine {

namespace {

// The few largest opaque areas seen so far are enough: screens stack whole-screen layers and
// panels, and a longer list would cost more than it saves.
constexpr std::size_t kCovers = 4;

bool isAxisAligned(const Quad& q) {
    return q.v[0].y == q.v[1].y && q.v[2].y == q.v[3].y && q.v[0].x == q.v[3].x && q.v[1].x == q.v[2].x;
}

// Whether every pixel `inner` draws is drawn by `outer` too. An axis-aligned inner quad may share
// an edge with its cover: a pixel centre on that edge is then decided the same way for both. A
// slanted one must keep off the cover's edges, where it could draw a centre the cover leaves.
bool inside(const Rect& inner, bool innerAxisAligned, const Rect& outer) {
    if (innerAxisAligned)
        return inner.getMinX() >= outer.getMinX() && inner.getMaxX() <= outer.getMaxX() &&
               inner.getMinY() >= outer.getMinY() && inner.getMaxY() <= outer.getMaxY();
    return inner.getMinX() > outer.getMinX() && inner.getMaxX() < outer.getMaxX() &&
           inner.getMinY() > outer.getMinY() && inner.getMaxY() < outer.getMaxY();
}

float area(const Rect& r) {
    return r.size.width * r.size.height;
}

}  // namespace

bool isOpaqueQuad(const Quad& quad) {
    for (const Vertex& v : quad.v)
        if (v.a != 255) return false;
    return quad.texture == nullptr || isOpaque(quad.texture->format());
}

DrawableAreas drawableAreas(Size framePixels, Size design, const Insets& safe) {
    DrawableAreas areas{Rect(0, 0, design.width, design.height), Rect(0, 0, design.width, design.height)};
    const Viewport vp = computeShowAllViewport(framePixels, design, safe);
    if (vp.scale <= 0.0f) return areas;
    // The renderer's rounding: the viewport's edges on whole pixels.
    const float left = std::round(vp.x), top = std::round(vp.y);
    const float width = std::round(vp.x + vp.width) - left;
    const float height = std::round(vp.y + vp.height) - top;
    if (width <= 0.0f || height <= 0.0f) return areas;
    const float bottom = framePixels.height - top - height;
    const float perPixelX = design.width / width, perPixelY = design.height / height;
    areas.frame = Rect(-left * perPixelX, -bottom * perPixelY, framePixels.width * perPixelX,
                       framePixels.height * perPixelY);
    return areas;
}

Rect drawnArea(const Quad& quad, const DrawableAreas& areas) {
    const Rect& clip = quad.bleeds ? areas.frame : areas.design;
    float x0 = quad.v[0].x, x1 = quad.v[0].x, y0 = quad.v[0].y, y1 = quad.v[0].y;
    for (const Vertex& v : quad.v) {
        x0 = std::min(x0, v.x);
        x1 = std::max(x1, v.x);
        y0 = std::min(y0, v.y);
        y1 = std::max(y1, v.y);
    }
    x0 = std::max(x0, clip.getMinX());
    y0 = std::max(y0, clip.getMinY());
    x1 = std::min(x1, clip.getMaxX());
    y1 = std::min(y1, clip.getMaxY());
    if (!(x1 > x0 && y1 > y0)) return Rect(0, 0, 0, 0);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Whether the axis-aligned area `drawn` lies inside the union of `covers`: what is left of it after
// taking away each cover in turn (at most four pieces a cover) is empty. Covers sharing an edge
// leave no gap: a pixel centre on the edge belongs to one of them.
bool insideUnion(const Rect& drawn, const std::vector<Rect>& covers) {
    std::vector<Rect> left{drawn}, next;
    for (const Rect& c : covers) {
        next.clear();
        for (const Rect& r : left) {
            const float x0 = std::max(r.getMinX(), c.getMinX()), x1 = std::min(r.getMaxX(), c.getMaxX());
            const float y0 = std::max(r.getMinY(), c.getMinY()), y1 = std::min(r.getMaxY(), c.getMaxY());
            if (!(x1 > x0 && y1 > y0)) {
                next.push_back(r);  // untouched by this cover
                continue;
            }
            if (r.getMinX() < x0)
                next.emplace_back(r.getMinX(), r.getMinY(), x0 - r.getMinX(), r.size.height);
            if (x1 < r.getMaxX()) next.emplace_back(x1, r.getMinY(), r.getMaxX() - x1, r.size.height);
            if (r.getMinY() < y0) next.emplace_back(x0, r.getMinY(), x1 - x0, y0 - r.getMinY());
            if (y1 < r.getMaxY()) next.emplace_back(x0, y1, x1 - x0, r.getMaxY() - y1);
        }
        left.swap(next);
        if (left.empty()) return true;
    }
    return false;
}

namespace {

bool sameColours(const Quad& q) {
    for (const Vertex& v : q.v)
        if (v.r != q.v[0].r || v.g != q.v[0].g || v.b != q.v[0].b || v.a != q.v[0].a) return false;
    return true;
}

// Moves the ends of the edge (a, b) into [lo, hi] along `axis` (0: x, 1: y), their texture
// coordinates following along the edge.
void clampEdge(Vertex& a, Vertex& b, int axis, float lo, float hi) {
    const Vertex from = a, to = b;
    const auto at = [axis](const Vertex& v) { return axis == 0 ? v.x : v.y; };
    const float length = at(to) - at(from);
    if (length == 0.0f) return;
    for (Vertex* p : {&a, &b}) {
        const float was = at(*p);
        const float now = std::clamp(was, lo, hi);
        if (now == was) continue;
        const float t = (now - at(from)) / length;
        (axis == 0 ? p->x : p->y) = now;
        p->u = from.u + t * (to.u - from.u);
        p->v = from.v + t * (to.v - from.v);
    }
}

// An axis-aligned quad of one colour with the strips cut off that covers spanning it whole hide
// (the part of a scrolling piece that the next piece lies over). What is left draws the same
// pixels as before: its new edge lies on the cover's, where a pixel centre is drawn once.
Quad trimUnder(const Quad& q, const Rect& drawn, const std::vector<Rect>& covers) {
    float x0 = drawn.getMinX(), x1 = drawn.getMaxX(), y0 = drawn.getMinY(), y1 = drawn.getMaxY();
    bool left = false, right = false, bottom = false, top = false;
    for (int pass = 0; pass < 2; ++pass) {  // one cut may let another cover span what is left
        for (const Rect& c : covers) {
            if (c.getMinY() <= y0 && c.getMaxY() >= y1) {
                if (c.getMinX() <= x0 && c.getMaxX() > x0 && c.getMaxX() < x1) x0 = c.getMaxX(), left = true;
                if (c.getMaxX() >= x1 && c.getMinX() < x1 && c.getMinX() > x0) x1 = c.getMinX(), right = true;
            }
            if (c.getMinX() <= x0 && c.getMaxX() >= x1) {
                if (c.getMinY() <= y0 && c.getMaxY() > y0 && c.getMaxY() < y1)
                    y0 = c.getMaxY(), bottom = true;
                if (c.getMaxY() >= y1 && c.getMinY() < y1 && c.getMinY() > y0) y1 = c.getMinY(), top = true;
            }
        }
    }
    if (!(left || right || bottom || top)) return q;
    constexpr float kFar = 1e30f;
    Quad out = q;
    // Horizontal edges: bottom left to bottom right, top left to top right; then the vertical ones.
    clampEdge(out.v[0], out.v[1], 0, left ? x0 : -kFar, right ? x1 : kFar);
    clampEdge(out.v[3], out.v[2], 0, left ? x0 : -kFar, right ? x1 : kFar);
    clampEdge(out.v[0], out.v[3], 1, bottom ? y0 : -kFar, top ? y1 : kFar);
    clampEdge(out.v[1], out.v[2], 1, bottom ? y0 : -kFar, top ? y1 : kFar);
    return out;
}

// Walks `quads` topmost first and calls keep(i, quad) for each one that is not hidden, with the
// strips cut off that covers hide.
template <class Keep>
void walkVisible(const DrawList& quads, const DrawableAreas& areas, Keep keep) {
    std::vector<Rect> covers;
    for (std::size_t i = quads.size(); i-- > 0;) {
        const Quad& q = quads[i];
        const Rect drawn = drawnArea(q, areas);
        if (area(drawn) <= 0.0f) continue;  // outside where it may draw: clipped away whole
        const bool axisAligned = isAxisAligned(q);
        // A slanted quad must lie inside one cover, off its edges; an axis-aligned one inside
        // what the covers hide together.
        if (std::any_of(covers.begin(), covers.end(),
                        [&](const Rect& c) { return inside(drawn, axisAligned, c); }) ||
            (axisAligned && covers.size() > 1 && insideUnion(drawn, covers)))
            continue;
        keep(i, axisAligned && sameColours(q) ? trimUnder(q, drawn, covers) : q);
        if (!axisAligned || !isOpaqueQuad(q)) continue;
        if (covers.size() < kCovers) {
            covers.push_back(drawn);
        } else {
            auto smallest = std::min_element(covers.begin(), covers.end(),
                                             [](const Rect& l, const Rect& r) { return area(l) < area(r); });
            if (area(*smallest) < area(drawn)) *smallest = drawn;
        }
    }
}

}  // namespace

std::vector<bool> findHiddenQuads(const DrawList& quads, const DrawableAreas& areas) {
    std::vector<bool> hidden(quads.size(), true);
    walkVisible(quads, areas, [&](std::size_t i, const Quad&) { hidden[i] = false; });
    return hidden;
}

void visibleQuads(const DrawList& quads, const DrawableAreas& areas, DrawList& out) {
    out.clear();
    walkVisible(quads, areas, [&](std::size_t, const Quad& q) { out.push_back(q); });
    std::reverse(out.begin(), out.end());
}

double overdraw(const DrawList& quads, const DrawableAreas& areas) {
    const double screen = static_cast<double>(area(areas.frame));
    if (screen <= 0.0) return 0.0;
    double drawn = 0.0;
    walkVisible(quads, areas,
                [&](std::size_t, const Quad& q) { drawn += static_cast<double>(area(drawnArea(q, areas))); });
    return drawn / screen;
}

}  // namespace engine
