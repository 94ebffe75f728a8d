#include "engine/assets/texel_format.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// The nearest of the `top` + 1 levels to an 8-bit value, and back.
unsigned level(unsigned value, unsigned top) {
    return (value * top + 127u) / 255u;
}
std::uint8_t expand(unsigned level, unsigned top) {
    return static_cast<std::uint8_t>((level * 255u + top / 2u) / top);
}

std::uint8_t premultiplied(unsigned colour, unsigned alpha) {
    return static_cast<std::uint8_t>((colour * alpha + 127u) / 255u);
}

void store(std::vector<std::uint8_t>& out, std::size_t i, std::uint16_t word) {
    std::memcpy(out.data() + i * 2, &word, 2);
}
std::uint16_t load(const std::vector<std::uint8_t>& in, std::size_t i) {
    std::uint16_t word = 0;
    std::memcpy(&word, in.data() + i * 2, 2);
    return word;
}

}  // namespace

std::optional<Texels> parseTexels(std::string_view name) {
    if (name == "rgb565") return Texels::Rgb565;
    if (name == "rgba4444") return Texels::Rgba4444;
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

std::vector<std::uint8_t> packRgb565(const std::uint8_t* pixels, std::size_t channels, std::size_t width,
                                     std::size_t height) {
    // The pattern, in quarters of a level: where in its 2 x 2 block a pixel lies says from how far
    // up it is rounded.
    constexpr unsigned kPattern[2][2] = {{0, 2}, {3, 1}};
    const auto dithered = [](unsigned value, unsigned top, unsigned quarter) {
        // floor(value x top / 255 + (2 x quarter + 1) / 8), in whole numbers.
        return std::min(top, (value * top * 8u + (2u * quarter + 1u) * 255u) / (255u * 8u));
    };
    std::vector<std::uint8_t> out(width * height * 2);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t i = y * width + x;
            const std::uint8_t* p = &pixels[i * channels];
            const unsigned quarter = kPattern[y & 1u][x & 1u];
            store(out, i,
                  static_cast<std::uint16_t>(dithered(p[0], 31, quarter) << 11 |
                                             dithered(p[1], 63, quarter) << 5 | dithered(p[2], 31, quarter)));
        }
    return out;
}

std::vector<std::uint8_t> packRgba4444(const std::uint8_t* rgba, std::size_t count) {
    std::vector<std::uint8_t> out(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        const unsigned a = p[3];
        store(out, i,
              static_cast<std::uint16_t>(level(premultiplied(p[0], a), 15) << 12 |
                                         level(premultiplied(p[1], a), 15) << 8 |
                                         level(premultiplied(p[2], a), 15) << 4 | level(a, 15)));
    }
    return out;
}

std::vector<std::uint8_t> unpackRgb565(const std::vector<std::uint8_t>& packed) {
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

std::vector<std::uint8_t> unpackRgba4444(const std::vector<std::uint8_t>& packed) {
    const std::size_t count = packed.size() / 2;
    std::vector<std::uint8_t> out(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned word = load(packed, i);
        for (std::size_t c = 0; c < 4; ++c) out[i * 4 + c] = expand((word >> (12 - 4 * c)) & 15u, 15);
    }
    return out;
}

}  // namespace engine
