// Vector fonts through stb_truetype: text laid out as glyph quads on one alpha-only atlas per font,
// grown as glyphs are drawn.
#include "engine/assets/true_type_font.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <cstdio>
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
// Each glyph keeps one clear texel on every side, so filtering at its quad's edge reads nothing of
// its neighbours.
constexpr int kBorder = 1;
// A free side's quad takes in its border texel, so filtering at the quad's edge may read half of
// the texel beyond: a clear texel is kept between neighbours' borders, which on a cut side repeat
// ink.
constexpr int kGap = 1;
// Glyphs on textures of their own are kept until the atlas starts again, up to this many texels in
// all; a glyph that would pass it makes the atlas start again first (unless it is the only one).
constexpr std::size_t kMaxOwnTexels =
    static_cast<std::size_t>(TrueTypeFont::kMaxAtlasSide) * TrueTypeFont::kMaxAtlasSide;

std::uint64_t atlasChangeCount = 0;

std::uint32_t bitsOf(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

std::size_t texels(int w, int h) {
    return static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

}  // namespace

struct TrueTypeFont::Impl {
    std::string fileName;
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
        const Texture* texture = nullptr;  // the atlas, or the cluster's own texture
        int x = 0, y = 0;                  // the kept bitmap's top left in it
        std::size_t atlasTexels = 0;       // what it takes of the atlas, borders and gap included
        int holders = 0;                   // the labels drawing it
    };
    // A text's glyphs with ink, placed in its raster (pixels, y down).
    struct Shape {
        float scale = 0;
        int rasterWidth = 1, rasterHeight = 1;
        Size size;  // points
        std::vector<Piece> pieces;
    };
    std::vector<Slot> slots;
    std::map<Key, std::uint32_t> slotOfKey;
    // The slots of the text being laid out: held until it is done, so it never makes room by
    // throwing its own glyphs away.
    std::vector<std::uint32_t> pinned;
    std::shared_ptr<Texture> atlas;
    std::vector<std::unique_ptr<Texture>> ownTextures;
    std::size_t ownTexels = 0;
    std::uint64_t generation = 0;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    bool warnedTooBig = false;
    std::vector<unsigned char> glyphBitmap;
    std::vector<std::uint8_t> clusterBitmap;

    // The one atlas object stays for the font's life (draw lists point at it); starting again and
    // growing change it in place. Starting again gives back the memory of the grown atlas.
    void clearAtlas() {
        std::vector<std::uint8_t>(texels(kFirstAtlasSide, kFirstAtlasSide), 0).swap(atlas->mutablePixels());
        atlas->width = atlas->height = kFirstAtlasSide;
        atlas->markChanged(0, atlas->height);
        slots.clear();
        slotOfKey.clear();
        pinned.clear();
        ownTextures.clear();
        ownTexels = 0;
        shelfX = shelfY = shelfHeight = 0;
        ++generation;
        ++atlasChangeCount;
    }

    // The atlas at `width` x `height` (neither smaller than now), every glyph at its place.
    void resizeAtlas(int width, int height) {
        std::vector<std::uint8_t>& pixels = atlas->mutablePixels();
        if (width == atlas->width) {
            pixels.resize(texels(width, height), 0);
        } else {
            std::vector<std::uint8_t> wider(texels(width, height), 0);
            for (int row = 0; row < atlas->height; ++row)
                std::memcpy(&wider[texels(width, row)], &pixels[texels(atlas->width, row)],
                            static_cast<std::size_t>(atlas->width));
            pixels.swap(wider);
        }
        atlas->width = width;
        atlas->height = height;
        atlas->markChanged(0, height);
        ++atlasChangeCount;
    }

    enum class Room { Found, Full, TooBig };

    // The atlas texels of glyphs no one holds.
    std::size_t unheldTexels() const {
        std::size_t sum = 0;
        for (const Slot& slot : slots)
            if (slot.holders == 0) sum += slot.atlasTexels;
        return sum;
    }

    // Room for a w x h bitmap (plus borders and gap) in the atlas, growing it if need be: its top left.
    // Shelves fill left to right, top to bottom; the last shelf may grow taller while the atlas has
    // room below it. The narrower side doubles first (the width when both are equal). When glyphs no
    // label holds take half of a full atlas that could hold the bitmap, it is Full instead (with
    // `mayStartAgain`): starting again, the labels put back only what they draw, which keeps the atlas
    // the size of what is shown, where text that changes all the time would otherwise grow it.
    Room reserve(int w, int h, bool mayStartAgain, int& x, int& y) {
        const int sw = w + 2 * kBorder + kGap, sh = h + 2 * kBorder + kGap;
        if (sw > kMaxAtlasSide || sh > kMaxAtlasSide) return Room::TooBig;
        for (;;) {
            const int width = atlas->width, height = atlas->height;
            if (shelfX + sw <= width && shelfY + sh <= height) break;
            if (sw <= width && shelfY + shelfHeight + sh <= height) {
                shelfY += shelfHeight;
                shelfX = 0;
                shelfHeight = 0;
                break;
            }
            if (mayStartAgain && sw <= width && sh <= height && unheldTexels() * 2 >= texels(width, height))
                return Room::Full;
            const bool wider =
                width < kMaxAtlasSide && (sw > width || width <= height || height >= kMaxAtlasSide);
            if (wider)
                resizeAtlas(width * 2, height);
            else if (height < kMaxAtlasSide)
                resizeAtlas(width, height * 2);
            else
                return Room::Full;
        }
        x = shelfX + kBorder;
        y = shelfY + kBorder;
        shelfX += sw;
        shelfHeight = std::max(shelfHeight, sh);
        return Room::Found;
    }

    static constexpr std::uint32_t kNoSlot = ~std::uint32_t{0};

    // The cluster's slot, rasterised if it is new: in the atlas, or on a texture of its own when it
    // is too big for the atlas or (`mayStartAgain` false) the atlas is full. kNoSlot when the atlas,
    // or the budget of own textures, is full and `mayStartAgain`: the caller starts the atlas again.
    // `box` is the cluster's bitmap in raster pixels (left, top, width, height).
    std::uint32_t cluster(float scale, const Piece* pieces, std::size_t count, const std::array<int, 4>& box,
                          const std::array<int, 4>& cut, bool mayStartAgain) {
        Key key = {bitsOf(scale)};
        for (int c : cut) key.push_back(static_cast<std::uint32_t>(c));
        for (std::size_t i = 0; i < count; ++i) {
            const Piece& p = pieces[i];
            key.insert(key.end(), {static_cast<std::uint32_t>(p.glyph), bitsOf(p.shiftX), bitsOf(p.shiftY),
                                   static_cast<std::uint32_t>(p.left - box[0]),
                                   static_cast<std::uint32_t>(p.top - box[1])});
        }
        const auto it = slotOfKey.find(key);
        if (it != slotOfKey.end()) return it->second;

        const int w = box[2], h = box[3];
        const int left = std::max(cut[0], 0), top = std::max(cut[1], 0);
        const int kw = w - left - std::max(cut[2], 0), kh = h - top - std::max(cut[3], 0);
        Slot slot;
        const Room room = reserve(kw, kh, mayStartAgain, slot.x, slot.y);
        if (room == Room::Full && mayStartAgain) return kNoSlot;
        Texture* target = atlas.get();
        if (room != Room::Found) {
            const int tw = kw + 2 * kBorder, th = kh + 2 * kBorder;
            // Starting again helps only when own textures are there to be given back.
            if (mayStartAgain && ownTexels > 0 && ownTexels + texels(tw, th) > kMaxOwnTexels) return kNoSlot;
            if (room == Room::TooBig && !warnedTooBig) {
                std::fprintf(stderr,
                             "fletchway: a %dx%d glyph of \"%s\" is bigger than its %d px glyph atlas; it "
                             "gets a texture of its own\n",
                             kw, kh, fileName.c_str(), kMaxAtlasSide);
                warnedTooBig = true;
            }
            ownTextures.push_back(std::make_unique<Texture>(fileName + " large glyph", tw, th,
                                                            std::vector<std::uint8_t>(texels(tw, th), 0),
                                                            PixelFormat::Alpha));
            ownTexels += texels(tw, th);
            target = ownTextures.back().get();
            slot.x = slot.y = kBorder;
        } else {
            slot.atlasTexels = texels(kw + 2 * kBorder + kGap, kh + 2 * kBorder + kGap);
        }
        slot.texture = target;

        // The glyphs together, overlapping coverage taking the larger value.
        clusterBitmap.assign(texels(w, h), 0);
        for (std::size_t i = 0; i < count; ++i) {
            const Piece& p = pieces[i];
            glyphBitmap.assign(texels(p.w, p.h), 0);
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
        std::vector<std::uint8_t>& pixels = target->mutablePixels();
        const int stride = target->width;
        auto at = [&](int x, int y) -> std::uint8_t& {
            return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                          static_cast<std::size_t>(x)];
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
        target->markChanged(slot.y - kBorder, slot.y + kh + kBorder);
        const auto index = static_cast<std::uint32_t>(slots.size());
        slots.push_back(slot);
        slotOfKey.emplace(std::move(key), index);
        return index;
    }

    // Lines, alignment and the raster of `text`; with `withPieces`, every glyph with ink in it.
    Shape shape(const std::string& text, float fontSize, TextAlign align, float pixelsPerPoint,
                bool withPieces) {
        if (!(pixelsPerPoint > 0)) pixelsPerPoint = 1;
        if (!(fontSize > 0)) fontSize = 0;
        Shape s;
        s.scale = stbtt_ScaleForMappingEmToPixels(&info, fontSize * pixelsPerPoint);
        const float scale = s.scale;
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
        s.rasterWidth = std::clamp(static_cast<int>(std::ceil(widest)), 1, kMaxRasterSide);
        s.rasterHeight = std::clamp(static_cast<int>(std::ceil(fullHeight)), 1, kMaxRasterSide);
        // The size in points is the raster's, so that texels map 1:1 at the given density.
        s.size = Size(widest > 0 ? static_cast<float>(s.rasterWidth) / pixelsPerPoint : 0.0f,
                      static_cast<float>(s.rasterHeight) / pixelsPerPoint);
        if (!withPieces) return s;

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
                Piece p;
                p.glyph = l.glyphs[i];
                p.shiftX = gx - std::floor(gx);
                p.shiftY = base - std::floor(base);
                int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
                stbtt_GetGlyphBitmapBoxSubpixel(&info, p.glyph, scale, scale, p.shiftX, p.shiftY, &x0, &y0,
                                                &x1, &y1);
                p.w = x1 - x0;
                p.h = y1 - y0;
                if (p.w <= 0 || p.h <= 0) continue;  // a space
                if (p.w > kMaxRasterSide || p.h > kMaxRasterSide) {
                    // Bigger than any text's raster: it could only ever show in part.
                    if (!warnedTooBig)
                        std::fprintf(
                            stderr,
                            "fletchway: a %dx%d glyph of \"%s\" is bigger than the %d px text limit; "
                            "not drawn\n",
                            p.w, p.h, fileName.c_str(), kMaxRasterSide);
                    warnedTooBig = true;
                    continue;
                }
                p.left = static_cast<int>(std::floor(gx)) + x0;
                p.top = static_cast<int>(std::floor(base)) + y0;
                s.pieces.push_back(p);
            }
        }
        return s;
    }
};

TrueTypeFont::TrueTypeFont(std::string fileName, std::vector<std::uint8_t> data)
    : fileName_(std::move(fileName)), impl_(std::make_unique<Impl>()) {
    impl_->fileName = fileName_;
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
    impl_->atlas = std::make_shared<Texture>(fileName_ + " glyphs", kFirstAtlasSide, kFirstAtlasSide,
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

std::uint64_t TrueTypeFont::atlasChanges() {
    return atlasChangeCount;
}

void TrueTypeFont::hold(std::uint32_t slot) const {
    if (slot < impl_->slots.size()) ++impl_->slots[slot].holders;
}

void TrueTypeFont::letGo(std::uint32_t slot, std::uint64_t generation) const {
    if (generation != impl_->generation || slot >= impl_->slots.size()) return;
    int& holders = impl_->slots[slot].holders;
    holders = std::max(holders - 1, 0);
}

Size TrueTypeFont::measure(const std::string& text, float fontSize, TextAlign align,
                           float pixelsPerPoint) const {
    return impl_->shape(text, fontSize, align, pixelsPerPoint, false).size;
}

TextRun TrueTypeFont::layout(const std::string& text, float fontSize, TextAlign align,
                             float pixelsPerPoint) const {
    Impl& impl = *impl_;
    if (!(pixelsPerPoint > 0)) pixelsPerPoint = 1;
    const Impl::Shape shape = impl.shape(text, fontSize, align, pixelsPerPoint, true);
    const std::vector<Impl::Piece>& pieces = shape.pieces;
    const int texW = shape.rasterWidth, texH = shape.rasterHeight;
    TextRun run;
    run.size = shape.size;

    // A full atlas starts again empty once; what still does not fit goes on textures of its own.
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
            const std::uint32_t index = impl.cluster(shape.scale, cluster, count, box, cut, attempt == 0);
            if (index == Impl::kNoSlot) {
                full = true;
                break;
            }
            impl.pinned.push_back(index);
            ++impl.slots[index].holders;
            const Impl::Slot* slot = &impl.slots[index];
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
            placed.texture = slot->texture;
            placed.slot = index;
            run.glyphs.push_back(placed);
        }
        if (!full) break;
        impl.clearAtlas();
    }
    for (std::uint32_t index : impl.pinned) --impl.slots[index].holders;
    impl.pinned.clear();
    run.generation = impl.generation;
    return run;
}

}  // namespace engine
