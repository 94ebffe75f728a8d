#include "engine/assets/png_structure.h"

#include <cstring>

#include "engine/assets/assets.h"

namespace engine {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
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
        if (size - pos < 12)
            throw AssetError(name, "not a valid PNG image (truncated: it ends before its IEND chunk)");
        const std::uint32_t length = be32(&bytes[pos]);
        const std::string type(reinterpret_cast<const char*>(&bytes[pos + 4]), 4);
        if (length > 0x7fffffffu || length > size - pos - 12)
            throw AssetError(name, "not a valid PNG image (truncated: chunk \"" + type +
                                       "\" runs past the end of the file)");
        const std::uint8_t* data = &bytes[pos + 8];
        if (index == 0) {
            if (type != "IHDR" || length != 13)
                throw AssetError(name, "not a valid PNG image (it does not start with an IHDR chunk)");
            header.width = static_cast<int>(be32(data) & 0x7fffffffu);
            header.height = static_cast<int>(be32(data + 4) & 0x7fffffffu);
            if (be32(data) == 0 || be32(data + 4) == 0 || be32(data) > 0x7fffffffu ||
                be32(data + 4) > 0x7fffffffu)
                throw AssetError(name, "not a valid PNG image (invalid size in its IHDR chunk)");
        } else if (type == "IDAT") {
            // Image data that starts with an empty chunk is not something any encoder writes, and
            // decoders handle it poorly.
            if (length == 0 && !sawData)
                throw AssetError(name,
                                 "not a valid PNG image (its image data starts with an empty IDAT chunk)");
            sawData = true;
        } else if (type == "IEND") {
            if (!sawData) throw AssetError(name, "not a valid PNG image (no IDAT chunk)");
            return header;
        }
        pos += 12 + static_cast<std::size_t>(length);
    }
}

}  // namespace engine
