// The measures of image_areas: in a rectangle of an image's alpha, the largest rectangles of fully
// opaque texels, and a few rectangles that hold every texel that is not fully transparent.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace areas {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    long area() const { return static_cast<long>(w) * h; }
    bool operator==(const Box&) const = default;
};

struct AlphaImage {
    int width = 0, height = 0;
    const std::vector<unsigned char>& alpha;  // one byte a texel, rows from the top
    unsigned char at(int x, int y) const {
        return alpha[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)];
    }
};

struct Measured {
    std::vector<Box> opaque;
    std::vector<Box> drawn;  // empty when nothing in the region draws
};

// Opaque rectangles thinner than this, or smaller, hide too little to be worth a cover.
constexpr int kMinOpaqueSide = 12;
constexpr long kMinOpaqueArea = 20 * 20;
constexpr int kMaxOpaque = 2;
// A region's drawn texels are held in at most this many rectangles; a rectangle is cut in two
// only when that spares at least kMinSpared of the region's area.
constexpr int kMaxDrawn = 4;
constexpr double kMinSpared = 0.02;

inline bool whollyOpaque(const AlphaImage& image) {
    return std::all_of(image.alpha.begin(), image.alpha.end(), [](unsigned char a) { return a == 255; });
}

// The largest rectangle inside `region` whose texels all pass `inside(x, y)` (the histogram method,
// one pass over the rows); w = 0 when there is none.
template <class Inside>
Box largestRectangle(const Box& region, Inside inside) {
    std::vector<int> heights(static_cast<std::size_t>(region.w) + 1, 0);
    std::vector<int> stack;
    Box best;
    for (int y = region.y; y < region.y + region.h; ++y) {
        for (int i = 0; i < region.w; ++i) {
            int& hgt = heights[static_cast<std::size_t>(i)];
            hgt = inside(region.x + i, y) ? hgt + 1 : 0;
        }
        stack.clear();
        for (int i = 0; i <= region.w; ++i) {
            const int hgt = i < region.w ? heights[static_cast<std::size_t>(i)] : 0;
            while (!stack.empty() && heights[static_cast<std::size_t>(stack.back())] >= hgt) {
                const int top = heights[static_cast<std::size_t>(stack.back())];
                stack.pop_back();
                const int left = stack.empty() ? 0 : stack.back() + 1;
                const Box b{region.x + left, y - top + 1, i - left, top};
                if (b.area() > best.area()) best = b;
            }
            stack.push_back(i);
        }
    }
    return best;
}

// The bounding box of the texels in `box` that are not fully transparent (w = 0 when none is).
inline Box drawnBounds(const AlphaImage& image, const Box& box) {
    int x0 = box.x + box.w, y0 = box.y + box.h, x1 = box.x - 1, y1 = box.y - 1;
    for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x)
            if (image.at(x, y) != 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x);
                y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
    return x1 < x0 ? Box{} : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The best cut of `box` (its drawn bounds) into two along a row or a column: the two parts' drawn
// bounds; `spared` is the area they leave out.
struct Cut {
    Box first, second;
    long spared = 0;
};

inline Cut bestCut(const AlphaImage& image, const Box& box) {
    // The drawn extent of every row and every column of `box` (lo > hi when none draws).
    const int W = box.w, H = box.h;
    std::vector<int> rowLo(static_cast<std::size_t>(H), W), rowHi(static_cast<std::size_t>(H), -1);
    std::vector<int> colLo(static_cast<std::size_t>(W), H), colHi(static_cast<std::size_t>(W), -1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (image.at(box.x + x, box.y + y) != 0) {
                const auto yi = static_cast<std::size_t>(y), xi = static_cast<std::size_t>(x);
                rowLo[yi] = std::min(rowLo[yi], x), rowHi[yi] = std::max(rowHi[yi], x);
                colLo[xi] = std::min(colLo[xi], y), colHi[xi] = std::max(colHi[xi], y);
            }
    // Bounds of lines [from, to) of one direction: their first and last drawing line and the union
    // of their extents across.
    struct Span {
        int first = -1, last = -1, lo = 1 << 30, hi = -1;
    };
    const auto spans = [](const std::vector<int>& lo, const std::vector<int>& hi, bool fromStart) {
        const int n = static_cast<int>(lo.size());
        std::vector<Span> out(static_cast<std::size_t>(n) + 1);
        Span s;
        for (int k = 0; k < n; ++k) {
            const int i = fromStart ? k : n - 1 - k;
            const auto ii = static_cast<std::size_t>(i);
            if (hi[ii] >= lo[ii]) {
                if (s.first < 0) s.first = i;
                s.last = i;
                s.lo = std::min(s.lo, lo[ii]), s.hi = std::max(s.hi, hi[ii]);
            }
            out[static_cast<std::size_t>(k) + 1] = s;
        }
        return out;  // out[k]: the first k lines (from the start or from the end)
    };
    Cut best;
    for (int horizontal = 0; horizontal < 2; ++horizontal) {
        const std::vector<int>& lo = horizontal ? rowLo : colLo;
        const std::vector<int>& hi = horizontal ? rowHi : colHi;
        const int n = horizontal ? H : W;
        const std::vector<Span> head = spans(lo, hi, true), tail = spans(lo, hi, false);
        const auto boxOf = [&](const Span& s) {
            if (s.hi < s.lo) return Box{};
            const int a0 = std::min(s.first, s.last), a1 = std::max(s.first, s.last);
            return horizontal ? Box{box.x + s.lo, box.y + a0, s.hi - s.lo + 1, a1 - a0 + 1}
                              : Box{box.x + a0, box.y + s.lo, a1 - a0 + 1, s.hi - s.lo + 1};
        };
        for (int at = 1; at < n; ++at) {
            const Box a = boxOf(head[static_cast<std::size_t>(at)]);
            const Box b = boxOf(tail[static_cast<std::size_t>(n - at)]);
            const long spared = box.area() - a.area() - b.area();
            if (spared > best.spared) best = {a, b, spared};
        }
    }
    return best;
}

inline Measured measure(const AlphaImage& image, const Box& region) {
    Measured m;
    // Opaque: the largest rectangle, then the largest of what is left.
    std::vector<Box> taken;
    for (int k = 0; k < kMaxOpaque; ++k) {
        const Box b = largestRectangle(region, [&](int x, int y) {
            if (image.at(x, y) != 255) return false;
            for (const Box& t : taken)
                if (x >= t.x && x < t.x + t.w && y >= t.y && y < t.y + t.h) return false;
            return true;
        });
        if (b.w < kMinOpaqueSide || b.h < kMinOpaqueSide || b.area() < kMinOpaqueArea) break;
        taken.push_back(b);
    }
    m.opaque = taken;
    // Drawn: the bounds, cut where a cut spares the most, while it spares enough.
    const Box bounds = drawnBounds(image, region);
    if (bounds.w == 0) return m;
    m.drawn.push_back(bounds);
    const long enough = static_cast<long>(kMinSpared * static_cast<double>(region.area()));
    while (static_cast<int>(m.drawn.size()) < kMaxDrawn) {
        Cut best;
        std::size_t which = 0;
        for (std::size_t i = 0; i < m.drawn.size(); ++i) {
            const Cut c = bestCut(image, m.drawn[i]);
            if (c.spared > best.spared) best = c, which = i;
        }
        if (best.spared < std::max(1L, enough)) break;
        m.drawn[which] = best.first;
        if (best.second.w > 0) m.drawn.push_back(best.second);
        if (best.first.w == 0) m.drawn.erase(m.drawn.begin() + static_cast<long>(which));
    }
    return m;
}

}  // namespace areas
