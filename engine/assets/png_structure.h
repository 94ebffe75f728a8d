// The chunk structure of a PNG file, checked before any decoder sees its bytes: the signature, an
// IHDR chunk first, every chunk inside the file, image data present, and an IEND chunk, so that a
// truncated or crafted file is refused with a clear reason.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct PngHeader {
    int width = 0;
    int height = 0;
    // A two-tone image (a bitmap-font page) holds grey+alpha tones and a "toNe" chunk before its
    // image data naming the colours of tone 0 and tone 255 (6 bytes: low RGB, high RGB).
    bool twoTone = false;
    std::array<std::uint8_t, 3> low{}, high{};
};

// Throws AssetError naming `name` when `bytes` is not a structurally sound PNG; returns the size
// its IHDR chunk gives.
PngHeader checkPngStructure(const std::string& name, const std::vector<std::uint8_t>& bytes);

// checkPngStructure, and also every chunk's CRC, so that a damaged byte anywhere in the file (a
// bad download, a bad disk) is found. The launch check of the asset pack uses it, so a broken
// install fails at once rather than at the screen that first draws the image; decoding does not
// repeat it.
PngHeader checkPngChecksums(const std::string& name, const std::vector<std::uint8_t>& bytes);

}  // namespace engine
