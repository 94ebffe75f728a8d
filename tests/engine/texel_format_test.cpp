// The two-byte texel formats: every 8-bit value comes back within its format's precision,
// premultiplied colour never exceeds its alpha, the manifest's texels field picks the format an image is
// decoded to (an old manifest without it keeps 8 bits), and the renderer draws each format as its original.
#include "engine/assets/texel_format.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/assets/asset_pack.h"
#include "engine/assets/assets.h"
#include "engine/assets/content_hash.h"
#include "tests/engine/assets_fixture.h"
#include "tests/engine/render_fixture.h"

namespace {

using engine::PixelFormat;
using engine::Texels;

// All 256 values of one channel, the others fixed, as straight RGBA.
std::vector<std::uint8_t> ramp(std::size_t channel, std::uint8_t alpha) {
    std::vector<std::uint8_t> rgba;
    for (int v = 0; v < 256; ++v) {
        std::uint8_t p[4] = {40, 90, 200, alpha};
        p[channel] = static_cast<std::uint8_t>(v);
        rgba.insert(rgba.end(), p, p + 4);
    }
    return rgba;
}

// 565 is dithered in 2 x 2 blocks: every pixel within one level, every block of one colour within
// an eighth of a level (plus the GPU's rounding) of it, and the ends exact.
TEST(TexelFormat, EveryValueComesBackWithinItsFormatsPrecision) {
    const struct {
        const char* what;
        std::size_t channel;
        int levels;  // of that channel in the format
    } cases[] = {{"565 red", 0, 31}, {"565 green", 1, 63}, {"565 blue", 2, 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two rows of the ramp with every value twice: value v fills the block at column 2v.
        const std::vector<std::uint8_t> values = ramp(c.channel, 255);
        std::vector<std::uint8_t> rgba;
        for (int row = 0; row < 2; ++row)
            for (std::size_t v = 0; v < 256; ++v)
                for (int twice = 0; twice < 2; ++twice)
                    rgba.insert(rgba.end(), &values[v * 4], &values[v * 4 + 4]);
        const std::vector<std::uint8_t> back =
            engine::unpackRgb565(engine::packRgb565(rgba.data(), 4, 512, 2));
        ASSERT_EQ(back.size(), rgba.size());
        const double level = 255.0 / c.levels;
        for (std::size_t v = 0; v < 256; ++v) {
            double mean = 0;
            for (std::size_t i : {2 * v, 2 * v + 1, 512 + 2 * v, 512 + 2 * v + 1}) {
                EXPECT_LE(std::abs(back[i * 4 + c.channel] - static_cast<int>(v)), level + 0.5)
                    << "value " << v;
                EXPECT_EQ(back[i * 4 + 3], 255);
                mean += back[i * 4 + c.channel] / 4.0;
            }
            EXPECT_LE(std::abs(mean - static_cast<double>(v)), level / 8 + 0.5) << "block of value " << v;
        }
        EXPECT_EQ(back[c.channel], 0);
        EXPECT_EQ(back[511 * 4 + c.channel], 255) << "the ends are exact";
    }
    // 4444: premultiplied colour and alpha, each within half of a sixteenth, colour never above alpha.
    for (std::uint8_t alpha : {std::uint8_t{0}, std::uint8_t{17}, std::uint8_t{128}, std::uint8_t{255}}) {
        SCOPED_TRACE(static_cast<int>(alpha));
        const std::vector<std::uint8_t> rgba = ramp(0, alpha);
        const std::vector<std::uint8_t> back = engine::unpackRgba4444(engine::packRgba4444(rgba.data(), 256));
        for (std::size_t i = 0; i < 256; ++i) {
            const int premultiplied = (rgba[i * 4] * alpha + 127) / 255;
            EXPECT_LE(std::abs(back[i * 4] - premultiplied) * 30, 255 + 15) << "value " << i;
            EXPECT_LE(std::abs(back[i * 4 + 3] - alpha) * 30, 255 + 15);
            for (std::size_t c = 0; c < 3; ++c) EXPECT_LE(back[i * 4 + c], back[i * 4 + 3]);
        }
    }
}

TEST(TexelFormat, ManifestNamesAreReadAndUnknownOnesRefused) {
    EXPECT_EQ(engine::parseTexels("rgb565"), Texels::Rgb565);
    EXPECT_EQ(engine::parseTexels("rgba4444"), Texels::Rgba4444);
    EXPECT_EQ(engine::parseTexels("rgb8"), Texels::Full);
    EXPECT_EQ(engine::parseTexels("rgba8"), Texels::Full);
    EXPECT_EQ(engine::parseTexels("RGB565"), std::nullopt);
    EXPECT_EQ(engine::parseTexels(""), std::nullopt);
    for (Texels t : {Texels::Rgb565, Texels::Rgba4444, Texels::Full})
        for (bool opaque : {true, false}) EXPECT_EQ(engine::parseTexels(engine::texelsName(t, opaque)), t);
}

// A folder with one opaque and one translucent image and a manifest giving each `texels` (the
// field left out when empty).
struct Pack {
    assettest::TempFolder dir;
    Pack(const std::string& opaqueTexels, const std::string& softTexels) {
        writeImage("opaque.png", 255, opaqueTexels);
        writeImage("soft.png", 100, softTexels);
        dir.write("manifest.txt", manifest_);
    }
    void writeImage(const std::string& name, std::uint8_t alpha, const std::string& texels) {
        std::vector<std::uint8_t> px;
        // Three colours on no one line, so the image has no two-tone form.
        const std::uint8_t colours[3][3] = {{29, 53, 87}, {108, 197, 81}, {230, 57, 70}};
        for (int i = 0; i < 16; ++i)
            px.insert(px.end(), {colours[i % 3][0], colours[i % 3][1], colours[i % 3][2], alpha});
        ASSERT_NE(stbi_write_png((dir.path() / name).c_str(), 4, 4, 4, px.data(), 16), 0);
        const std::string png = dir.read(name);
        manifest_ += "image " + name +
                     " sha256=" + engine::sha256Hex(std::vector<std::uint8_t>(png.begin(), png.end())) +
                     " size=4x4" + (texels.empty() ? "" : " texels=" + texels) + "\n";
    }
    std::string manifest_;
};

TEST(TexelFormat, TheManifestsFieldChoosesTheFormatAnImageDecodesTo) {
    const struct {
        const char* what;
        std::string opaque, soft;
        PixelFormat opaqueFormat, softFormat;
    } cases[] = {
        {"no field: 8 bits as before", "", "", PixelFormat::Rgb, PixelFormat::Rgba},
        {"8 bits named", "rgb8", "rgba8", PixelFormat::Rgb, PixelFormat::Rgba},
        {"two bytes", "rgb565", "rgba4444", PixelFormat::Rgb565, PixelFormat::Rgba4444},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pack pack(c.opaque, c.soft);
        engine::Assets assets(pack.dir.str());
        EXPECT_NO_THROW(engine::checkAssetPackAtLaunch(assets));
        const auto opaque = assets.texture("opaque.png");
        const auto soft = assets.texture("soft.png");
        EXPECT_EQ(opaque->decoded().format, c.opaqueFormat);
        EXPECT_EQ(soft->decoded().format, c.softFormat);
        EXPECT_EQ(opaque->pixels().size(),
                  16u * static_cast<std::size_t>(engine::bytesPerPixel(c.opaqueFormat)));
        EXPECT_EQ(engine::isOpaque(opaque->format()), true);
        EXPECT_EQ(engine::isOpaque(soft->format()), false);
        // A reload after the upload made them the same way.
        const std::vector<std::uint8_t> first = opaque->pixels();
        opaque->releasePixels();
        EXPECT_EQ(opaque->pixels(), first);
        EXPECT_EQ(opaque->format(), c.opaqueFormat);
    }
}

// A file without alpha (RGB) decodes to the texels of its RGBA copy, the ones the build measured.
TEST(TexelFormat, AnRgbFileGivesTheTexelsOfItsRgbaCopy) {
    Pack pack("rgb565", "");
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 16; ++i) rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i * 17), 90, 200});
    ASSERT_NE(stbi_write_png((pack.dir.path() / "rgb.png").c_str(), 4, 4, 3, rgb.data(), 12), 0);
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    ASSERT_NE(stbi_write_png((pack.dir.path() / "rgba.png").c_str(), 4, 4, 4, rgba.data(), 16), 0);
    const auto decoded = [&](const char* name) {
        const std::string png = pack.dir.read(name);
        return engine::decodePixels(name, std::vector<std::uint8_t>(png.begin(), png.end()), Texels::Rgb565);
    };
    const engine::Pixels fromRgb = decoded("rgb.png"), fromRgba = decoded("rgba.png");
    EXPECT_EQ(fromRgb.format, PixelFormat::Rgb565);
    EXPECT_EQ(fromRgb.bytes, fromRgba.bytes);
    EXPECT_EQ(fromRgb.bytes, engine::packRgb565(rgba.data(), 4, 4, 4));
}

// Rows a platform decoded itself (a browser's decoder: RGBX for a file without alpha) pack to the
// very texels the engine's decoder makes of the file, and in 565 a file with transparent pixels is
// refused by name, as the engine's decoder refuses it.
TEST(TexelFormat, RowsDecodedElsewherePackToTheEngineDecodersTexels) {
    assettest::TempFolder dir;
    constexpr int kWidth = 5, kHeight = 3;  // odd, so the dither's phase and the row length both count
    std::vector<std::uint8_t> rgb, rgbx, soft;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const std::uint8_t r = static_cast<std::uint8_t>(i * 17), g = static_cast<std::uint8_t>(250 - i * 13);
        rgb.insert(rgb.end(), {r, g, 131});
        rgbx.insert(rgbx.end(), {r, g, 131, static_cast<std::uint8_t>(i * 7)});  // the fourth byte unused
        soft.insert(soft.end(), {r, g, 131, static_cast<std::uint8_t>(255 - i * 16)});
    }
    ASSERT_NE(stbi_write_png((dir.path() / "rgb.png").c_str(), kWidth, kHeight, 3, rgb.data(), kWidth * 3),
              0);
    ASSERT_NE(stbi_write_png((dir.path() / "soft.png").c_str(), kWidth, kHeight, 4, soft.data(), kWidth * 4),
              0);
    const auto byEngine = [&](const char* name, Texels texels) {
        const std::string png = dir.read(name);
        return engine::decodePixels(name, std::vector<std::uint8_t>(png.begin(), png.end()), texels);
    };
    const struct {
        const char* what;
        const char* file;
        const std::vector<std::uint8_t>& rows;
        engine::RowLayout layout;
        Texels texels;
    } cases[] = {
        {"RGB rows to 565", "rgb.png", rgb, engine::RowLayout::Rgb, Texels::Rgb565},
        {"RGBX rows to 565", "rgb.png", rgbx, engine::RowLayout::Rgbx, Texels::Rgb565},
        {"RGBA rows to 4444", "soft.png", soft, engine::RowLayout::Rgba, Texels::Rgba4444},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const engine::Pixels want = byEngine(c.file, c.texels);
        const engine::Pixels got =
            engine::packRows(c.file, c.rows.data(), c.layout, kWidth, kHeight, c.texels);
        EXPECT_EQ(got.format, want.format);
        EXPECT_EQ(got.bytes, want.bytes);
    }
    assettest::expectAssetError(
        [&] {
            (void)engine::packRows("soft.png", soft.data(), engine::RowLayout::Rgba, kWidth, kHeight,
                                   Texels::Rgb565);
        },
        "soft.png", "transparent pixels");
}

TEST(TexelFormat, AManifestThatDoesNotFitItsImageIsRefusedByName) {
    {
        Pack pack("", "rgb565");  // the translucent image named opaque
        engine::Assets assets(pack.dir.str());
        const auto soft = assets.texture("soft.png");
        assettest::expectAssetError([&] { (void)soft->pixels(); }, "soft.png", "transparent pixels");
    }
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"unknown format", "image a.png sha256=@ texels=rgb555\n"},
        {"on a sound", "sound a.wav sha256=@ texels=rgb565\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        assettest::TempFolder dir;
        std::string line = c.line;
        line.replace(line.find('@'), 1, engine::sha256Hex(std::vector<std::uint8_t>{'x'}));
        dir.write("manifest.txt", line);
        const engine::Assets assets(dir.str());
        assettest::expectAssetError([&] { engine::checkAssetPackAtLaunch(assets); }, "manifest.txt",
                                    "is not a texel format of an image");
    }
}

// Each two-byte format draws as its 8-bit original, within a level of its format.
TEST(TexelFormat, TheRendererDrawsTwoByteTexturesAsTheirOriginals) {
    RENDER_TEST_CONTEXT(ctx);
    using rendertest::Rgba;
    // Columns: navy, grass, sky, and navy at alpha 100 (over black), in straight RGBA.
    const std::vector<std::uint8_t> opaque = {29, 53, 87, 255, 108, 197, 81, 255, 142, 209, 252, 255};
    const std::vector<std::uint8_t> soft = {29, 53, 87, 255, 108, 197, 81, 160, 142, 209, 252, 100};
    const struct {
        const char* what;
        const std::vector<std::uint8_t>& rgba;
        engine::Pixels packed;
        int tolerance;
    } cases[] = {
        {"565", opaque, {engine::packRgb565(opaque.data(), 4, 3, 1), PixelFormat::Rgb565, {}, {}}, 9},
        {"4444", soft, {engine::packRgba4444(soft.data(), 3), PixelFormat::Rgba4444, {}, {}}, 9},
    };
    const engine::Size frame(960, 640), design(480, 320);
    const auto drawn = [&](const engine::Texture& t, int column) {
        ctx->renderer().draw({rendertest::quad(&t, 0, 0, 30, 10)}, frame, design);
        const auto img = ctx->renderer().readPixels(960, 640);
        return rendertest::at(img, 960, column * 20 + 10, 630);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Texture original("original", 3, 1, c.rgba);
        engine::Texture packed("packed", 3, 1, c.packed);
        for (int column = 0; column < 3; ++column) {
            SCOPED_TRACE(column);
            const Rgba want = drawn(original, column);
            const Rgba got = drawn(packed, column);
            for (std::size_t ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], want[ch], c.tolerance);
        }
    }
}

}  // namespace
