// TrueTypeFont: a TTF/OTF file read with stb_truetype. Text is laid out into glyph quads whose
// bitmaps live in one glyph atlas per font: an alpha-only texture (white coverage) that fills as new
// glyphs are met, so changing a text rasterises only glyphs never seen before and uploads only the
// atlas rows they landed in.
//
//   TextRun run = font->layout("12:34", 20, TextAlign::Center, 2);  // 20 pt at 2 pixels a point
//   for (const PlacedGlyph& g : run.glyphs) draw font->atlas() at g.dest from g.src
//
// A glyph is cached for its exact size and sub-pixel offset, so a run draws the same pixels as the
// text rasterised in one piece. When the atlas is full it is cleared and generation() changes: runs
// laid out before must be laid out again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/base/geometry.h"
#include "engine/base/text_align.h"

namespace engine {

struct PlacedGlyph {
    Rect dest;  // points, origin at the bottom left of the run
    Rect src;   // atlas pixels, origin top left
};

struct TextRun {
    std::vector<PlacedGlyph> glyphs;
    Size size;  // points; the raster's extent (whole pixels at the given density)
    std::uint64_t generation = 0;
};

class TrueTypeFont {
  public:
    // Throws AssetError naming `fileName` if the data is not a usable font.
    TrueTypeFont(std::string fileName, std::vector<std::uint8_t> data);
    ~TrueTypeFont();
    const std::string& fileName() const { return fileName_; }

    // Lays out `text` (with '\n' line breaks) at `fontSize` points, lines aligned by `align`.
    // `pixelsPerPoint` sets the raster density (2 gives crisp text on a 2x frame). Adds missing
    // glyphs to the atlas (the atlas is a cache: laying out is logically const).
    TextRun layout(const std::string& text, float fontSize, TextAlign align, float pixelsPerPoint) const;

    // The atlas: one texture for the font's life, growing taller in place (glyph rectangles stay).
    const std::shared_ptr<Texture>& atlas() const;
    std::uint64_t generation() const;

  private:
    struct Impl;
    std::string fileName_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
