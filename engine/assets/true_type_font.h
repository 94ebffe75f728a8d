// TrueTypeFont: a TTF/OTF file read with stb_truetype, rasterising text to an alpha texture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/core/geometry.h"
#include "engine/core/label.h"

namespace engine {

class TrueTypeFont {
  public:
    // Throws AssetError naming `fileName` if the data is not a usable font.
    TrueTypeFont(std::string fileName, std::vector<std::uint8_t> data);
    ~TrueTypeFont();
    const std::string& fileName() const { return fileName_; }

    struct Rendered {
        std::shared_ptr<Texture> texture;  // white RGB with the glyph coverage as alpha
        Size size;                         // in points (the texture may be rasterised at a higher density)
    };
    // Rasterises `text` (with '\n' line breaks) at `fontSize` points, lines aligned by `align`.
    // `pixelsPerPoint` sets the raster density (2 gives crisp text on a 2x frame).
    Rendered render(const std::string& text, float fontSize, TextAlign align, float pixelsPerPoint) const;

  private:
    struct Impl;
    std::string fileName_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
