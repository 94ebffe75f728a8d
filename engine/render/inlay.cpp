#include "engine/render/inlay.h"

#include <algorithm>

namespace engine {

namespace {

struct GroupSeen {
    std::uint32_t group = 0;
    std::size_t boards = 0, riders = 0;
    std::size_t board = 0;  // index of its (last) board
};

Rect unite(const Rect& a, const Rect& b) {
    if (a.size.width <= 0 || a.size.height <= 0) return b;
    const float x0 = std::min(a.getMinX(), b.getMinX()), y0 = std::min(a.getMinY(), b.getMinY());
    const float x1 = std::max(a.getMaxX(), b.getMaxX()), y1 = std::max(a.getMaxY(), b.getMaxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

bool overlaps(const Rect& a, const Rect& b) {
    return std::min(a.getMaxX(), b.getMaxX()) > std::max(a.getMinX(), b.getMinX()) &&
           std::min(a.getMaxY(), b.getMaxY()) > std::max(a.getMinY(), b.getMinY());
}

// Where `riders` draw, as boxes: those of riders that overlap one another united until none
// overlap (a word or a line of text each).
void clusters(const DrawList& riders, const DrawableAreas& areas, std::vector<Box>& out) {
    out.clear();
    for (const Quad& r : riders) {
        Box b = boxOf(drawnArea(r, areas));
        for (bool merged = true; merged;) {
            merged = false;
            for (std::size_t i = 0; i < out.size(); ++i) {
                if (intersection(out[i], b).empty()) continue;
                b = {std::min(b.x0, out[i].x0), std::min(b.y0, out[i].y0), std::max(b.x1, out[i].x1),
                     std::max(b.y1, out[i].y1)};
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
                merged = true;
                break;
            }
        }
        out.push_back(b);
    }
}

// The board of a group drawn from its picture, into `out`: where its riders draw, drawn with the
// picture (inlay marks kept); elsewhere as any quad (marks cleared), which spares the dearer shader
// the pixels no rider reaches. The pieces share their edges, so each pixel is drawn once.
void appendBoard(const Quad& board, const std::vector<Box>& riderAreas, const DrawableAreas& areas,
                 DrawList& out) {
    // More pieces than this, and the board is drawn whole with the picture.
    constexpr std::size_t kMostPieces = 128;
    const Box whole = boxOf(drawnArea(board, areas));
    std::vector<Box> rest{whole}, next;
    for (const Box& r : riderAreas) {
        next.clear();
        for (const Box& p : rest) subtract(p, r, next);
        rest.swap(next);
    }
    if (!texelsAlongEdges(board) || rest.size() + riderAreas.size() > kMostPieces) {
        out.push_back(board);
        return;
    }
    for (const Box& r : riderAreas) {
        const Box inside = intersection(r, whole);
        if (!inside.empty()) out.push_back(cutTo(board, inside));
    }
    for (const Box& p : rest) {
        if (p.empty()) continue;
        out.push_back(cutTo(board, p));
        out.back().inlay = 0;
        out.back().inlayBoard = false;
    }
}

// The picture of the `count` riders after `quads[board]`, when the group may be drawn from one;
// `last` is then the index of its last rider. Quads of other nodes may come between the board and
// its riders (a menu at the texts' depth) when they do not reach where the riders draw: drawn
// after the riders instead of before them, they give the same pixels.
bool pictureOf(const DrawList& quads, std::size_t board, std::size_t count, const DrawableAreas& areas,
               InlayPicture& out, std::size_t& last) {
    const Quad& b = quads[board];
    if (b.texture == nullptr || !isAxisAligned(b) || !sameColours(b) || count == 0) return false;
    const std::uint8_t a = b.v[0].a;
    out.riders.clear();
    out.bounds = Rect(0, 0, 0, 0);
    std::vector<Rect> between;
    std::size_t seen = 0;
    std::size_t i = board + 1;
    for (; i < quads.size() && seen < count; ++i) {
        const Quad& r = quads[i];
        if (r.inlay != b.inlay) {
            const Rect drawn = drawnArea(r, areas);
            if (drawn.size.width > 0 && drawn.size.height > 0) between.push_back(drawn);
            continue;
        }
        ++seen;
        if (r.inlayBoard || r.bleeds) return false;
        for (const Vertex& v : r.v)
            if (v.a != a) return false;
        const Rect drawn = drawnArea(r, areas);
        if (drawn.size.width <= 0 || drawn.size.height <= 0) continue;  // clipped away
        out.bounds = unite(out.bounds, drawn);
        Quad full = r;
        for (Vertex& v : full.v) v.a = 255;
        full.inlay = 0;
        full.inlayBoard = false;
        out.riders.push_back(full);
    }
    if (seen < count || out.riders.empty() || !drawsAllOf(b, out.bounds, areas)) return false;
    clusters(out.riders, areas, out.areas);
    for (const Rect& other : between)
        if (overlaps(other, out.bounds)) return false;
    last = i - 1;
    out.group = b.inlay;
    out.board = board;
    out.drawnFromIt = a < 255;
    return true;
}

}  // namespace

void planInlays(const DrawList& quads, const DrawableAreas& areas, DrawList& out,
                std::vector<InlayPicture>& pictures) {
    out.clear();
    pictures.clear();
    std::vector<GroupSeen> groups;
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const Quad& q = quads[i];
        if (q.inlay == 0) continue;
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const GroupSeen& g) { return g.group == q.inlay; });
        if (it == groups.end()) it = groups.insert(groups.end(), GroupSeen{q.inlay});
        if (q.inlayBoard) {
            ++it->boards;
            it->board = i;
        } else {
            ++it->riders;
        }
    }
    if (groups.empty()) {
        out = quads;
        return;
    }
    std::sort(groups.begin(), groups.end(),
              [](const GroupSeen& x, const GroupSeen& y) { return x.board < y.board; });
    std::vector<bool> leftOut(quads.size(), false);  // riders drawn from their board's picture
    std::vector<const InlayPicture*> boardFromPicture(quads.size(), nullptr);
    InlayPicture picture;
    for (const GroupSeen& g : groups) {
        std::size_t last = 0;
        if (g.boards != 1 || !pictureOf(quads, g.board, g.riders, areas, picture, last)) continue;
        if (picture.drawnFromIt)
            for (std::size_t i = g.board + 1; i <= last; ++i)
                if (quads[i].inlay == g.group) leftOut[i] = true;
        pictures.push_back(picture);
    }
    for (const InlayPicture& p : pictures)
        if (p.drawnFromIt) boardFromPicture[p.board] = &p;
    out.reserve(quads.size());
    for (std::size_t i = 0; i < quads.size(); ++i) {
        if (leftOut[i]) continue;
        if (boardFromPicture[i] != nullptr) {
            appendBoard(quads[i], boardFromPicture[i]->areas, areas, out);
            continue;
        }
        out.push_back(quads[i]);
        out.back().inlay = 0;
        out.back().inlayBoard = false;
    }
}

}  // namespace engine
