/*
 * Turns the filtered, bit-packed rows of a PNG into 8-bit pixels, one row per call. The
 * constructor walks the chunks ahead of the image data, gathers size, colour type, palette and
 * transparency, and leaves chunk_ on the first IDAT; the inflater's source then moves the same
 * chunk_ along as it needs more compressed bytes. next() inflates a row into raw_, undoes its
 * filter with the help of previous_, and has expand() write row_. Rows come strictly in order,
 * because a row may be predicted from the one above it.
 */
#include "engine/assets/png_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/assets/assets.h"

namespace engine {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    // Each byte is widened to unsigned before its shift: as a plain int, a first byte of 0x80 or
    // more shifted by 24 would not fit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool isChunk(const std::uint8_t* at, const char* type) {
    // `at` is the start of the chunk, its 4-byte length field, so the type lies 4 bytes in and 8
    // bytes must be readable.
    return std::memcmp(at + 4, type, 4) == 0;
}

// What a grey sample of `depth` bits is multiplied by to span 0..255.
int greyScale(int depth) {
    // The largest sample lands exactly on 255: 1 x 0xff, 3 x 0x55, 15 x 0x11. At 8 bits the sample
    // is left as it is.
    return depth == 1 ? 0xff : depth == 2 ? 0x55 : depth == 4 ? 0x11 : 1;
}

// The luma stb_image gives colour turned grey.
std::uint8_t luma(const std::uint8_t* p) {
    // The weights sum to 256, so the shift by 8 brings white back to exactly 255 and the result
    // always fits a byte.
    return static_cast<std::uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
}

// One pixel of `n` channels (1 grey, 2 grey+alpha, 3 RGB, 4 RGBA) as `channels` channels.
void convert(const std::uint8_t* p, int n, std::uint8_t* out, int channels) {
    if (n == channels) {
        std::memcpy(out, p, static_cast<std::size_t>(n));
        return;
    }
    const bool grey = n <= 2;
    // Sources without an alpha channel count as fully opaque.
    const std::uint8_t alpha = n == 2 ? p[1] : n == 4 ? p[3] : 255;
    switch (channels) {
        case 1:
            out[0] = grey ? p[0] : luma(p);
            break;
        case 2:
            out[0] = grey ? p[0] : luma(p);
            out[1] = alpha;
            break;
        default:
            for (int c = 0; c < 3; ++c) out[c] = grey ? p[0] : p[c];
            if (channels == 4) out[3] = alpha;
            break;
    }
}

}  // namespace

bool PngRows::reads(const std::vector<std::uint8_t>& bytes) {
    // 33 bytes are the signature (8) and a whole IHDR chunk: length 4, type 4, data 13, CRC 4.
    // With fewer, the header bytes read below would lie outside the vector.
    if (bytes.size() < 33) return false;
    const std::uint8_t* header = bytes.data() + 16;  // IHDR's data
    if (header[8] != 1 && header[8] != 2 && header[8] != 4 && header[8] != 8) return false;
    if (header[12] != 0) return false;  // interlaced
    // Apple's variant puts a CgBI chunk first.
    return !isChunk(bytes.data() + 8, "CgBI");
}

PngRows::PngRows(std::string name, const std::vector<std::uint8_t>& bytes, int channels)
    : name_(std::move(name)),
      bytes_(bytes),
      inflater_([this]() -> std::pair<const std::uint8_t*, std::size_t> {
          // The image data chunks, one after the other; nothing past the last.
          if (chunk_ + 12 > bytes_.size() || !isChunk(&bytes_[chunk_], "IDAT")) return {nullptr, 0};
          // chunk_ is moved past the chunk (length, type, data and CRC make 12 + length) before
          // its data is handed out, so the next call starts at the chunk after it. The pointer
          // goes straight into bytes_, with no copy, which is one reason bytes_ must outlive the
          // reader.
          const std::uint8_t* at = &bytes_[chunk_];
          const std::uint32_t length = be32(at);
          chunk_ += 12 + length;
          return {at + 8, length};
      }),
      channels_(channels) {
    const auto bad = [this](const std::string& why) {
        return AssetError(name_, "not a valid PNG image (" + why + ")");
    };
    bool sawPalette = false;
    int paletteSize = 0;
    // Leaves chunk_ on the chunk that ends the walk instead of stepping over it, since the
    // inflater's source has to find the first IDAT there.
    for (;;) {  // the chunks before the image data (checkPngStructure found them whole)
        const std::uint8_t* at = &bytes_[chunk_];
        const std::uint32_t length = be32(at);
        const std::uint8_t* data = at + 8;
        if (isChunk(at, "IDAT") || isChunk(at, "IEND")) break;
        if (isChunk(at, "IHDR")) {
            width_ = static_cast<int>(be32(data));
            height_ = static_cast<int>(be32(data + 4));
            depth_ = data[8];
            colour_ = data[9];
            // Colour types are bit sets: 1 palette, 2 colour, 4 alpha. That leaves 0, 2, 3, 4 and
            // 6 as valid; 1 and 5 are refused by the odd test. Depths under 8 bits are allowed for
            // grey and palette images only.
            if (colour_ > 6 || (colour_ & 1 && colour_ != 3) || (colour_ == 3 && depth_ > 8) ||
                (colour_ != 0 && colour_ != 3 && depth_ < 8))
                throw bad("an unknown colour type");
            if (data[10] != 0 || data[11] != 0) throw bad("an unknown compression or filter method");
        } else if (isChunk(at, "PLTE")) {
            if (length > 256 * 3 || length % 3 != 0) throw bad("a damaged palette");
            paletteSize = static_cast<int>(length / 3);
            for (int i = 0; i < paletteSize; ++i) {
                const auto p = static_cast<std::size_t>(i);
                // Entries are stored as 4 bytes, RGB and alpha, opaque until a tRNS chunk lowers
                // the alpha.
                std::copy_n(data + p * 3, 3, &palette_[p * 4]);
                palette_[p * 4 + 3] = 255;
            }
            sawPalette = true;
        } else if (isChunk(at, "tRNS")) {
            if (colour_ == 3) {
                if (!sawPalette) throw bad("transparency before the palette");
                // tRNS may hold fewer alphas than the palette has entries; the remaining entries
                // keep their 255.
                if (length > static_cast<std::uint32_t>(paletteSize))
                    throw bad("a damaged transparency chunk");
                for (std::uint32_t i = 0; i < length; ++i) palette_[i * 4 + 3] = data[i];
                hasKey_ = true;  // a palette with transparency expands to RGBA
            } else {
                const int keys = colour_ == 2 ? 3 : 1;
                if (colour_ & 4) throw bad("transparency in an image with alpha");
                if (length != static_cast<std::uint32_t>(keys * 2)) throw bad("a damaged transparency chunk");
                // A key is stored as 16 bits per sample, of which the low byte is enough at depths
                // up to 8. It is scaled like the pixels so that expand() can compare the two
                // directly: at 2 bits, key 2 becomes 2 x 0x55 = 170, as does a pixel of 2.
                for (int k = 0; k < keys; ++k)
                    key_[static_cast<std::size_t>(k)] =
                        static_cast<std::uint8_t>((data[k * 2 + 1]) * greyScale(depth_));
                hasKey_ = true;
            }
        }
        chunk_ += 12 + length;
    }
    if (colour_ == 3 && !sawPalette) throw bad("no palette");
    // An index beyond the palette in the file then reads as opaque black, since palette_ starts
    // zeroed and has room for every 8-bit index.
    for (int i = paletteSize; i < 256; ++i) palette_[static_cast<std::size_t>(i) * 4 + 3] = 255;
    // Grey gives 1, grey+alpha 2, RGB 3, RGBA 4, and a palette index 1.
    samples_ = colour_ == 3 ? 1 : (colour_ & 2 ? 3 : 1) + (colour_ & 4 ? 1 : 0);
    const std::size_t bits = static_cast<std::size_t>(width_) * static_cast<std::size_t>(samples_ * depth_);
    // Rows are padded to whole bytes: 10 pixels of 1 bit take 2 bytes.
    rowBytes_ = (bits + 7) / 8;
    // Filters work on bytes, so pixels smaller than a byte are predicted from the byte before: 1
    // bit gives 0, raised to 1, while 8-bit RGB gives 3.
    step_ = std::max<std::size_t>(1, static_cast<std::size_t>(samples_ * depth_ / 8));
    raw_.assign(rowBytes_ + 1, 0);
    // The first row has nothing above it, and its filters must see zeros there.
    previous_.assign(rowBytes_, 0);
    row_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(channels_), 0);
}

// The pointer returned is to row_, which the next call overwrites, so a caller has to use or copy
// the row first.
const std::uint8_t* PngRows::next() {
    if (rowsDone_ >= height_) throw AssetError(name_, "not a valid PNG image (read past its last row)");
    if (!inflater_.read(raw_.data(), raw_.size()))
        throw AssetError(name_, "not a valid PNG image (" + inflater_.error() + ")");
    // Unfiltered in place, byte i predicted from a (step_ before), b (above) and c (above a).
    std::uint8_t* x = raw_.data() + 1;
    const std::uint8_t* above = previous_.data();
    const std::size_t n = rowBytes_, s = step_;
    switch (raw_[0]) {
        case 0:
            break;
        case 1:
            // Starts at s because the first pixel has no left neighbour and is predicted as 0.
            // Going upwards matters: x[i - s] must already be unfiltered. Sums wrap modulo 256, as
            // the filter intends.
            for (std::size_t i = s; i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + x[i - s]);
            break;
        case 2:
            for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<std::uint8_t>(x[i] + above[i]);
            break;
        case 3:
            for (std::size_t i = 0; i < n; ++i) {
                const int a = i >= s ? x[i - s] : 0;
                // The sum is taken as int, so it keeps its ninth bit before it is halved, rounding
                // down.
                x[i] = static_cast<std::uint8_t>(x[i] + ((a + above[i]) >> 1));
            }
            break;
        case 4:
            for (std::size_t i = 0; i < n; ++i) {
                const int a = i >= s ? x[i - s] : 0, b = above[i], c = i >= s ? above[i - s] : 0;
                // Picks whichever neighbour is nearest to a + b - c, with ties going to a, then b.
                // With a = 50, b = 60, c = 40, p is 70 and the distances are 20, 10 and 30, so b
                // is the prediction.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                x[i] = static_cast<std::uint8_t>(x[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
            }
            break;
        default:
            throw AssetError(name_, "not a valid PNG image (a row with an unknown filter)");
    }
    // The next row's filters need these bytes as the file packs them, not the expanded pixels in
    // row_.
    std::copy_n(x, n, previous_.data());
    expand();
    ++rowsDone_;
    return row_.data();
}

void PngRows::expand() {
    const std::uint8_t* in = raw_.data() + 1;
    std::uint8_t* out = row_.data();
    const auto channels = static_cast<std::size_t>(channels_);
    const auto width = static_cast<std::size_t>(width_);
    // Samples that already have the requested layout are copied whole. A key rules this out, since
    // it adds an alpha channel.
    if (depth_ == 8 && colour_ != 3 && !hasKey_ && samples_ == channels_) {
        std::copy_n(in, width * channels, out);
        return;
    }
    const int mask = (1 << depth_) - 1, scale = greyScale(depth_);
    for (std::size_t x = 0; x < width; ++x, out += channels) {
        std::uint8_t p[4] = {};
        int n = samples_;
        if (depth_ == 8) {
            std::copy_n(in + x * static_cast<std::size_t>(samples_), static_cast<std::size_t>(samples_), p);
        } else {
            const std::size_t bit = x * static_cast<std::size_t>(depth_);
            // The leftmost pixel sits in the highest bits. At depth 2, pixel 5 starts at bit 10:
            // byte 1, shifted right by 8 - 2 - 2 = 4, then masked with 3.
            p[0] =
                static_cast<std::uint8_t>((in[bit / 8] >> (8 - depth_ - static_cast<int>(bit % 8))) & mask);
            // A palette index must stay unscaled to select its entry.
            if (colour_ != 3) p[0] = static_cast<std::uint8_t>(p[0] * scale);
        }
        if (colour_ == 3) {
            // Expanded to RGBA, or RGB without transparency; straight to the channels asked for
            // when those are colour.
            const std::uint8_t* entry = &palette_[static_cast<std::size_t>(p[0]) * 4];
            n = hasKey_ ? 4 : 3;
            if (channels >= 3) {
                std::copy_n(entry, channels, out);
                continue;
            }
            std::copy_n(entry, 4, p);
        } else if (hasKey_) {
            // The constructor refuses a key in images with alpha, so n is 1 or 3 here and p[n] is
            // the free slot for the alpha.
            const bool keyed =
                n == 1 ? p[0] == key_[0] : (p[0] == key_[0] && p[1] == key_[1] && p[2] == key_[2]);
            p[n] = keyed ? 0 : 255;
            ++n;
        }
        convert(p, n, out, channels_);
    }
}

}  // namespace engine
