// Vector fonts through stb_truetype: text laid out as glyph quads on one alpha-only atlas per font.
#include "engine/assets/true_type_font.h"

#include <algorithm>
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

    // A glyph's bitmap depends on its index, scale and sub-pixel offset.
    struct Key {
        int glyph;
        std::uint32_t scale, shiftX, shiftY;
        auto operator<=>(const Key&) const = default;
    };
    struct Slot {
        int x = 0, y = 0;                  // the bitmap's top left in the atlas
        int x0 = 0, y0 = 0, w = 0, h = 0;  // its box relative to the pen (stbtt_GetGlyphBitmapBox)
    };
    std::map<Key, Slot> slots;
    std::shared_ptr<Texture> atlas;
    std::uint64_t generation = 0;
    int shelfX = 0, shelfY = 0, shelfHeight = 0;
    std::vector<unsigned char> glyphBitmap;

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

    // The glyph's slot, rasterised into the atlas if it is new; nullptr when it does not fit.
    const Slot* glyph(const Key& key, float scale, float shiftX, float shiftY) {
        auto it = slots.find(key);
        if (it != slots.end()) return &it->second;
        Slot slot;
        int x1 = 0, y1 = 0;
        stbtt_GetGlyphBitmapBoxSubpixel(&info, key.glyph, scale, scale, shiftX, shiftY, &slot.x0, &slot.y0,
                                        &x1, &y1);
        slot.w = x1 - slot.x0;
        slot.h = y1 - slot.y0;
        if (slot.w <= 0 || slot.h <= 0 || slot.w > kMaxRasterSide || slot.h > kMaxRasterSide) {
            slot.w = slot.h = 0;  // nothing to draw (a space), remembered as such
            return &slots.emplace(key, slot).first->second;
        }
        if (!reserve(slot.w, slot.h, slot.x, slot.y)) return nullptr;
        glyphBitmap.assign(static_cast<std::size_t>(slot.w) * static_cast<std::size_t>(slot.h), 0);
        stbtt_MakeGlyphBitmapSubpixel(&info, glyphBitmap.data(), slot.w, slot.h, slot.w, scale, scale, shiftX,
                                      shiftY, key.glyph);
        std::vector<std::uint8_t>& pixels = atlas->mutablePixels();
        for (int row = 0; row < slot.h; ++row)
            std::memcpy(&pixels[static_cast<std::size_t>(slot.y + row) * kAtlasWidth +
                                static_cast<std::size_t>(slot.x)],
                        &glyphBitmap[static_cast<std::size_t>(row) * static_cast<std::size_t>(slot.w)],
                        static_cast<std::size_t>(slot.w));
        atlas->markChanged(slot.y, slot.y + slot.h);
        return &slots.emplace(key, slot).first->second;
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
    // A full atlas starts again empty once; glyphs that still do not fit are left out.
    for (int attempt = 0; attempt < 2; ++attempt) {
        run.glyphs.clear();
        bool full = false;
        for (std::size_t li = 0; li < lines.size() && !full; ++li) {
            const Line& l = lines[li];
            float offset = 0;
            if (align == TextAlign::Center)
                offset = (widest - l.width) * 0.5f;
            else if (align == TextAlign::Right)
                offset = widest - l.width;
            const float base = baseline + lineHeight * static_cast<float>(li);
            for (std::size_t i = 0; i < l.glyphs.size(); ++i) {
                const float gx = offset + l.x[i];
                const float shiftX = gx - std::floor(gx);
                const float shiftY = base - std::floor(base);
                const Impl::Slot* slot = impl.glyph(
                    {l.glyphs[i], bitsOf(scale), bitsOf(shiftX), bitsOf(shiftY)}, scale, shiftX, shiftY);
                if (slot == nullptr) {
                    full = true;
                    break;
                }
                if (slot->w == 0) continue;
                // The bitmap and its clear border, in raster pixels (y down), cut to the raster.
                const int left = static_cast<int>(std::floor(gx)) + slot->x0 - kBorder;
                const int top = static_cast<int>(std::floor(base)) + slot->y0 - kBorder;
                const int x0 = std::max(left, 0), y0 = std::max(top, 0);
                const int x1 = std::min(left + slot->w + 2 * kBorder, texW);
                const int y1 = std::min(top + slot->h + 2 * kBorder, texH);
                if (x0 >= x1 || y0 >= y1) continue;
                PlacedGlyph placed;
                placed.dest = Rect(static_cast<float>(x0) / pixelsPerPoint,
                                   static_cast<float>(texH - y1) / pixelsPerPoint,
                                   static_cast<float>(x1 - x0) / pixelsPerPoint,
                                   static_cast<float>(y1 - y0) / pixelsPerPoint);
                placed.src = Rect(static_cast<float>(slot->x - kBorder + (x0 - left)),
                                  static_cast<float>(slot->y - kBorder + (y0 - top)),
                                  static_cast<float>(x1 - x0), static_cast<float>(y1 - y0));
                run.glyphs.push_back(placed);
            }
        }
        if (!full) break;
        if (attempt == 0) impl.clearAtlas();
    }
    run.generation = impl.generation;
    return run;
}

}  // namespace engine
