// BitmapFont: a parsed BMFont text file (".fnt"): line height, base, page files, glyph metrics and
// kerning pairs, plus the text layout that BitmapLabel uses.
//
//   auto font = BitmapFont::parse("AB64.fnt", text);   // throws AssetError on malformed input
//   TextLayout l = font->layout("Round 1", 0, TextAlign::Center);
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/base/geometry.h"
#include "engine/base/text_align.h"

namespace engine {

struct BitmapGlyph {
    int id = 0;
    int x = 0, y = 0, width = 0, height = 0;  // in the page, pixels from the top left
    int xoffset = 0, yoffset = 0, xadvance = 0;
    int page = 0;
};

struct LaidOutGlyph {
    Rect dest;  // points in the label, origin at the label's bottom left
    Rect src;   // page pixels, origin top left
    int page = 0;
};

struct TextLayout {
    Size size;  // content size of the whole text
    int lineCount = 0;
    std::vector<LaidOutGlyph> glyphs;
};

class BitmapFont {
  public:
    static std::shared_ptr<BitmapFont> parse(const std::string& fileName, const std::string& text);

    int lineHeight() const { return lineHeight_; }
    int base() const { return base_; }
    const std::vector<std::string>& pageFiles() const { return pageFiles_; }
    const BitmapGlyph* glyph(int codepoint) const;
    int kerning(int first, int second) const;

    // Lays out `text` (UTF-8; explicit '\n' breaks lines). maxLineWidth > 0 breaks lines between
    // words so no line is wider than it (a longer single word stands on its own line; the space at
    // a break is dropped). Unknown characters are skipped. A line's width is its pen advance (sum of
    // xadvance plus kerning); lines are aligned within the widest line. The content height is
    // lineCount x lineHeight; an empty text is one empty line.
    TextLayout layout(const std::string& text, float maxLineWidth, TextAlign align) const;

    // Throws AssetError naming `fileName` when a glyph's rectangle is not inside its page texture
    // (called by Assets::bitmapFont once `pages` are loaded).
    void checkGlyphsInsidePages(const std::string& fileName) const;

    // Page textures, loaded by Assets::bitmapFont.
    std::vector<std::shared_ptr<const Texture>> pages;

  private:
    int lineHeight_ = 0;
    int base_ = 0;
    std::vector<std::string> pageFiles_;
    std::map<int, BitmapGlyph> glyphs_;
    std::map<std::pair<int, int>, int> kernings_;
};

// Decodes UTF-8; each invalid byte becomes U+FFFD.
std::vector<char32_t> decodeUtf8(const std::string& text);

}  // namespace engine
