// Text labels.
//
// BitmapLabel draws text with a bitmap font (BMFont text ".fnt" + page PNG): glyph metrics,
// kerning, line height, explicit newlines, and an optional maximum line width in the label's own
// (unscaled) units at which lines break between words (a single word longer than the width gets a
// line of its own). Lines are left-aligned or centred within the widest line. The content size is
// the laid-out text's size. Anchor (0.5, 0.5) by default. The font's own colours are shown
// (node colour multiplies them; white by default).
//
// TtfLabel draws text with a vector font (TTF/OTF, through stb_truetype) at a font size in points,
// optionally inside a fixed box with horizontal and vertical alignment; it is tinted with the node
// colour. Its content size is the box, or the text's extent when no box is given (each side of
// the box that is 0 follows the text). The text is laid out at 2 pixels per point as one quad per
// glyph on the font's glyph atlas (one texture, so a label is one draw call and a new text
// rasterises only glyphs not seen before) and shown at its size in points. Its glyphs are rasterised
// when it is first drawn, not when its text is set. Anchor (0.5, 0.5) by default.
//
// Both throw AssetError when the font file is missing or malformed; setString() replaces the text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/text_align.h"
#include "engine/core/node.h"

namespace engine {

struct Texture;
class BitmapFont;
class TrueTypeFont;
struct TextRun;

class BitmapLabel : public Node {
  public:
    BitmapLabel(const std::string& text, const std::string& fontFile, float maxLineWidth = 0.0f,
                TextAlign align = TextAlign::Left);
    static std::unique_ptr<BitmapLabel> create(const std::string& text, const std::string& fontFile,
                                               float maxLineWidth = 0.0f, TextAlign align = TextAlign::Left) {
        return std::make_unique<BitmapLabel>(text, fontFile, maxLineWidth, align);
    }

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    const std::string& getFontFile() const { return fontFile_; }
    void setMaxLineWidth(float w);
    float getMaxLineWidth() const { return maxLineWidth_; }
    void setAlignment(TextAlign a);
    TextAlign getAlignment() const { return align_; }
    // Number of laid-out lines (after wrapping).
    int getLineCount() const { return lineCount_; }

    void appendQuads(const AffineTransform& toWorld, DrawList& out) const override;

  private:
    struct Glyph {
        Rect dest;  // label-local points, origin bottom left
        Rect src;   // page pixels, origin top left
        int page = 0;
    };
    void relayout();

    std::string text_;
    std::string fontFile_;
    float maxLineWidth_;
    TextAlign align_;
    std::shared_ptr<const BitmapFont> font_;
    std::vector<Glyph> glyphs_;
    int lineCount_ = 0;
};

class TtfLabel : public Node {
  public:
    TtfLabel(const std::string& text, const std::string& fontFile, float fontSize, Size box = Size(0, 0),
             TextAlign hAlign = TextAlign::Left, VerticalAlign vAlign = VerticalAlign::Top);
    ~TtfLabel() override;
    TtfLabel(const TtfLabel&) = delete;
    TtfLabel& operator=(const TtfLabel&) = delete;
    static std::unique_ptr<TtfLabel> create(const std::string& text, const std::string& fontFile,
                                            float fontSize, Size box = Size(0, 0),
                                            TextAlign hAlign = TextAlign::Left,
                                            VerticalAlign vAlign = VerticalAlign::Top) {
        return std::make_unique<TtfLabel>(text, fontFile, fontSize, box, hAlign, vAlign);
    }

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    const std::string& getFontFile() const { return fontFile_; }
    float getFontSize() const { return fontSize_; }

    void appendQuads(const AffineTransform& toWorld, DrawList& out) const override;

  private:
    struct Glyph {
        Rect dest;                         // label-local points
        Rect src;                          // texture pixels, origin top left
        const Texture* texture = nullptr;  // the font's atlas, or the glyph's own texture
        std::uint32_t slot = 0;            // its place in the font's cache
    };
    void relayout();
    void placeGlyphs(const TextRun& run) const;
    // Lets the font's atlas reuse the room of the glyphs drawn so far.
    void letGoGlyphs() const;

    std::string text_;
    std::string fontFile_;
    float fontSize_;
    Size box_;
    TextAlign hAlign_;
    VerticalAlign vAlign_;
    std::shared_ptr<const TrueTypeFont> font_;
    // The glyphs on the font's atlas, placed (and held) when first drawn; placed again when the
    // atlas has started again since.
    mutable std::vector<Glyph> glyphs_;
    mutable std::uint64_t generation_ = 0;
    mutable bool glyphsPlaced_ = false;
    Rect textRect_;  // where the text sits in the label, points
};

}  // namespace engine
