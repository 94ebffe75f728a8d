// TrueTypeFont: a TTF/OTF file read with stb_truetype. Text is laid out into glyph quads whose
// bitmaps live in one glyph atlas per font: an alpha-only texture (white coverage) that starts small
// and grows with what is drawn, so changing a text rasterises only glyphs never seen before and
// uploads only the atlas rows they landed in.
//
//   Size extent = font->measure("12:34", 20, TextAlign::Center, 2);  // no rasterising
//   TextRun run = font->layout("12:34", 20, TextAlign::Center, 2);   // 20 pt at 2 pixels a point
//   for (const PlacedGlyph& g : run.glyphs) draw *g.texture at g.dest from g.src
//
// A glyph is cached for its exact size and sub-pixel offset, so a run draws the same pixels as the
// text rasterised in one piece. The atlas's sides are powers of two: it starts at kFirstAtlasSide
// and doubles a side (the narrower one first) when a new glyph does not fit, keeping every glyph at
// its place; the texture coordinates of what is on it change with its size, its texels do not.
// When glyphs no label holds (see hold()) take half of a full atlas, or at kMaxAtlasSide, it starts
// again empty instead (generation() changes: runs laid out before must be laid out again, and only
// what is drawn comes back). A glyph too big for the largest atlas, or one that does not fit even
// once the atlas has started again, gets a texture of its own.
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
    Rect src;   // texture pixels, origin top left
    // The font's atlas, or a glyph's own texture; owned by the font, valid while generation() is
    // the run's.
    const Texture* texture = nullptr;
    std::uint32_t slot = 0;  // the glyph's place in the font's cache
};

struct TextRun {
    std::vector<PlacedGlyph> glyphs;
    Size size;  // points; the raster's extent (whole pixels at the given density)
    std::uint64_t generation = 0;
};

class TrueTypeFont {
  public:
    static constexpr int kFirstAtlasSide = 64;
    static constexpr int kMaxAtlasSide = 2048;

    // Throws AssetError naming `fileName` if the data is not a usable font.
    TrueTypeFont(std::string fileName, std::vector<std::uint8_t> data);
    ~TrueTypeFont();
    const std::string& fileName() const { return fileName_; }

    // The extent in points of `text` laid out as layout() would, without rasterising a glyph.
    Size measure(const std::string& text, float fontSize, TextAlign align, float pixelsPerPoint) const;

    // Lays out `text` (with '\n' line breaks) at `fontSize` points, lines aligned by `align`.
    // `pixelsPerPoint` sets the raster density (2 gives crisp text on a 2x frame). Adds missing
    // glyphs to the atlas (the atlas is a cache: laying out is logically const).
    TextRun layout(const std::string& text, float fontSize, TextAlign align, float pixelsPerPoint) const;

    // The atlas: one texture object for the font's life, resized in place as it grows or starts again.
    const std::shared_ptr<Texture>& atlas() const;
    std::uint64_t generation() const;

    // Counts, over every font, the changes that move the texture coordinates of glyphs already laid
    // out: an atlas growing or starting again. A draw list built while it changed must be built again.
    static std::uint64_t atlasChanges();

    // Glyphs in use: a label holds each glyph (PlacedGlyph::slot) of the run it draws and lets it go
    // when its text changes or it is destroyed (`generation` the run's: after a start again there is
    // nothing to let go). A full atlas where glyphs no one holds take half starts again.
    void hold(std::uint32_t slot) const;
    void letGo(std::uint32_t slot, std::uint64_t generation) const;

  private:
    struct Impl;
    std::string fileName_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
