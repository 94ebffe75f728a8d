/*
 * Walks a PNG's chunks from the signature to IEND and throws at the first thing out of place, so
 * that later readers can follow the length fields without bounds checks of their own.
 * checkPngStructure() does the walk and collects the size and the two-tone colours;
 * checkPngChecksums() runs it first, then goes over the same chunks again to compare CRCs. Bytes
 * after the IEND chunk are not looked at.
 */
#include "engine/assets/png_structure.h"

#include <array>
#include <cstring>

#include "engine/assets/assets.h"

namespace engine {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The largest side we accept: far above any image of the game, and within what GPUs upload.
constexpr std::uint32_t kMaxSide = 16384;

// CRC-32 as PNG computes it over a chunk's type and data (polynomial 0xEDB88320).
std::uint32_t chunkCrc(const std::uint8_t* bytes, std::size_t length) {
    // Built on the first call and shared by later ones. Entry n is what eight single-bit steps,
    // lowest bit first, make of byte n, so the loop below can take a whole byte at a time.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The register starts with all bits set and is inverted at the end, both part of the PNG
    // definition; without either, no stored CRC would match.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) c = table[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

}  // namespace

PngHeader checkPngStructure(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const std::size_t size = bytes.size();
    if (size < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0)
        throw AssetError(name, "not a valid PNG image (no PNG signature)");
    PngHeader header;
    bool sawData = false;
    std::size_t pos = 8;
    for (int index = 0;; ++index) {
        // 12 is the smallest chunk: length, type and CRC of 4 bytes each. pos never passes size,
        // because each length is checked before pos moves, so the subtraction can't wrap.
        if (size - pos < 12)
            throw AssetError(name, "not a valid PNG image (truncated: it ends before its IEND chunk)");
        const std::uint32_t length = be32(&bytes[pos]);
        const std::string type(reinterpret_cast<const char*>(&bytes[pos + 4]), 4);
        // Compared by subtraction, since adding a huge length to pos could overflow where
        // std::size_t has 32 bits. The line above guarantees at least 12 bytes left.
        if (length > 0x7fffffffu || length > size - pos - 12)
            throw AssetError(name, "not a valid PNG image (truncated: chunk \"" + type +
                                       "\" runs past the end of the file)");
        const std::uint8_t* data = &bytes[pos + 8];
        if (index == 0) {
            if (type != "IHDR" || length != 13)
                throw AssetError(name, "not a valid PNG image (it does not start with an IHDR chunk)");
            // The mask keeps the conversion to int in range even for a bad value; the checks that
            // follow look at the unmasked number and refuse it.
            header.width = static_cast<int>(be32(data) & 0x7fffffffu);
            header.height = static_cast<int>(be32(data + 4) & 0x7fffffffu);
            if (be32(data) == 0 || be32(data + 4) == 0 || be32(data) > 0x7fffffffu ||
                be32(data + 4) > 0x7fffffffu)
                throw AssetError(name, "not a valid PNG image (invalid size in its IHDR chunk)");
            if (be32(data) > kMaxSide || be32(data + 4) > kMaxSide)
                throw AssetError(name, "image too large (" + std::to_string(be32(data)) + " x " +
                                           std::to_string(be32(data + 4)) + " pixels; at most " +
                                           std::to_string(kMaxSide) + " a side)");
        } else if (type == "toNe") {
            // The chunk is fixed at two RGB triples, low then high. sawData enforces that the
            // colours are known before any pixel data.
            if (length != 6 || sawData)
                throw AssetError(name,
                                 "not a valid PNG image (its two-tone chunk must hold 6 bytes and come "
                                 "before the image data)");
            header.twoTone = true;
            std::memcpy(header.low.data(), data, 3);
            std::memcpy(header.high.data(), data + 3, 3);
        } else if (type == "IDAT") {
            // Image data that starts with an empty chunk is not something any encoder writes, and
            // decoders handle it poorly.
            if (length == 0 && !sawData)
                throw AssetError(name,
                                 "not a valid PNG image (its image data starts with an empty IDAT chunk)");
            sawData = true;
        } else if (type == "IEND") {
            if (!sawData) throw AssetError(name, "not a valid PNG image (no IDAT chunk)");
            // The way out for a sound file. Every other pass moves pos on by at least 12 bytes, so
            // the loop ends here or in a throw.
            return header;
        }
        pos += 12 + static_cast<std::size_t>(length);
    }
}

PngHeader checkPngChecksums(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // Must come first: the loop below trusts the length fields, which this call has shown to stay
    // inside the file.
    const PngHeader header = checkPngStructure(name, bytes);
    for (std::size_t pos = 8; pos + 12 <= bytes.size();) {
        const std::uint32_t length = be32(&bytes[pos]);
        const std::string type(reinterpret_cast<const char*>(&bytes[pos + 4]), 4);
        // The CRC covers the type and the data but not the length field, hence 4 + length bytes
        // from pos + 4. The stored value follows the data, at pos + 8 + length.
        if (chunkCrc(&bytes[pos + 4], 4 + std::size_t{length}) != be32(&bytes[pos + 8 + length]))
            throw AssetError(name, "not a valid PNG image (chunk \"" + type +
                                       "\" fails its checksum: the file is damaged)");
        if (type == "IEND") break;
        pos += 12 + std::size_t{length};
    }
    return header;
}

}  // namespace engine
