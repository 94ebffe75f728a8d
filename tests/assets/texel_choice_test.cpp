// The asset build's choice of texel format on made-up images with the look of our art: a sky's
// smooth gradient, flat palette colours with outlines, a white pictogram, and soft shading.
#include "assets/tools/texel_choice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using engine::Texels;

constexpr std::size_t kSide = 128;

std::vector<std::uint8_t> image(const std::function<std::array<int, 4>(std::size_t, std::size_t)>& colourAt) {
    std::vector<std::uint8_t> rgba;
    for (std::size_t y = 0; y < kSide; ++y)
        for (std::size_t x = 0; x < kSide; ++x)
            for (int v : colourAt(x, y)) rgba.push_back(static_cast<std::uint8_t>(v));
    return rgba;
}

// The sky of the art direction, top to horizon, over twice this image's height.
std::vector<std::uint8_t> sky() {
    return image([](std::size_t, std::size_t y) {
        const double t = static_cast<double>(y) / (2 * kSide);
        return std::array<int, 4>{static_cast<int>(std::lround(142 + (214 - 142) * t)),
                                  static_cast<int>(std::lround(209 + (240 - 209) * t)), 252, 255};
    });
}

TEST(TexelChoice, ASkyGoesTo565OnlyBecauseItsDitherKeepsTheGradient) {
    const std::vector<std::uint8_t> rgba = sky();
    const texels::Choice choice = texels::chooseTexels(rgba, kSide, kSide);
    EXPECT_EQ(choice.texels, Texels::Rgb565);
    EXPECT_LE(choice.loss.banding, texels::kMaxBanding);
    // The same sky rounded to the nearest 565 level, with no dither, breaks into bands: the measure
    // refuses it.
    std::vector<std::uint8_t> rounded = rgba;
    for (std::size_t i = 0; i < rounded.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) {
            const int top = c == 1 ? 63 : 31;
            const int level = (rgba[i + c] * top + 127) / 255;
            rounded[i + c] = static_cast<std::uint8_t>((level * 255 + top / 2) / top);
        }
    const texels::Loss banded = texels::measureLoss(rgba, rounded, kSide, kSide, 3);
    EXPECT_GT(banded.banding, 10 * texels::kMaxBanding);
}

TEST(TexelChoice, ImagesWithAlphaGoTo4444OnlyWhenTheirColoursStay) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> rgba;
        Texels expected;
        const char* why;
    } cases[] = {
        // A white pictogram with a soft edge on clear: white and clear are exact at 4 bits.
        {"white pictogram", image([](std::size_t x, std::size_t y) {
             const double d = std::hypot(static_cast<double>(x) - 64, static_cast<double>(y) - 64);
             const int a = static_cast<int>(std::clamp((40 - d) * 128, 0.0, 255.0));
             return std::array<int, 4>{255, 255, 255, a};
         }),
         Texels::Rgba4444, ""},
        // A cream board with a navy frame and a clear corner: 4 bits turn the cream peach.
        {"cream board", image([](std::size_t x, std::size_t y) {
             if (x < 4 && y < 4) return std::array<int, 4>{0, 0, 0, 0};
             if (x < 12 || y < 12 || x >= kSide - 12 || y >= kSide - 12)
                 return std::array<int, 4>{29, 53, 87, 255};
             return std::array<int, 4>{255, 246, 224, 255};
         }),
         Texels::Full, "shifted"},
        // Soft shading across a gold medal, translucent at its rim: 16 levels band it.
        {"shaded medal", image([](std::size_t x, std::size_t y) {
             const double d = std::hypot(static_cast<double>(x) - 64, static_cast<double>(y) - 64);
             const int a = d < 60 ? 255 : d < 64 ? 128 : 0;
             const int shade = static_cast<int>(std::lround(40 * d / 64));
             return std::array<int, 4>{255, 200 - shade, 61, a};
         }),
         Texels::Full, "banding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const texels::Choice choice = texels::chooseTexels(c.rgba, kSide, kSide);
        EXPECT_FALSE(choice.opaque);
        EXPECT_EQ(choice.texels, c.expected) << "psnr " << choice.loss.psnr << " banding "
                                             << choice.loss.banding << " shifted " << choice.loss.shifted;
        if (std::string(c.why) == "shifted") {
            EXPECT_GT(choice.loss.shifted, texels::kMaxShifted);
        } else if (std::string(c.why) == "banding") {
            EXPECT_GT(choice.loss.banding, texels::kMaxBanding);
        }
    }
}

}  // namespace
