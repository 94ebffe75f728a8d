/*
 * Converts 8-bit pixels to 16-bit texels and back. RGB565 is packed with a 2 x 2 ordered dither
 * and drops alpha; RGBA4444 is packed with its colour multiplied by alpha and rounded to the
 * nearest level. Both packers and unpackers move words with memcpy in the machine's own byte
 * order, so packed data reads back correctly only on a machine of the same order.
 */
#include "engine/assets/texel_format.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// The nearest of the `top` + 1 levels to an 8-bit value, and back.
unsigned level(unsigned value, unsigned top) {
    // Adding 127, just under half of 255, rounds to nearest: 128 with top 15 gives 2047 / 255 = 8.
    return (value * top + 127u) / 255u;
}
std::uint8_t expand(unsigned level, unsigned top) {
    // Both ends are exact, 0 to 0 and top to 255. Level 16 of 31 gives (4080 + 15) / 31 = 132.
    return static_cast<std::uint8_t>((level * 255u + top / 2u) / top);
}

std::uint8_t premultiplied(unsigned colour, unsigned alpha) {
    // The result never exceeds alpha, as colour 255 gives alpha itself. Colour 200 at alpha 128
    // gives 100.
    return static_cast<std::uint8_t>((colour * alpha + 127u) / 255u);
}

std::uint16_t load(const std::vector<std::uint8_t>& in, std::size_t i) {
    std::uint16_t word = 0;
    // Copied rather than read through a cast pointer, because a byte vector holds no uint16_t
    // objects. `i` counts texels, not bytes.
    std::memcpy(&word, in.data() + i * 2, 2);
    return word;
}

}  // namespace

std::optional<Texels> parseTexels(std::string_view name) {
    if (name == "rgb565") return Texels::Rgb565;
    if (name == "rgba4444") return Texels::Rgba4444;
    // Both names give the same value, so the difference is lost here; texelsName() needs `opaque`
    // to choose between them.
    if (name == "rgb8" || name == "rgba8") return Texels::Full;
    return std::nullopt;
}

const char* texelsName(Texels texels, bool opaque) {
    switch (texels) {
        case Texels::Rgb565:
            return "rgb565";
        case Texels::Rgba4444:
            return "rgba4444";
        case Texels::Full:
            break;
    }
    return opaque ? "rgb8" : "rgba8";
}

// `y` only selects the row of the dither pattern, so a caller packing row by row must pass the
// row's place in the image; a constant would break the pattern. `channels` is the pixel stride and
// must be at least 3; a fourth channel is skipped.
void packRgb565Row(const std::uint8_t* row, std::size_t channels, std::size_t width, std::size_t y,
                   std::uint8_t* out) {
    // The pattern, in quarters of a level: where in its 2 x 2 block a pixel lies says from how far
    // up it is rounded. Each channel's dithered level, floor(value x top / 255 + (2 x quarter + 1) / 8),
    // is looked up in a table made once (a division per channel and pixel was most of the cost of
    // packing a background, which the page does on its start path), already shifted into place.
    constexpr unsigned kPattern[2][2] = {{0, 2}, {3, 1}};
    struct Tables {
        std::uint16_t red[4][256], green[4][256], blue[4][256];
    };
    static const Tables tables = [] {
        Tables t{};
        const auto dithered = [](unsigned value, unsigned top, unsigned quarter) {
            // The formula in whole numbers, over a common denominator of 255 x 8. Value 100 with
            // top 31 is level 12.16: quarters 0, 1 and 2 give 12 and quarter 3 gives 13, so a flat
            // area averages 12.25. Values 0 and 255 give 0 and top for every quarter, so black and
            // white stay undithered.
            return std::min(top, (value * top * 8u + (2u * quarter + 1u) * 255u) / (255u * 8u));
        };
        for (unsigned q = 0; q < 4; ++q)
            for (unsigned v = 0; v < 256; ++v) {
                t.red[q][v] = static_cast<std::uint16_t>(dithered(v, 31, q) << 11);
                t.green[q][v] = static_cast<std::uint16_t>(dithered(v, 63, q) << 5);
                t.blue[q][v] = static_cast<std::uint16_t>(dithered(v, 31, q));
            }
        return t;
    }();
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* p = &row[x * channels];
        const unsigned quarter = kPattern[y & 1u][x & 1u];
        // The three fields occupy separate bits (15 to 11, 10 to 5, 4 to 0), so OR joins them
        // without carries.
        const auto word = static_cast<std::uint16_t>(tables.red[quarter][p[0]] | tables.green[quarter][p[1]] |
                                                     tables.blue[quarter][p[2]]);
        std::memcpy(out + x * 2, &word, 2);
    }
}

std::vector<std::uint8_t> packRgb565(const std::uint8_t* pixels, std::size_t channels, std::size_t width,
                                     std::size_t height) {
    std::vector<std::uint8_t> out(width * height * 2);
    // Rows are packed tightly on both sides, with no padding between them.
    for (std::size_t y = 0; y < height; ++y)
        packRgb565Row(pixels + y * width * channels, channels, width, y, out.data() + y * width * 2);
    return out;
}

void packRgba4444Into(const std::uint8_t* rgba, std::size_t count, std::uint8_t* out) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        const unsigned a = p[3];
        // Multiplying before reducing to 4 bits keeps each colour level no higher than the alpha
        // level. Red 200 at alpha 128 becomes 100, level 6, beside alpha level 8. Fully
        // transparent pixels become 0 whatever their colour.
        const auto word = static_cast<std::uint16_t>(level(premultiplied(p[0], a), 15) << 12 |
                                                     level(premultiplied(p[1], a), 15) << 8 |
                                                     level(premultiplied(p[2], a), 15) << 4 | level(a, 15));
        std::memcpy(out + i * 2, &word, 2);
    }
}

std::vector<std::uint8_t> packRgba4444(const std::uint8_t* rgba, std::size_t count) {
    std::vector<std::uint8_t> out(count * 2);
    packRgba4444Into(rgba, count, out.data());
    return out;
}

std::vector<std::uint8_t> unpackRgb565(const std::vector<std::uint8_t>& packed) {
    // Two bytes make a texel; an odd byte at the end is ignored.
    const std::size_t count = packed.size() / 2;
    std::vector<std::uint8_t> out(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned word = load(packed, i);
        out[i * 4] = expand(word >> 11, 31);
        out[i * 4 + 1] = expand((word >> 5) & 63u, 63);
        out[i * 4 + 2] = expand(word & 31u, 31);
        out[i * 4 + 3] = 255;
    }
    return out;
}

// The colours come back still multiplied by alpha; nothing here divides it out.
std::vector<std::uint8_t> unpackRgba4444(const std::vector<std::uint8_t>& packed) {
    const std::size_t count = packed.size() / 2;
    std::vector<std::uint8_t> out(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned word = load(packed, i);
        // Red is in the top four bits and alpha in the lowest, so the shifts run 12, 8, 4, 0.
        for (std::size_t c = 0; c < 4; ++c) out[i * 4 + c] = expand((word >> (12 - 4 * c)) & 15u, 15);
    }
    return out;
}

}  // namespace engine
