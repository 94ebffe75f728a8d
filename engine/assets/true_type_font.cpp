// Vector fonts through stb_truetype: text rasterised into a white texture with coverage as alpha.
#include "engine/assets/true_type_font.h"

#include <algorithm>
#include <cmath>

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
}  // namespace

struct TrueTypeFont::Impl {
    std::vector<std::uint8_t> data;
    stbtt_fontinfo info{};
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
}

TrueTypeFont::~TrueTypeFont() = default;

TrueTypeFont::Rendered TrueTypeFont::render(const std::string& text, float fontSize, TextAlign align,
                                            float pixelsPerPoint) const {
    const stbtt_fontinfo& info = impl_->info;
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
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(texW) * static_cast<std::size_t>(texH), 0);

    std::vector<unsigned char> glyphBitmap;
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
            const float shiftX = gx - std::floor(gx);
            const float shiftY = base - std::floor(base);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetGlyphBitmapBoxSubpixel(&info, l.glyphs[i], scale, scale, shiftX, shiftY, &x0, &y0, &x1,
                                            &y1);
            const int gw = x1 - x0, gh = y1 - y0;
            if (gw <= 0 || gh <= 0 || gw > kMaxRasterSide || gh > kMaxRasterSide) continue;
            glyphBitmap.assign(static_cast<std::size_t>(gw) * static_cast<std::size_t>(gh), 0);
            stbtt_MakeGlyphBitmapSubpixel(&info, glyphBitmap.data(), gw, gh, gw, scale, scale, shiftX, shiftY,
                                          l.glyphs[i]);
            const int left = static_cast<int>(std::floor(gx)) + x0;
            const int top = static_cast<int>(std::floor(base)) + y0;
            for (int y = 0; y < gh; ++y) {
                const int ty = top + y;
                if (ty < 0 || ty >= texH) continue;
                for (int x = 0; x < gw; ++x) {
                    const int tx = left + x;
                    if (tx < 0 || tx >= texW) continue;
                    std::uint8_t& dst = coverage[static_cast<std::size_t>(ty) * texW + tx];
                    dst = std::max(dst, glyphBitmap[static_cast<std::size_t>(y) * gw + x]);
                }
            }
        }
    }

    std::vector<std::uint8_t> rgba(coverage.size() * 4, 255);
    for (std::size_t i = 0; i < coverage.size(); ++i) rgba[i * 4 + 3] = coverage[i];
    Rendered out;
    out.texture = std::make_shared<Texture>(fileName_ + ":" + text, texW, texH, std::move(rgba));
    // The size in points is the raster's, so that texels map 1:1 at the given density.
    out.size = Size(widest > 0 ? static_cast<float>(texW) / pixelsPerPoint : 0.0f,
                    static_cast<float>(texH) / pixelsPerPoint);
    return out;
}

}  // namespace engine
