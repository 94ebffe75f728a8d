// How the asset build chooses an image's texel format (texel_chooser.cpp runs it on every built
// PNG; tests/assets checks it on made-up images). An opaque image may go to the GPU as RGB565 and
// one with alpha as RGBA4444 (engine/assets/texel_format.h), half the bytes of 8 bits a channel,
// when the loss does not show; else it keeps 8 bits a channel.
//
// What is measured is what a screen shows: every screen draws the art at half its size, so at the
// reference frame each screen pixel is the mean of a 2 x 2 block of texels. Both the image as drawn
// at 8 bits (opaque RGB; premultiplied RGBA for an image with alpha, which is what blending adds)
// and the converted one are reduced to those block means, and compared by three measures:
//
// - PSNR over all blocks and channels, 10 log10(255^2 / mean squared error), at least kMinPsnr
//   (40 dB): beyond rounding, no detail of the art (fine texture, thin lines, soft shading) may be
//   flattened.
//
// - Banding: the share of neighbouring block pairs (across and down) that are smooth in the
//   original, no channel stepping by more than 1, yet step by 3 or more after conversion: a smooth
//   gradient broken into flat bands. One band edge across a background is about 1/1000 of its
//   pairs, and a few such contours across a sky are what the eye finds at once, so kMaxBanding is
//   1/4000. Undithered 565 breaks the skies into bands 8 levels apart; 565 with its ordered
//   dither keeps them smooth (its blocks stay within an eighth of a level).
//
// - Colour shift: the share of opaque blocks whose colour moves by more than ΔE76 = 3 (CIELAB,
//   D65; about the smallest difference seen between two flat areas side by side, and the same
//   colours appear side by side in images of different formats), at most kMaxShifted (2 %). It is
//   what rules out 4444 on our flat art: rounding to 16 levels turns the cream panels peach and
//   moves the palette's navy and teal by ΔE 3 to 12.
//
// Images already at two bytes a pixel (grey+alpha bitmap-font pages) are left as they are.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/assets/texel_format.h"

namespace texels {

constexpr double kMinPsnr = 40.0;
constexpr double kMaxBanding = 1.0 / 4000.0;
constexpr double kNoticedDeltaE = 3.0;
constexpr double kMaxShifted = 0.02;

struct Loss {
    double psnr = INFINITY;  // dB; infinite when nothing changed
    double banding = 0;      // share of neighbouring block pairs that band
    double shifted = 0;      // share of opaque blocks whose colour moves by more than kNoticedDeltaE
};

// CIELAB (D65) of an 8-bit sRGB colour.
inline std::array<double, 3> lab(const double* rgb) {
    double linear[3];
    for (int c = 0; c < 3; ++c) {
        const double v = rgb[c] / 255.0;
        linear[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    const double xyz[3] = {
        (0.4124 * linear[0] + 0.3576 * linear[1] + 0.1805 * linear[2]) / 0.95047,
        0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2],
        (0.0193 * linear[0] + 0.1192 * linear[1] + 0.9505 * linear[2]) / 1.08883,
    };
    double f[3];
    for (int c = 0; c < 3; ++c)
        f[c] = xyz[c] > 216.0 / 24389.0 ? std::cbrt(xyz[c]) : (24389.0 / 27.0 * xyz[c] + 16.0) / 116.0;
    return {116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])};
}

inline double deltaE(const double* a, const double* b) {
    const std::array<double, 3> x = lab(a), y = lab(b);
    return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) +
                     (x[2] - y[2]) * (x[2] - y[2]));
}

// The means of the 2 x 2 blocks of an RGBA image (a last odd row or column makes blocks of its own).
struct Blocks {
    std::size_t width = 0, height = 0;
    std::vector<double> rgba;  // 4 a block
    const double* at(std::size_t x, std::size_t y) const { return &rgba[(y * width + x) * 4]; }
};

inline Blocks blockMeans(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height) {
    Blocks b;
    b.width = (width + 1) / 2;
    b.height = (height + 1) / 2;
    b.rgba.assign(b.width * b.height * 4, 0.0);
    std::vector<int> counts(b.width * b.height, 0);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t block = (y / 2) * b.width + x / 2;
            ++counts[block];
            for (std::size_t c = 0; c < 4; ++c) b.rgba[block * 4 + c] += rgba[(y * width + x) * 4 + c];
        }
    for (std::size_t i = 0; i < counts.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c) b.rgba[i * 4 + c] /= counts[i];
    return b;
}

// `reference` and `candidate`: width x height RGBA pixels; `channels` (3 or 4) of each are compared.
inline Loss measureLoss(const std::vector<std::uint8_t>& reference,
                        const std::vector<std::uint8_t>& candidate, std::size_t width, std::size_t height,
                        std::size_t channels) {
    const Blocks ref = blockMeans(reference, width, height), got = blockMeans(candidate, width, height);
    const std::size_t count = ref.width * ref.height;
    Loss loss;
    double squares = 0;
    std::size_t opaque = 0, shifted = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double* r = &ref.rgba[i * 4];
        const double* g = &got.rgba[i * 4];
        for (std::size_t c = 0; c < channels; ++c) squares += (r[c] - g[c]) * (r[c] - g[c]);
        if (channels == 4 && r[3] < 255) continue;
        ++opaque;
        if (deltaE(r, g) > kNoticedDeltaE) ++shifted;
    }
    const double mse = squares / static_cast<double>(count * channels);
    if (mse > 0) loss.psnr = 10.0 * std::log10(255.0 * 255.0 / mse);
    if (opaque > 0) loss.shifted = static_cast<double>(shifted) / static_cast<double>(opaque);

    const auto step = [channels](const double* a, const double* b) {
        double most = 0;
        for (std::size_t c = 0; c < channels; ++c) most = std::max(most, std::abs(a[c] - b[c]));
        return most;
    };
    std::size_t pairs = 0, bands = 0;
    const auto pair = [&](std::size_t ax, std::size_t ay, std::size_t bx, std::size_t by) {
        ++pairs;
        if (step(ref.at(ax, ay), ref.at(bx, by)) <= 1.0 && step(got.at(ax, ay), got.at(bx, by)) >= 3.0)
            ++bands;
    };
    for (std::size_t y = 0; y < ref.height; ++y)
        for (std::size_t x = 0; x < ref.width; ++x) {
            if (x + 1 < ref.width) pair(x, y, x + 1, y);
            if (y + 1 < ref.height) pair(x, y, x, y + 1);
        }
    if (pairs > 0) loss.banding = static_cast<double>(bands) / static_cast<double>(pairs);
    return loss;
}

struct Choice {
    engine::Texels texels = engine::Texels::Full;
    bool opaque = true;
    Loss loss;  // of the two-byte format the image was measured in
};

// Straight-alpha RGBA, width x height: the format the image should go to the GPU in.
inline Choice chooseTexels(const std::vector<std::uint8_t>& rgba, std::size_t width, std::size_t height) {
    Choice choice;
    const std::size_t count = width * height;
    for (std::size_t i = 0; i < count && choice.opaque; ++i) choice.opaque = rgba[i * 4 + 3] == 255;
    std::vector<std::uint8_t> reference = rgba, candidate;
    if (choice.opaque) {
        candidate = engine::unpackRgb565(engine::packRgb565(rgba.data(), 4, width, height));
    } else {
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                reference[i * 4 + c] =
                    static_cast<std::uint8_t>((rgba[i * 4 + c] * rgba[i * 4 + 3] + 127) / 255);
        candidate = engine::unpackRgba4444(engine::packRgba4444(rgba.data(), count));
    }
    choice.loss = measureLoss(reference, candidate, width, height, choice.opaque ? 3 : 4);
    if (choice.loss.psnr >= kMinPsnr && choice.loss.banding <= kMaxBanding &&
        choice.loss.shifted <= kMaxShifted)
        choice.texels = choice.opaque ? engine::Texels::Rgb565 : engine::Texels::Rgba4444;
    return choice;
}

}  // namespace texels
