// Decoding a PNG row by row gives what stb_image gives decoding it whole: every image of the pack
// at every channel count, and the pixels the game uploads from each (decodePixels) byte for byte
// against the whole-image path; small files of the kinds the pack lacks (low bit depths, palettes
// with and without transparency, transparency keys, stored and fixed-code blocks, image data split
// across chunks, every row filter); and damaged image data is refused naming the file.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "engine/assets/assets.h"
#include "engine/assets/png_rows.h"
#include "engine/assets/texel_format.h"
#include "stb_image.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

const fs::path kAssets = FLETCHWAY_ASSET_DIR;

Bytes readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// stb_image's decode of the whole file with `channels` channels (empty when it refuses it).
Bytes stbRows(const Bytes& png, int channels) {
    // Here n receives the channel count stored in the file. It is not used, because the pixels
    // come back with `channels` per pixel whatever the file holds.
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, channels);
    if (px == nullptr) return {};
    Bytes out(px, px + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                           static_cast<std::size_t>(channels));
    stbi_image_free(px);
    return out;
}

// Calls next() once per row, top to bottom, and copies the row out before asking for another, so
// the result does not depend on how long a returned pointer stays valid.
Bytes rowByRow(const Bytes& png, int channels) {
    engine::PngRows rows("test.png", png, channels);
    // Rows come out at 8 bits a sample, so their size follows the requested channels and not the
    // file's depth: 37 pixels at 3 channels are 111 bytes even from a 1-bit file.
    const std::size_t rowBytes = static_cast<std::size_t>(rows.width()) * static_cast<std::size_t>(channels);
    Bytes out;
    for (int y = 0; y < rows.height(); ++y) {
        const std::uint8_t* row = rows.next();
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

// What decodePixels made when it decoded every file whole with stb_image.
engine::Pixels wholeImagePixels(const std::string& name, const Bytes& png, engine::Texels texels) {
    const engine::PngInfo info = engine::readPngInfo(name, png);
    const auto w = static_cast<std::size_t>(info.width), h = static_cast<std::size_t>(info.height);
    engine::Pixels out;
    // Two tones are tested first, so such an image takes this path whatever `texels` asks for.
    if (info.twoTone) {
        out.bytes = stbRows(png, 2);
        // Multiplies the first byte of each pair by the second, its alpha, rounding to nearest:
        // 200 at alpha 128 gives (25600 + 127) / 255 = 100. The alpha byte stays as it is.
        for (std::size_t i = 0; i < out.bytes.size(); i += 2)
            out.bytes[i] = static_cast<std::uint8_t>((out.bytes[i] * out.bytes[i + 1] + 127) / 255);
        out.format = engine::PixelFormat::TwoTone;
        out.low = info.low;
        out.high = info.high;
    } else if (texels == engine::Texels::Full) {
        out = engine::pixelsFromRgba(stbRows(png, 4));
    } else if (texels == engine::Texels::Rgba4444) {
        out.bytes = engine::packRgba4444(stbRows(png, 4).data(), w * h);
        out.format = engine::PixelFormat::Rgba4444;
    } else {
        // A three-channel file is decoded at three and the others at four. The same number goes to
        // packRgb565 as the distance between pixels, so the two must agree.
        const int channels = info.channels == 3 ? 3 : 4;
        out.bytes =
            engine::packRgb565(stbRows(png, channels).data(), static_cast<std::size_t>(channels), w, h);
        out.format = engine::PixelFormat::Rgb565;
    }
    return out;
}

TEST(PngRows, EveryImageOfThePackDecodesAsWhole) {
    engine::Assets assets(kAssets.string());
    int images = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kAssets)) {
        if (entry.path().extension() != ".png" ||
            entry.path().string().find("CMakeFiles") != std::string::npos)
            continue;
        // The path relative to the pack with forward slashes on every platform, as the name is
        // also the key given to texelsOf.
        const std::string name = entry.path().lexically_relative(kAssets).generic_string();
        SCOPED_TRACE(name);
        const Bytes png = readAll(entry.path());
        // A failed assertion here leaves the whole test, so the remaining images are not compared.
        ASSERT_TRUE(engine::PngRows::reads(png)) << "every image of the pack is read row by row";
        for (int channels = 1; channels <= 4; ++channels)
            EXPECT_EQ(rowByRow(png, channels), stbRows(png, channels)) << channels << " channels";
        const engine::Texels texels = assets.texelsOf(name);
        const engine::Pixels made = engine::decodePixels(name, png, texels);
        const engine::Pixels whole = wholeImagePixels(name, png, texels);
        EXPECT_TRUE(made.bytes == whole.bytes) << "the uploaded bytes are as before";
        EXPECT_EQ(made.format, whole.format);
        EXPECT_EQ(made.premultiplied, whole.premultiplied);
        EXPECT_EQ(made.low, whole.low);
        EXPECT_EQ(made.high, whole.high);
        ++images;
    }
    // Without this count, a wrong or empty folder would pass, since none of the checks in the loop
    // would run.
    EXPECT_GT(images, 20) << "the pack's listed images were found";
}

// A PNG of `samples` per pixel at `depth` bits, written with zlib: each row filtered with the
// filter its index picks (0..4 in turn), the image data split into `pieces` chunks.
struct PngKind {
    const char* what;
    // The PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA. The depth must be
    // 1, 2, 4 or 8, since writePng packs a sample within one byte.
    int colour, depth;
    int paletteSize;      // PLTE entries (palette images)
    int transparent;      // tRNS entries for a palette; 1 for a grey or RGB key
    int level, strategy;  // zlib's: level 0 gives stored blocks, Z_FIXED fixed codes
    // At least 1, as writePng divides by it. It is an upper limit: very short data may fill fewer
    // chunks.
    int pieces;
};

// Appends one PNG chunk: big-endian length, four-letter type, data, checksum. The length counts
// the data alone, while the checksum covers type and data, which is why `start` is taken after the
// length is written.
void chunk(Bytes& png, const char* type, const Bytes& data) {
    const auto n = static_cast<std::uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(n >> s));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, png.data() + start, static_cast<uInt>(png.size() - start)));
    for (int s = 24; s >= 0; s -= 8) png.push_back(static_cast<std::uint8_t>(crc >> s));
}

// Builds the file in three stages: samples are drawn and packed into rows, each row is filtered
// against the unfiltered one above it, and the result is compressed and wrapped in chunks. Width
// and height must stay below 65536, because the header code writes their low two bytes only.
Bytes writePng(const PngKind& kind, int w, int h) {
    // The seed depends on colour type and depth alone, so a failure repeats on the next run. RGB
    // at 8 bits always starts from 208.
    std::mt19937 random(static_cast<unsigned>(kind.colour * 100 + kind.depth));
    // Bit 2 of the colour type means colour and bit 4 alpha, so 6 gives 3 + 1 = 4 samples. A
    // palette image has bit 2 set as well but stores one index a pixel, so it is handled first.
    const int samples = kind.colour == 3 ? 1 : (kind.colour & 2 ? 3 : 1) + (kind.colour & 4 ? 1 : 0);
    // Rows are padded to whole bytes: 37 samples of 1 bit take (37 + 7) / 8 = 5.
    const std::size_t rowBytes = (static_cast<std::size_t>(w * samples * kind.depth) + 7) / 8;
    // The filters look back one whole pixel, but at least one byte: RGBA at 8 bits gives 4, while
    // 1-bit grey would give 0 and is raised to 1.
    const std::size_t step = std::max(1, samples * kind.depth / 8);
    // stb_image reads a palette index past the palette's end from memory it never set: none here.
    const int top = kind.colour == 3 ? kind.paletteSize - 1 : (1 << kind.depth) - 1;
    // The row above the first counts as zeros, which is how a PNG decoder undoes the filter there.
    Bytes raw, previous(rowBytes, 0);
    for (int y = 0; y < h; ++y) {
        Bytes row(rowBytes, 0);
        // The value 1 is the one the transparency key names. In an RGB image s / 3 is the pixel's
        // index, so whole pixels become 1, 1, 1 and match the key.
        for (int s = 0; s < w * samples; ++s) {
            // Runs of equal samples, so that matches are found, and the key colour now and then.
            const int value =
                (s / 3 + y) % 4 == 0 ? 1 : static_cast<int>(random() % static_cast<unsigned>(top + 1));
            // The leftmost sample goes into the highest bits. At depth 2, sample 1 starts at bit 2
            // and is shifted by 8 - 2 - 2 = 4, so a value of 3 sets 0x30.
            const std::size_t bit = static_cast<std::size_t>(s * kind.depth);
            row[bit / 8] |=
                static_cast<std::uint8_t>((value & ((1 << kind.depth) - 1)) << (8 - kind.depth - bit % 8));
        }
        // A one-row image meets filter 0 alone; the sizes with five rows or more meet all five.
        const int filter = y % 5;
        raw.push_back(static_cast<std::uint8_t>(filter));
        for (std::size_t i = 0; i < rowBytes; ++i) {
            // The unfiltered bytes to the left, above, and above left. Those are what a decoder
            // has already restored when it reaches this byte.
            const int a = i >= step ? row[i - step] : 0, b = previous[i],
                      c = i >= step ? previous[i - step] : 0;
            // The Paeth choice: whichever neighbour is nearest to a + b - c, ties going to a, then
            // b. With a = 10, b = 20, c = 15 the estimate is 15, the distances are 5, 5 and 0, and
            // c is picked.
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predicted[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            // The difference wraps at 256: 5 with a prediction of 10 is stored as 251, and adding
            // 10 back gives 5 again.
            raw.push_back(static_cast<std::uint8_t>(row[i] - predicted[filter]));
        }
        previous = row;
    }
    z_stream z{};
    deflateInit2(&z, kind.level, Z_DEFLATED, 15, 8, kind.strategy);
    // With room for the worst case, the single deflate call below can finish the stream. The bound
    // depends on the settings, so it is asked for after deflateInit2.
    Bytes compressed(deflateBound(&z, static_cast<uLong>(raw.size())));
    z.next_in = raw.data();
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = compressed.data();
    z.avail_out = static_cast<uInt>(compressed.size());
    deflate(&z, Z_FINISH);
    compressed.resize(z.total_out);
    deflateEnd(&z);

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    chunk(png, "IHDR",
          {0, 0, static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w), 0, 0,
           static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h),
           static_cast<std::uint8_t>(kind.depth), static_cast<std::uint8_t>(kind.colour), 0, 0, 0});
    // PLTE must come before tRNS, and both before the image data.
    if (kind.colour == 3) {
        Bytes palette;
        for (int i = 0; i < kind.paletteSize * 3; ++i) palette.push_back(static_cast<std::uint8_t>(random()));
        chunk(png, "PLTE", palette);
    }
    // Palette alphas are multiples of 37 kept to one byte, so entry 0 is clear and entry 7 gets
    // 259 - 256 = 3. Entries past the list are opaque. A key instead takes two bytes for each
    // sample.
    if (kind.transparent > 0) {
        Bytes trns;
        if (kind.colour == 3)
            for (int i = 0; i < kind.transparent; ++i) trns.push_back(static_cast<std::uint8_t>(i * 37));
        else
            for (int k = 0; k < samples; ++k) trns.insert(trns.end(), {0, 1});  // the sample value 1
        chunk(png, "tRNS", trns);
    }
    // Rounding up this way never gives more than `pieces` chunks: 11 bytes in 7 pieces makes
    // chunks of 2 bytes, six in all.
    const std::size_t piece = compressed.size() / static_cast<std::size_t>(kind.pieces) + 1;
    for (std::size_t at = 0; at < compressed.size(); at += piece)
        chunk(png, "IDAT",
              Bytes(compressed.begin() + static_cast<long>(at),
                    compressed.begin() + static_cast<long>(std::min(compressed.size(), at + piece))));
    chunk(png, "IEND", {});
    return png;
}

// Runs 11 kinds at 3 sizes and 4 channel counts. The 1 x 1 size covers rows with no left neighbour
// and, at low depths, a byte that is mostly padding.
TEST(PngRows, TheKindsOfFileThePackLacksDecodeAsWhole) {
    const PngKind kinds[] = {
        {"grey, 1 bit", 0, 1, 0, 0, 6, Z_DEFAULT_STRATEGY, 1},
        {"grey, 2 bits, keyed", 0, 2, 0, 1, 6, Z_DEFAULT_STRATEGY, 1},
        {"grey, 4 bits, stored blocks", 0, 4, 0, 0, 0, Z_DEFAULT_STRATEGY, 3},
        {"grey, 8 bits, keyed, fixed codes", 0, 8, 0, 1, 9, Z_FIXED, 1},
        {"grey and alpha, Huffman codes only", 4, 8, 0, 0, 6, Z_HUFFMAN_ONLY, 2},
        {"RGB, keyed, split in many chunks", 2, 8, 0, 1, 9, Z_DEFAULT_STRATEGY, 7},
        {"RGBA, run-length matches", 6, 8, 0, 0, 6, Z_RLE, 1},
        {"palette, 1 bit", 3, 1, 2, 0, 6, Z_DEFAULT_STRATEGY, 1},
        {"palette, 2 bits, partly transparent", 3, 2, 3, 2, 6, Z_DEFAULT_STRATEGY, 1},
        {"palette, 4 bits", 3, 4, 9, 0, 6, Z_DEFAULT_STRATEGY, 1},
        {"palette, 8 bits, transparent", 3, 8, 200, 200, 9, Z_DEFAULT_STRATEGY, 2},
    };
    for (const PngKind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // Wide enough that a row spans more than the inflater's window in the widest case.
        for (const auto& [w, h] : {std::pair{1, 1}, std::pair{37, 23}, std::pair{6000, 5}}) {
            const Bytes png = writePng(kind, w, h);
            ASSERT_TRUE(engine::PngRows::reads(png));
            for (int channels = 1; channels <= 4; ++channels) {
                const Bytes whole = stbRows(png, channels);
                // An empty reference means stb_image refused the generated file, so the test stops
                // with its reason before blaming the row decoder.
                ASSERT_FALSE(whole.empty()) << stbi_failure_reason();
                EXPECT_TRUE(rowByRow(png, channels) == whole)
                    << w << "x" << h << ", " << channels << " channels";
            }
        }
    }
}

TEST(PngRows, DamagedImageDataIsRefusedNamingTheFile) {
    // One piece, no palette and no transparency, so the image data directly follows the header and
    // the offsets below hold.
    const PngKind rgba{"RGBA", 6, 8, 0, 0, 6, Z_DEFAULT_STRATEGY, 1};
    const Bytes good = writePng(rgba, 40, 30);
    // Where the one IDAT chunk's data starts: after the signature and IHDR's 25 bytes, 8 more.
    const std::size_t data = 8 + 25 + 8;
    // Makes a copy of the good file whose unpacked rows are altered by `change`. The rows are
    // compressed again and the chunk checksum is recomputed, so the alteration itself is the one
    // thing wrong.
    const auto withData = [&](const std::function<void(Bytes&)>& change) {
        // 30 rows of a filter byte and 40 * 4 sample bytes, 4830 in all.
        Bytes inflated(static_cast<std::size_t>(30 * (1 + 40 * 4)));
        uLongf size = static_cast<uLongf>(inflated.size());
        // Leaves off the 12 bytes of IEND and the 4 of the image chunk's checksum.
        Bytes compressed(good.begin() + static_cast<long>(data), good.end() - 12 - 4);
        EXPECT_EQ(
            uncompress(inflated.data(), &size, compressed.data(), static_cast<uLong>(compressed.size())),
            Z_OK);
        change(inflated);
        // Sized after `change` has run, since it may shorten the rows.
        Bytes recompressed(compressBound(static_cast<uLong>(inflated.size())));
        uLongf out = static_cast<uLongf>(recompressed.size());
        compress(recompressed.data(), &out, inflated.data(), static_cast<uLong>(inflated.size()));
        recompressed.resize(out);
        // Keeps the signature and IHDR, 33 bytes, without the old image chunk's length and type.
        Bytes png(good.begin(), good.begin() + static_cast<long>(data - 8));
        chunk(png, "IDAT", recompressed);
        chunk(png, "IEND", {});
        return png;
    };
    Bytes badHeader = good;
    // A zlib stream's first two bytes, read as one big-endian number, must divide by 31. Turning
    // 0x78 into 0x77 lowers that number by 256, which breaks the rule.
    badHeader[data] ^= 0x0f;
    // Half of 4830 bytes is exactly 15 whole rows, so the data ends cleanly but early. The bad
    // filter is written at offset 483, the first byte of the fourth row, where 0 to 4 are the
    // valid values.
    const std::pair<const char*, Bytes> cases[] = {
        {"a zlib header that does not check", badHeader},
        {"too few rows", withData([](Bytes& b) { b.resize(b.size() / 2); })},
        {"a row filter that does not exist", withData([](Bytes& b) { b[(1 + 40 * 4) * 3] = 7; })},
    };
    for (const auto& [what, png] : cases) {
        SCOPED_TRACE(what);
        try {
            (void)engine::decodePixels("broken.png", png);
            // Reached when decoding threw nothing, which would otherwise let the case pass.
            ADD_FAILURE() << "decoded";
        } catch (const engine::AssetError& e) {
            EXPECT_EQ(e.file(), "broken.png");
            EXPECT_NE(std::string(e.what()).find("not a valid PNG image"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
