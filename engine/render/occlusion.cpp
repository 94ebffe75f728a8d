#include "engine/render/occlusion.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/texture.h"
#include "engine/core/director.h"

namespace engine {

bool isAxisAligned(const Quad& q) {
    return q.v[0].y == q.v[1].y && q.v[2].y == q.v[3].y && q.v[0].x == q.v[3].x && q.v[1].x == q.v[2].x;
}

namespace {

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

Box boxOf(const Rect& r) {
    return {r.getMinX(), r.getMinY(), r.getMaxX(), r.getMaxY()};
}

Box intersection(const Box& a, const Box& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

void subtract(const Box& piece, const Box& cut, std::vector<Box>& out) {
    const Box c = intersection(piece, cut);
    if (c.empty()) {
        out.push_back(piece);
        return;
    }
    if (piece.x0 < c.x0) out.push_back({piece.x0, piece.y0, c.x0, piece.y1});
    if (c.x1 < piece.x1) out.push_back({c.x1, piece.y0, piece.x1, piece.y1});
    if (piece.y0 < c.y0) out.push_back({c.x0, piece.y0, c.x1, c.y0});
    if (c.y1 < piece.y1) out.push_back({c.x0, c.y1, c.x1, piece.y1});
}

bool texelsAlongEdges(const Quad& q) {
    return q.v[0].v == q.v[1].v && q.v[3].v == q.v[2].v && q.v[0].u == q.v[3].u && q.v[1].u == q.v[2].u;
}

bool sameColours(const Quad& q) {
    for (const Vertex& v : q.v)
        if (v.r != q.v[0].r || v.g != q.v[0].g || v.b != q.v[0].b || v.a != q.v[0].a) return false;
    return true;
}

namespace {

// More pieces than this, and a quad is drawn as it is: cutting it finer would cost more vertices
// than the pixels it saves.
constexpr std::size_t kMaxPieces = 64;

// How an axis-aligned quad whose texture runs along its edges (u with x, v with y, either way
// round) maps texels to design points: x = x0 + (tx - tu0) * (x1 - x0) / (tu1 - tu0), and the same
// for y. Only such quads are cut into pieces or lend their opaque texels as covers.
struct TexelMap {
    float x0, x1, y0, y1;      // design points of the edges v[0]-v[3] (x0), v[1]-v[2] (x1), ...
    float tu0, tu1, tv0, tv1;  // ... and the texel coordinates there
    bool valid = false;

    // The box of design points that the texel rectangle `t` (origin top left) covers in the quad.
    Box toDesign(const Rect& t) const {
        const auto along = [](float t0, float t1, float d0, float d1, float tx) {
            return d0 + (tx - t0) * (d1 - d0) / (t1 - t0);
        };
        const float ax = along(tu0, tu1, x0, x1, t.getMinX()), bx = along(tu0, tu1, x0, x1, t.getMaxX());
        const float ay = along(tv0, tv1, y0, y1, t.getMinY()), by = along(tv0, tv1, y0, y1, t.getMaxY());
        return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    }
    // The texels the quad shows, as a rectangle.
    Rect shown() const {
        return Rect(std::min(tu0, tu1), std::min(tv0, tv1), std::abs(tu1 - tu0), std::abs(tv1 - tv0));
    }
};

TexelMap texelMap(const Quad& q) {
    TexelMap m{};
    if (q.texture == nullptr || !texelsAlongEdges(q)) return m;
    const float w = static_cast<float>(q.texture->width), h = static_cast<float>(q.texture->height);
    m = {q.v[0].x,     q.v[1].x,     q.v[0].y,     q.v[3].y, q.v[0].u * w,
         q.v[1].u * w, q.v[0].v * h, q.v[3].v * h, false};
    m.valid = m.x0 != m.x1 && m.y0 != m.y1 && m.tu0 != m.tu1 && m.tv0 != m.tv1;
    return m;
}

// `r` grown (or shrunk, for a negative `by`) by `by` texels on every side, within `limit`.
Rect grown(const Rect& r, float by, const Rect& limit) {
    const float x0 = std::max(r.getMinX() - by, limit.getMinX()),
                x1 = std::min(r.getMaxX() + by, limit.getMaxX());
    const float y0 = std::max(r.getMinY() - by, limit.getMinY()),
                y1 = std::min(r.getMaxY() + by, limit.getMaxY());
    return Rect(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

// Linear filtering reads the texels within one texel of a sample: a pixel may take colour from a
// drawn texel one texel outside a drawn area, and only samples one texel inside an opaque area are
// sure to read opaque texels alone.
constexpr float kFilterReach = 1.0f;

// Cuts that would keep more than this share of a quad, or take away less than kLeastCut design
// points, are not made.
constexpr float kMostKept = 0.95f;
constexpr float kLeastCut = 64.0f;

// The areas of `q` that draw a pixel, clipped to `drawn`, in design points and disjoint: where its
// texture's drawn areas lie (with the filter's reach), or `drawn` whole.
void drawnPieces(const Quad& q, const TexelMap& map, const Box& drawn, std::vector<Box>& out) {
    out.clear();
    if (!map.valid || q.texture->drawnAreas.empty()) {
        out.push_back(drawn);
        return;
    }
    const Rect shown = map.shown();
    std::vector<Box> next;
    for (const Rect& area : q.texture->drawnAreas) {
        const Rect t = grown(area, kFilterReach, shown);
        if (t.size.width <= 0 || t.size.height <= 0) continue;
        std::vector<Box> fresh{intersection(map.toDesign(t), drawn)};
        for (const Box& earlier : out) {  // the filter's reach may overlap a neighbour's
            next.clear();
            for (const Box& f : fresh) subtract(f, earlier, next);
            fresh.swap(next);
        }
        for (const Box& f : fresh)
            if (!f.empty()) out.push_back(f);
    }
    // Cut only where it spares enough: each cut may move the filter's rounding by a step.
    float kept = 0;
    for (const Box& b : out) kept += b.area();
    if (kept > kMostKept * drawn.area()) out.assign(1, drawn);
}

// The design boxes where `q` (drawn over `drawn`) replaces every pixel it covers: all of it for an
// opaque quad, else the opaque areas of its texture (within the filter's reach), when its corners
// are at full opacity.
void coverBoxes(const Quad& q, const TexelMap& map, const Box& drawn, std::vector<Box>& out) {
    out.clear();
    if (isOpaqueQuad(q)) {
        out.push_back(drawn);
        return;
    }
    for (const Vertex& v : q.v)
        if (v.a != 255) return;
    if (!map.valid) return;
    const Rect shown = map.shown();
    for (const Rect& area : q.texture->opaqueAreas) {
        const Rect t = grown(grown(area, 0.0f, shown), -kFilterReach, area);
        if (t.size.width <= 0 || t.size.height <= 0) continue;
        const Box b = intersection(map.toDesign(t), drawn);
        if (!b.empty()) out.push_back(b);
    }
}

}  // namespace

Quad cutTo(const Quad& q, const Box& b) {
    Quad out = q;
    const float x0 = q.v[0].x, x1 = q.v[1].x, y0 = q.v[0].y, y1 = q.v[3].y;
    const bool flipX = x1 < x0, flipY = y1 < y0;
    const float nx0 = flipX ? b.x1 : b.x0, nx1 = flipX ? b.x0 : b.x1;
    const float ny0 = flipY ? b.y1 : b.y0, ny1 = flipY ? b.y0 : b.y1;
    const auto at = [](float from, float to, float a, float b2, float p) {
        return p == from ? a : p == to ? b2 : a + (p - from) / (to - from) * (b2 - a);
    };
    const float u0 = at(x0, x1, q.v[0].u, q.v[1].u, nx0), u1 = at(x0, x1, q.v[0].u, q.v[1].u, nx1);
    const float v0 = at(y0, y1, q.v[0].v, q.v[3].v, ny0), v1 = at(y0, y1, q.v[0].v, q.v[3].v, ny1);
    out.v[0].x = out.v[3].x = nx0;
    out.v[1].x = out.v[2].x = nx1;
    out.v[0].y = out.v[1].y = ny0;
    out.v[2].y = out.v[3].y = ny1;
    out.v[0].u = out.v[3].u = u0;
    out.v[1].u = out.v[2].u = u1;
    out.v[0].v = out.v[1].v = v0;
    out.v[3].v = out.v[2].v = v1;
    return out;
}

namespace {

// The few largest covers seen so far are enough: screens stack whole-screen layers and panels,
// and a longer list would cost more than it saves.
constexpr std::size_t kCovers = 16;

// Keeps `covers` the kCovers largest, largest first.
void addCover(std::vector<Box>& covers, const Box& b) {
    const auto at =
        std::find_if(covers.begin(), covers.end(), [&](const Box& c) { return c.area() < b.area(); });
    if (at == covers.end() && covers.size() >= kCovers) return;
    covers.insert(at, b);
    if (covers.size() > kCovers) covers.pop_back();
}

bool insideBox(const Rect& inner, bool innerAxisAligned, const Box& outer) {
    return inside(inner, innerAxisAligned,
                  Rect(outer.x0, outer.y0, outer.x1 - outer.x0, outer.y1 - outer.y0));
}

// Walks `quads` topmost first and calls keep(i, quad) for what is left to draw of each: nothing
// for a quad that covers above hide whole; for an axis-aligned quad of one colour, the pieces of
// it that draw a pixel and that no cover above hides (the quad itself when nothing is cut away).
template <class Keep>
void walkVisible(const DrawList& quads, const DrawableAreas& areas, Keep keep) {
    std::vector<Box> covers, pieces, next, newCovers;
    for (std::size_t i = quads.size(); i-- > 0;) {
        const Quad& q = quads[i];
        const Rect drawnRect = drawnArea(q, areas);
        if (area(drawnRect) <= 0.0f) continue;  // outside where it may draw: clipped away whole
        const Box drawn = boxOf(drawnRect);
        const bool axisAligned = isAxisAligned(q);
        const TexelMap map = axisAligned ? texelMap(q) : TexelMap{};
        if (axisAligned && sameColours(q) && texelsAlongEdges(q)) {
            drawnPieces(q, map, drawn, pieces);
            for (const Box& c : covers) {  // largest first: they spare the most
                if (intersection(drawn, c).area() < kLeastCut) continue;
                next.clear();
                for (const Box& p : pieces) subtract(p, c, next);
                if (next.size() > kMaxPieces) break;  // too fine: the covers left over stay drawn
                pieces.swap(next);
            }
            if (pieces.empty()) continue;  // hidden whole
            if (pieces.size() == 1 && pieces[0].x0 == drawn.x0 && pieces[0].x1 == drawn.x1 &&
                pieces[0].y0 == drawn.y0 && pieces[0].y1 == drawn.y1) {
                keep(i, q);
            } else {
                for (const Box& p : pieces)
                    if (!p.empty()) keep(i, cutTo(q, p));
            }
        } else {
            // A slanted quad must lie inside one cover, off its edges; an axis-aligned one inside
            // what the covers hide together.
            if (std::any_of(covers.begin(), covers.end(),
                            [&](const Box& c) { return insideBox(drawnRect, axisAligned, c); }))
                continue;
            if (axisAligned && covers.size() > 1) {
                std::vector<Rect> rects;
                rects.reserve(covers.size());
                for (const Box& c : covers) rects.emplace_back(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0);
                if (insideUnion(drawnRect, rects)) continue;
            }
            keep(i, q);
        }
        if (!axisAligned) continue;
        coverBoxes(q, map, drawn, newCovers);
        for (const Box& c : newCovers) addCover(covers, c);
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

double pixelShare(const DrawList& drawn, const DrawableAreas& areas) {
    const double screen = static_cast<double>(area(areas.frame));
    if (screen <= 0.0) return 0.0;
    double sum = 0.0;
    for (const Quad& q : drawn) sum += static_cast<double>(area(drawnArea(q, areas)));
    return sum / screen;
}

bool drawsAllOf(const Quad& quad, const Rect& r, const DrawableAreas& areas) {
    const Rect drawnRect = drawnArea(quad, areas);
    if (area(drawnRect) <= 0.0f || !isAxisAligned(quad)) return false;
    std::vector<Box> pieces;
    if (sameColours(quad) && texelsAlongEdges(quad))
        drawnPieces(quad, texelMap(quad), boxOf(drawnRect), pieces);
    else
        pieces.push_back(boxOf(drawnRect));
    std::vector<Rect> rects;
    for (const Box& b : pieces)
        if (!b.empty()) rects.emplace_back(b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0);
    return insideUnion(r, rects);
}

}  // namespace engine
