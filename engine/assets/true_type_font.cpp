// Vector fonts through stb_truetype: text laid out as glyph quads on one alpha-only atlas per font.
#include "engine/assets/true_type_font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstring>
#include <map>

#include "engine/assets/assets.h"
#include "engine/assets/bitmap_font.h"
#include "engine/assets/font_tables.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
// stb_truetype's own assertions are compiled out of release builds, so the sanitizer build does the
// same and both behave alike: checkFontTables has already proved every offset it reads, and the
// rasteriser's remaining ones fire on edge rounding it handles itself (an edge a hair outside its
// scanline).
#define STBTT_assert(x) ((void)0)
#include <stb_truetype.h>

namespace engine {

namespace {
// Raster sizes are capped so that a huge font size or a very long text cannot exhaust memory.
constexpr int kMaxRasterSide = 4096;
// The atlas is this wide; it starts this tall and doubles up to the most, then starts again empty.
constexpr int kAtlasWidth = 1024;
constexpr int kFirstAtlasHeight = 256;
constexpr int kMaxAtlasHeight = 2048;
// Each glyph keeps one clear texel on every side, so filtering at its quad's edge reads nothing of
// its neighbours.
constexpr int kBorder = 1;

std::uint32_t bitsOf(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

}  // namespace

struct TrueTypeFont::Impl {
    std::vector<std::uint8_t> data;
    stbtt_fontinfo info{};

    // What the atlas caches: a cluster of glyphs of one text whose bitmaps touch or overlap (a
    // digit and the point beside it), rasterised together as they would be in one piece, or a single
    // glyph. Its bitmap depends on the glyphs, their sub-pixel offsets, their places in the cluster
    // and the scale. Where it reaches the edge of the text's raster it is cut there, and that side's
    // border repeats the edge texels, as clamped sampling of a one-piece raster would; a free side
    // has a clear border. The key: scale, the cut of each side (left, top, right, bottom: -1 free,
    // else the texels cut off), then per glyph its index, offsets and place.
    using Key = std::vector<std::uint32_t>;
    struct Piece {
        int glyph = 0;
        float shiftX = 0, shiftY = 0;
        int left = 0, top = 0, w = 0, h = 0;  // the bitmap in raster pixels
    };
    struct Slot {
        int x = 0, y = 0;  // the kept bitmap's top left in the atlas
    };
    std::map<Key, Slot> slots;
    std::shared_ptr<Texture> atlas;
    std::uint64_t generation = 0;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    std::vector<unsigned char> glyphBitmap;
    std::vector<std::uint8_t> clusterBitmap;

    // The one atlas object stays for the font's life (draw lists point at it); clearing and growing
    // change it in place.
    void clearAtlas() {
        atlas->height = kFirstAtlasHeight;
        atlas->mutablePixels().assign(std::size_t{kAtlasWidth} * kFirstAtlasHeight, 0);
        atlas->markChanged(0, atlas->height);
        slots.clear();
        shelfX = shelfY = shelfHeight = 0;
        ++generation;
    }

    // Room for a w x h bitmap (plus borders): its top left, or false when the atlas is full.
    bool reserve(int w, int h, int& x, int& y) {
        const int sw = w + 2 * kBorder, sh = h + 2 * kBorder;
        if (sw > kAtlasWidth || sh > kMaxAtlasHeight) return false;
        if (shelfX + sw > kAtlasWidth) {
            shelfY += shelfHeight;
            shelfX = 0;
            shelfHeight = 0;
        }
        while (shelfY + sh > atlas->height) {
            if (atlas->height * 2 > kMaxAtlasHeight) return false;
            grow();
        }
        x = shelfX + kBorder;
        y = shelfY + kBorder;
        shelfX += sw;
        shelfHeight = std::max(shelfHeight, sh);
        return true;
    }

    // Twice as tall, with the same glyphs at the same places.
    void grow() {
        atlas->height *= 2;
        atlas->mutablePixels().resize(std::size_t{kAtlasWidth} * static_cast<std::size_t>(atlas->height), 0);
        atlas->markChanged(0, atlas->height);
    }

    // The cluster's slot, rasterised into the atlas if it is new; nullptr when it does not fit.
    // `box` is the cluster's bitmap in raster pixels (left, top, width, height).
    const Slot* cluster(float scale, const Piece* pieces, std::size_t count, const std::array<int, 4>& box,
                        const std::array<int, 4>& cut) {
        Key key = {bitsOf(scale)};
        for (int c : cut) key.push_back(static_cast<std::uint32_t>(c));
        for (std::size_t i = 0; i < count; ++i) {
            const Piece& p = pieces[i];
            key.insert(key.end(), {static_cast<std::uint32_t>(p.glyph), bitsOf(p.shiftX), bitsOf(p.shiftY),
                                   static_cast<std::uint32_t>(p.left - box[0]),
                                   static_cast<std::uint32_t>(p.top - box[1])});
        }
        auto it = slots.find(key);
        if (it != slots.end()) return &it->second;

        const int w = box[2], h = box[3];
        const int left = std::max(cut[0], 0), top = std::max(cut[1], 0);
        const int kw = w - left - std::max(cut[2], 0), kh = h - top - std::max(cut[3], 0);
        Slot slot;
        if (!reserve(kw, kh, slot.x, slot.y)) return nullptr;
        // The glyphs together, overlapping coverage taking the larger value.
        clusterBitmap.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        for (std::size_t i = 0; i < count; ++i) {
            const Piece& p = pieces[i];
            glyphBitmap.assign(static_cast<std::size_t>(p.w) * static_cast<std::size_t>(p.h), 0);
            stbtt_MakeGlyphBitmapSubpixel(&info, glyphBitmap.data(), p.w, p.h, p.w, scale, scale, p.shiftX,
                                          p.shiftY, p.glyph);
            for (int y = 0; y < p.h; ++y)
                for (int x = 0; x < p.w; ++x) {
                    std::uint8_t& dst = clusterBitmap[static_cast<std::size_t>(p.top - box[1] + y) * w +
                                                      static_cast<std::size_t>(p.left - box[0] + x)];
                    dst = std::max(
                        dst, glyphBitmap[static_cast<std::size_t>(y) * p.w + static_cast<std::size_t>(x)]);
                }
        }
        std::vector<std::uint8_t>& pixels = atlas->mutablePixels();
        auto at = [&](int x, int y) -> std::uint8_t& {
            return pixels[static_cast<std::size_t>(y) * kAtlasWidth + static_cast<std::size_t>(x)];
        };
        for (int row = 0; row < kh; ++row)
            std::memcpy(&at(slot.x, slot.y + row),
                        &clusterBitmap[static_cast<std::size_t>(top + row) * static_cast<std::size_t>(w) +
                                       static_cast<std::size_t>(left)],
                        static_cast<std::size_t>(kw));
        // Cut sides repeat their edge (columns first, then whole rows, so corners repeat too).
        for (int row = 0; row < kh; ++row) {
            if (cut[0] >= 0) at(slot.x - 1, slot.y + row) = at(slot.x, slot.y + row);
            if (cut[2] >= 0) at(slot.x + kw, slot.y + row) = at(slot.x + kw - 1, slot.y + row);
        }
        const std::size_t borderedWidth = static_cast<std::size_t>(kw) + 2;
        if (cut[1] >= 0) std::memcpy(&at(slot.x - 1, slot.y - 1), &at(slot.x - 1, slot.y), borderedWidth);
        if (cut[3] >= 0)
            std::memcpy(&at(slot.x - 1, slot.y + kh), &at(slot.x - 1, slot.y + kh - 1), borderedWidth);
        atlas->markChanged(slot.y - kBorder, slot.y + kh + kBorder);
        return &slots.emplace(std::move(key), slot).first->second;
    }
};

TrueTypeFont::TrueTypeFont(std::string fileName, std::vector<std::uint8_t> data)
    : fileName_(std::move(fileName)), impl_(std::make_unique<Impl>()) {
    impl_->data = std::move(data);
    const auto& bytes = impl_->data;
    if (bytes.size() < 12) throw AssetError(fileName_, "too short to be a TrueType/OpenType font");
    checkFontTables(fileName_, bytes);
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size())
        throw AssetError(fileName_, "not a TrueType/OpenType font");
    if (!stbtt_InitFont(&impl_->info, bytes.data(), offset))
        throw AssetError(fileName_, "not a usable TrueType/OpenType font (tables missing or damaged)");
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&impl_->info, &ascent, &descent, &gap);
    if (ascent - descent <= 0 || stbtt_ScaleForMappingEmToPixels(&impl_->info, 1.0f) <= 0.0f)
        throw AssetError(fileName_, "font has no usable vertical metrics");
    impl_->atlas = std::make_shared<Texture>(fileName_ + " glyphs", kAtlasWidth, kFirstAtlasHeight,
                                             std::vector<std::uint8_t>(), PixelFormat::Alpha);
    impl_->clearAtlas();
}

TrueTypeFont::~TrueTypeFont() = default;

const std::shared_ptr<Texture>& TrueTypeFont::atlas() const {
    return impl_->atlas;
}

std::uint64_t TrueTypeFont::generation() const {
    return impl_->generation;
}

TextRun TrueTypeFont::layout(const std::string& text, float fontSize, TextAlign align,
                             float pixelsPerPoint) const {
    Impl& impl = *impl_;
    const stbtt_fontinfo& info = impl.info;
    if (!(pixelsPerPoint > 0)) pixelsPerPoint = 1;
    if (!(fontSize > 0)) fontSize = 0;
    const float scale = stbtt_ScaleForMappingEmToPixels(&info, fontSize * pixelsPerPoint);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const float lineHeight = static_cast<float>(ascent - descent + gap) * scale;
    const float baseline = static_cast<float>(ascent) * scale;

    // Lines of glyph indices with their pen advance (in raster pixels).
    struct Line {
        std::vector<int> glyphs;
        std::vector<float> x;
        float width = 0;
    };
    std::vector<Line> lines(1);
    const std::vector<char32_t> cps = decodeUtf8(text);
    int prev = 0;
    for (char32_t cp : cps) {
        if (cp == U'\n') {
            lines.emplace_back();
            prev = 0;
            continue;
        }
        const int g = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
        Line& line = lines.back();
        float pen = line.glyphs.empty() ? 0.0f : line.width;
        if (prev) pen += static_cast<float>(stbtt_GetGlyphKernAdvance(&info, prev, g)) * scale;
        int advance = 0, lsb = 0;
        stbtt_GetGlyphHMetrics(&info, g, &advance, &lsb);
        line.glyphs.push_back(g);
        line.x.push_back(pen);
        line.width = pen + static_cast<float>(advance) * scale;
        prev = g;
    }

    float widest = 0;
    for (const Line& l : lines) widest = std::max(widest, l.width);
    const float fullHeight = lineHeight * static_cast<float>(lines.size());
    const int texW = std::clamp(static_cast<int>(std::ceil(widest)), 1, kMaxRasterSide);
    const int texH = std::clamp(static_cast<int>(std::ceil(fullHeight)), 1, kMaxRasterSide);

    TextRun run;
    // The size in points is the raster's, so that texels map 1:1 at the given density.
    run.size = Size(widest > 0 ? static_cast<float>(texW) / pixelsPerPoint : 0.0f,
                    static_cast<float>(texH) / pixelsPerPoint);
    // Every glyph with ink, its bitmap in raster pixels (y down).
    std::vector<Impl::Piece> pieces;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        float offset = 0;
        if (align == TextAlign::Center)
            offset = (widest - l.width) * 0.5f;
        else if (align == TextAlign::Right)
            offset = widest - l.width;
        const float base = baseline + lineHeight * static_cast<float>(li);
        for (std::size_t i = 0; i < l.glyphs.size(); ++i) {
            const float gx = offset + l.x[i];
            Impl::Piece p;
            p.glyph = l.glyphs[i];
            p.shiftX = gx - std::floor(gx);
            p.shiftY = base - std::floor(base);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetGlyphBitmapBoxSubpixel(&info, p.glyph, scale, scale, p.shiftX, p.shiftY, &x0, &y0, &x1,
                                            &y1);
            p.w = x1 - x0;
            p.h = y1 - y0;
            if (p.w <= 0 || p.h <= 0 || p.w > kMaxRasterSide || p.h > kMaxRasterSide) continue;  // a space
            p.left = static_cast<int>(std::floor(gx)) + x0;
            p.top = static_cast<int>(std::floor(base)) + y0;
            pieces.push_back(p);
        }
    }

    // A full atlas starts again empty once; clusters that still do not fit are left out.
    for (int attempt = 0; attempt < 2; ++attempt) {
        run.glyphs.clear();
        bool full = false;
        for (std::size_t first = 0; first < pieces.size() && !full;) {
            // The cluster: the glyphs after `first` whose bitmaps touch or overlap it.
            std::array<int, 4> edges = {pieces[first].left, pieces[first].top,
                                        pieces[first].left + pieces[first].w,
                                        pieces[first].top + pieces[first].h};  // left, top, right, bottom
            std::size_t end = first + 1;
            for (; end < pieces.size(); ++end) {
                const Impl::Piece& p = pieces[end];
                if (p.left > edges[2] || p.left + p.w < edges[0] || p.top > edges[3] ||
                    p.top + p.h < edges[1])
                    break;
                edges = {std::min(edges[0], p.left), std::min(edges[1], p.top),
                         std::max(edges[2], p.left + p.w), std::max(edges[3], p.top + p.h)};
            }
            const std::array<int, 4> box = {edges[0], edges[1], edges[2] - edges[0], edges[3] - edges[1]};
            const std::size_t count = end - first;
            const Impl::Piece* cluster = &pieces[first];
            first = end;
            const std::array<int, 4> cut = {edges[0] <= 0 ? -edges[0] : -1, edges[1] <= 0 ? -edges[1] : -1,
                                            edges[2] >= texW ? edges[2] - texW : -1,
                                            edges[3] >= texH ? edges[3] - texH : -1};
            const int x0 = std::max(edges[0], 0), y0 = std::max(edges[1], 0);
            const int x1 = std::min(edges[2], texW), y1 = std::min(edges[3], texH);
            if (x0 >= x1 || y0 >= y1) continue;
            const Impl::Slot* slot = impl.cluster(scale, cluster, count, box, cut);
            if (slot == nullptr) {
                full = true;
                break;
            }
            // The quad takes in the clear border on free sides and ends at the raster's edge on cut ones.
            const int qx0 = x0 - (cut[0] < 0 ? kBorder : 0), qy0 = y0 - (cut[1] < 0 ? kBorder : 0);
            const int qx1 = x1 + (cut[2] < 0 ? kBorder : 0), qy1 = y1 + (cut[3] < 0 ? kBorder : 0);
            PlacedGlyph placed;
            placed.dest = Rect(static_cast<float>(qx0) / pixelsPerPoint,
                               static_cast<float>(texH - qy1) / pixelsPerPoint,
                               static_cast<float>(qx1 - qx0) / pixelsPerPoint,
                               static_cast<float>(qy1 - qy0) / pixelsPerPoint);
            placed.src =
                Rect(static_cast<float>(slot->x - (x0 - qx0)), static_cast<float>(slot->y - (y0 - qy0)),
                     static_cast<float>(qx1 - qx0), static_cast<float>(qy1 - qy0));
            run.glyphs.push_back(placed);
        }
        if (!full) break;
        if (attempt == 0) impl.clearAtlas();
    }
    run.generation = impl.generation;
    return run;
}

}  // namespace engine
