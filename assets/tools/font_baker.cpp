// Font baker: turns a TTF/OTF into a BMFont text-format bitmap font.
//
//   font_baker FONT SIZE OUT.fnt PAGE.png FACE OUTLINE SHADOW [SPACING [DROP]]
//
// SIZE is the glyph size in pixels (the font's ascent-to-descent height).
// Every printable ASCII character (32..126) is rasterised with stb_truetype,
// then given a navy outline of OUTLINE pixels and, when SHADOW > 0, a soft
// drop shadow SHADOW pixels below it; the fill is white, so a label tinted
// white shows the colours baked here. Glyphs are packed row by row into one
// page whose height grows until everything fits, so no glyph is ever dropped.
// Kerning pairs the font defines between printable characters are written too.
// The page is written two-tone: every colour lies between the navy and the white,
// so it is stored as a grey+alpha PNG of the tone (0 navy .. 255 white) and a
// "toNe" chunk naming the two colours (6 bytes: navy RGB, white RGB), which the
// engine reads back to the same pixels in half the bytes of RGBA.
// SPACING (default: OUTLINE) is the space in pixels added to every advance so
// neighbouring outlines do not merge; a narrower face for wrapped texts takes
// less. DROP (default 0) lowers every glyph that many pixels inside its line,
// so a title hung close to the top edge keeps its outline inside the window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace {

constexpr int kFirst = 32;
constexpr int kLast = 126;
constexpr float kNavy[3] = {0x1D / 255.f, 0x35 / 255.f, 0x57 / 255.f};
constexpr float kShadowAlpha = 0.45f;

struct Glyph {
    int code = 0;
    int w = 0, h = 0;              // size of the finished cell (glyph + outline + shadow)
    int xoffset = 0, yoffset = 0;  // cell's top-left relative to pen / line top
    int xadvance = 0;
    int x = 0, y = 0;         // place in the page
    std::vector<float> rgba;  // straight alpha, 0..1
};

int fail(const std::string& message) {
    std::fprintf(stderr, "font_baker: %s\n", message.c_str());
    return 1;
}

// Grey-scale dilation with a round brush of radius r and a soft rim.
std::vector<float> dilate(const std::vector<float>& a, int w, int h, float r) {
    std::vector<float> out(a.size(), 0.f);
    const int ri = static_cast<int>(std::ceil(r));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            float best = 0.f;
            for (int dy = -ri; dy <= ri && best < 1.f; ++dy) {
                const int sy = y + dy;
                if (sy < 0 || sy >= h) continue;
                for (int dx = -ri; dx <= ri; ++dx) {
                    const int sx = x + dx;
                    if (sx < 0 || sx >= w) continue;
                    const float weight = std::clamp(r + 0.5f - std::sqrt(float(dx * dx + dy * dy)), 0.f, 1.f);
                    best = std::max(best, a[sy * w + sx] * weight);
                }
            }
            out[y * w + x] = best;
        }
    }
    return out;
}

std::vector<float> boxBlur(const std::vector<float>& a, int w, int h, int r) {
    if (r <= 0) return a;
    std::vector<float> tmp(a.size()), out(a.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int d = -r; d <= r; ++d)
                sum += a[y * w + std::clamp(x + d, 0, w - 1)] * (x + d >= 0 && x + d < w);
            tmp[y * w + x] = sum / float(2 * r + 1);
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float sum = 0;
            for (int d = -r; d <= r; ++d)
                sum += tmp[std::clamp(y + d, 0, h - 1) * w + x] * (y + d >= 0 && y + d < h);
            out[y * w + x] = sum / float(2 * r + 1);
        }
    return out;
}

// Straight-alpha "over": colour (c, a) drawn on top of (dc, da).
void over(float* dst, const float* c, float a) {
    const float outA = a + dst[3] * (1.f - a);
    if (outA <= 0.f) return;
    for (int i = 0; i < 3; ++i) dst[i] = (c[i] * a + dst[i] * dst[3] * (1.f - a)) / outA;
    dst[3] = outA;
}

// Writes straight-alpha RGBA `rgba` as a two-tone PNG (see the top of this file). Each tone is the
// pixel's colour projected on the navy-to-white line, rounded, exactly as the engine finds the tone
// of an RGBA page, so the page draws as it did when it was stored as RGBA. Fails when a colour
// lies off that line by more than one step of premultiplied colour.
bool writeTwoTonePage(const std::string& path, const std::vector<unsigned char>& rgba, int w, int h) {
    int low[3], delta[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = static_cast<int>(std::lround(kNavy[c] * 255.f));
        delta[c] = 255 - low[c];
    }
    const int length2 = delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2];
    const size_t count = static_cast<size_t>(w) * h;
    std::vector<unsigned char> toned(count * 2, 0);
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = &rgba[i * 4];
        const int a = p[3];
        if (a == 0) continue;
        const int along =
            (p[0] - low[0]) * delta[0] + (p[1] - low[1]) * delta[1] + (p[2] - low[2]) * delta[2];
        const int tone = std::clamp((along * 255 + length2 / 2) / length2, 0, 255);
        for (int c = 0; c < 3; ++c)
            if (std::abs((p[c] * 255 - (low[c] * 255 + delta[c] * tone)) * a) > 255 * 255) {
                fail(path + ": a colour of the page is not between the navy and the white");
                return false;
            }
        toned[i * 2] = static_cast<unsigned char>(tone);
        toned[i * 2 + 1] = static_cast<unsigned char>(a);
    }
    int size = 0;
    unsigned char* png = stbi_write_png_to_mem(toned.data(), w * 2, w, h, 2, &size);
    if (png == nullptr) {
        fail(path + ": cannot encode the page");
        return false;
    }
    // The colours' chunk goes right after IHDR (8 bytes of signature, then 25 of IHDR).
    constexpr size_t kAfterHeader = 33;
    unsigned char chunk[4 + 4 + 6 + 4] = {0, 0, 0, 6, 't', 'o', 'N', 'e'};
    for (int c = 0; c < 3; ++c) {
        chunk[8 + c] = static_cast<unsigned char>(low[c]);
        chunk[11 + c] = static_cast<unsigned char>(low[c] + delta[c]);
    }
    const unsigned int crc = stbiw__crc32(chunk + 4, 4 + 6);
    for (int k = 0; k < 4; ++k) chunk[14 + k] = static_cast<unsigned char>(crc >> (24 - 8 * k));
    std::string bytes(reinterpret_cast<const char*>(png), static_cast<size_t>(size));
    STBIW_FREE(png);
    bytes.insert(kAfterHeader, reinterpret_cast<const char*>(chunk), sizeof chunk);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) {
        fail(path + ": cannot write");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8 || argc > 10)
        return fail("usage: font_baker FONT SIZE OUT.fnt PAGE.png FACE OUTLINE SHADOW [SPACING [DROP]]");
    const std::string fontPath = argv[1];
    const int size = std::atoi(argv[2]);
    const std::string outFnt = argv[3];
    const std::string outPage = argv[4];
    const std::string face = argv[5];
    const float outline = static_cast<float>(std::atof(argv[6]));
    const int shadow = std::atoi(argv[7]);
    const float spacing = argc > 8 ? static_cast<float>(std::atof(argv[8])) : outline;
    const int drop = argc > 9 ? std::atoi(argv[9]) : 0;
    if (size <= 0 || outline < 0 || shadow < 0 || drop < 0)
        return fail("SIZE must be positive, OUTLINE, SHADOW and DROP not negative");

    std::ifstream in(fontPath, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) return fail(fontPath + ": cannot read");
    stbtt_fontinfo font;
    if (!stbtt_InitFont(&font, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) {
        return fail(fontPath + ": not a TrueType/OpenType font");
    }
    const float scale = stbtt_ScaleForPixelHeight(&font, static_cast<float>(size));
    int ascent = 0, descent = 0, lineGap = 0;
    stbtt_GetFontVMetrics(&font, &ascent, &descent, &lineGap);

    const int margin = static_cast<int>(std::ceil(outline)) + 1;
    const int shadowBlur = shadow > 0 ? std::max(1, shadow / 2) : 0;
    const int lineHeight = static_cast<int>(std::lround((ascent - descent + lineGap) * scale)) + 2 * margin;
    // The baseline sits so that capitals are centred in the line box: labels are placed by their
    // centre, and the game's texts are mostly capitals, so they then sit where they are placed.
    int capX0 = 0, capY0 = 0, capX1 = 0, capY1 = 0;
    stbtt_GetCodepointBitmapBox(&font, 'H', scale, scale, &capX0, &capY0, &capX1, &capY1);
    const int capHeight = capY1 - capY0 > 0 ? -capY0 : static_cast<int>(std::lround(ascent * scale));
    const int base = (lineHeight + capHeight + 1) / 2 + drop;

    std::vector<Glyph> glyphs;
    for (int code = kFirst; code <= kLast; ++code) {
        if (stbtt_FindGlyphIndex(&font, code) == 0)
            return fail(fontPath + ": has no glyph for character " + std::to_string(code));
        Glyph g;
        g.code = code;
        int advance = 0, lsb = 0;
        stbtt_GetCodepointHMetrics(&font, code, &advance, &lsb);
        // The outline widens every glyph; spacing grows with it so outlines of
        // neighbours do not merge.
        g.xadvance = static_cast<int>(std::lround(advance * scale + spacing));
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        stbtt_GetCodepointBitmapBox(&font, code, scale, scale, &x0, &y0, &x1, &y1);
        const int gw = x1 - x0, gh = y1 - y0;
        if (gw <= 0 || gh <= 0) {  // the space and other blank glyphs
            glyphs.push_back(g);
            continue;
        }
        const int pad = margin + shadowBlur;
        g.w = gw + 2 * pad;
        g.h = gh + 2 * pad + shadow;
        g.xoffset = x0 - pad;
        g.yoffset = base + y0 - pad;
        std::vector<unsigned char> bitmap(static_cast<size_t>(gw) * gh);
        stbtt_MakeCodepointBitmap(&font, bitmap.data(), gw, gh, gw, scale, scale, code);
        std::vector<float> fill(static_cast<size_t>(g.w) * g.h, 0.f);
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw; ++x) fill[(y + pad) * g.w + x + pad] = bitmap[y * gw + x] / 255.f;
        const std::vector<float> ring = dilate(fill, g.w, g.h, outline);
        std::vector<float> shade(fill.size(), 0.f);
        if (shadow > 0) {
            for (int y = shadow; y < g.h; ++y)
                for (int x = 0; x < g.w; ++x) shade[y * g.w + x] = ring[(y - shadow) * g.w + x];
            shade = boxBlur(shade, g.w, g.h, shadowBlur);
        }
        g.rgba.assign(fill.size() * 4, 0.f);
        const float white[3] = {1.f, 1.f, 1.f};
        for (size_t i = 0; i < fill.size(); ++i) {
            float* px = &g.rgba[i * 4];
            if (shadow > 0) over(px, kNavy, shade[i] * kShadowAlpha);
            over(px, kNavy, ring[i]);
            over(px, white, fill[i]);
        }
        glyphs.push_back(std::move(g));
    }

    // Shelf packing into a power-of-two page; of the widths that fit, the one
    // giving the smallest page wins. Nothing is dropped: a glyph that cannot
    // fit any page stops the bake with an error.
    constexpr int kGap = 2;
    auto pack = [&](int width, bool place) -> int {  // returns the page height, or 0 if it cannot fit
        int x = kGap, y = kGap, shelf = 0;
        for (Glyph& g : glyphs) {
            if (g.w == 0) continue;
            if (g.w + 2 * kGap > width) return 0;
            if (x + g.w + kGap > width) {
                x = kGap;
                y += shelf + kGap;
                shelf = 0;
            }
            if (place) {
                g.x = x;
                g.y = y;
            }
            x += g.w + kGap;
            shelf = std::max(shelf, g.h);
        }
        int height = 64;
        while (height < y + shelf + kGap) height *= 2;
        return height;
    };
    int pageW = 0, pageH = 0;
    for (int width = 128; width <= 4096; width *= 2) {
        const int height = pack(width, false);
        if (height == 0 || height > 4096) continue;
        const long area = static_cast<long>(width) * height;
        if (pageW == 0 || area < static_cast<long>(pageW) * pageH ||
            (area == static_cast<long>(pageW) * pageH && std::max(width, height) < std::max(pageW, pageH))) {
            pageW = width;
            pageH = height;
        }
    }
    if (pageW == 0) return fail("glyphs do not fit a 4096 x 4096 page");
    pack(pageW, true);

    std::vector<unsigned char> page(static_cast<size_t>(pageW) * pageH * 4, 0);
    for (const Glyph& g : glyphs) {
        for (int y = 0; y < g.h; ++y)
            for (int x = 0; x < g.w; ++x)
                for (int c = 0; c < 4; ++c) {
                    const float v = g.rgba[(y * g.w + x) * 4 + c];
                    page[((g.y + y) * pageW + g.x + x) * 4 + c] =
                        static_cast<unsigned char>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
                }
    }
    if (!writeTwoTonePage(outPage, page, pageW, pageH)) return 1;

    std::vector<std::string> kernings;
    for (int a = kFirst; a <= kLast; ++a)
        for (int b = kFirst; b <= kLast; ++b) {
            const int amount =
                static_cast<int>(std::lround(stbtt_GetCodepointKernAdvance(&font, a, b) * scale));
            if (amount != 0) {
                kernings.push_back("kerning first=" + std::to_string(a) + " second=" + std::to_string(b) +
                                   " amount=" + std::to_string(amount));
            }
        }

    std::ostringstream fnt;
    const auto slash = outPage.find_last_of('/');
    const std::string pageName = slash == std::string::npos ? outPage : outPage.substr(slash + 1);
    fnt << "info face=\"" << face << "\" size=" << size
        << " bold=0 italic=0 charset=\"\" unicode=0 stretchH=100 smooth=1 aa=1 padding=0,0,0,0 spacing=2,2 "
           "outline="
        << static_cast<int>(std::ceil(outline)) << "\n";
    fnt << "common lineHeight=" << lineHeight << " base=" << base << " scaleW=" << pageW
        << " scaleH=" << pageH << " pages=1 packed=0\n";
    fnt << "page id=0 file=\"" << pageName << "\"\n";
    fnt << "chars count=" << glyphs.size() << "\n";
    for (const Glyph& g : glyphs) {
        fnt << "char id=" << g.code << " x=" << g.x << " y=" << g.y << " width=" << g.w << " height=" << g.h
            << " xoffset=" << g.xoffset << " yoffset=" << g.yoffset << " xadvance=" << g.xadvance
            << " page=0 chnl=15\n";
    }
    if (!kernings.empty()) {
        fnt << "kernings count=" << kernings.size() << "\n";
        for (const std::string& k : kernings) fnt << k << "\n";
    }
    std::ofstream out(outFnt);
    out << fnt.str();
    if (!out) return fail(outFnt + ": cannot write");
    return 0;
}
