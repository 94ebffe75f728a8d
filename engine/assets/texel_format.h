// Texel formats of two bytes a pixel that the asset build may choose for an image (the manifest's
// "texels=" field, see asset_pack.h), and the conversions to them from 8-bit RGBA:
// - Rgb565: an opaque image, 5, 6 and 5 bits of red, green and blue in one 16-bit word in the
//   machine's byte order (what GL_RGB with GL_UNSIGNED_SHORT_5_6_5 reads);
// - Rgba4444: an image with alpha, premultiplied colour and alpha, 4 bits each (GL_RGBA with
//   GL_UNSIGNED_SHORT_4_4_4_4).
// 565 is dithered with a fixed 2 x 2 pattern (ordered dithering: the same input gives the same
// texels): each pixel is rounded up from its own quarter of a level, so every 2 x 2 block averages
// to within an eighth of a level of the original, and a smooth sky keeps its gradient instead of
// breaking into bands a whole level apart. 4444 rounds every channel to its nearest level with no
// dithering (sprites move by fractions of a pixel, and a pattern would shimmer on them), so
// premultiplied colour never exceeds its alpha. unpack*() give the 8-bit values the GPU samples
// (level x 255 / top level, rounded), for measuring what a format loses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

// Full: the image keeps 8 bits a channel (written "rgb8" or "rgba8"; the same as no field).
enum class Texels { Full, Rgb565, Rgba4444 };

// The manifest's name of a choice ("rgb565", "rgba4444", "rgb8"/"rgba8" for Full), nullopt if unknown.
std::optional<Texels> parseTexels(std::string_view name);
const char* texelsName(Texels texels, bool opaque);

// To two bytes a pixel: packRgb565 from rows of `width` pixels of `channels` bytes (RGB, or RGBA
// whose alpha it ignores; the dither pattern follows the position), packRgba4444 from `count`
// pixels of straight-alpha RGBA.
std::vector<std::uint8_t> packRgb565(const std::uint8_t* pixels, std::size_t channels, std::size_t width,
                                     std::size_t height);
std::vector<std::uint8_t> packRgba4444(const std::uint8_t* rgba, std::size_t count);
// The same a row at a time, into `out` (2 bytes a pixel): packRgb565Row packs row `y` of the image
// (the pattern follows it).
void packRgb565Row(const std::uint8_t* row, std::size_t channels, std::size_t width, std::size_t y,
                   std::uint8_t* out);
void packRgba4444Into(const std::uint8_t* rgba, std::size_t count, std::uint8_t* out);
// Packed texels back to RGBA as the GPU samples them: opaque RGB for 565, premultiplied for 4444.
std::vector<std::uint8_t> unpackRgb565(const std::vector<std::uint8_t>& packed);
std::vector<std::uint8_t> unpackRgba4444(const std::vector<std::uint8_t>& packed);

}  // namespace engine
