// Bitmap-font and vector-font labels.
#include "engine/core/label.h"

#include "engine/assets/assets.h"
#include "engine/assets/bitmap_font.h"
#include "engine/assets/texture.h"
#include "engine/assets/true_type_font.h"
#include "engine/core/director.h"
#include "engine/core/draw_list.h"

namespace engine {

namespace {

// Vector-font text is rasterised at this density so it stays crisp on a 2x frame.
constexpr float kTtfPixelsPerPoint = 2.0f;

// One textured quad: `dest` in the node's local points, `src` in texture pixels from the top left.
void pushQuad(const AffineTransform& toWorld, const Texture& tex, const Rect& dest, const Rect& src,
              Color3B c, std::uint8_t alpha, DrawList& out) {
    // An empty texture would make the divisions below divide by zero, so it draws nothing.
    if (tex.width <= 0 || tex.height <= 0) return;
    const float tw = static_cast<float>(tex.width), th = static_cast<float>(tex.height);
    const float u0 = src.getMinX() / tw, u1 = src.getMaxX() / tw;
    // Texture rows run downwards while node points run upwards, so the bottom corners of the quad
    // take vBottom. For a 100 pixel high texture, a source from y 10 with height 20 gives vTop 0.1
    // and vBottom 0.3.
    const float vTop = src.getMinY() / th, vBottom = src.getMaxY() / th;
    const Vec2 corners[4] = {{dest.getMinX(), dest.getMinY()},
                             {dest.getMaxX(), dest.getMinY()},
                             {dest.getMaxX(), dest.getMaxY()},
                             {dest.getMinX(), dest.getMaxY()}};
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {vBottom, vBottom, vTop, vTop};
    Quad q;
    // The quad keeps only a pointer, so the texture must outlive the draw list's use of it.
    q.texture = &tex;
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = toWorld.apply(corners[i]);
        q.v[i] = Vertex{p.x, p.y, us[i], vs[i], c.r, c.g, c.b, alpha};
    }
    out.push_back(q);
}

}  // namespace

// ---------------------------------------------------------------- BitmapLabel

BitmapLabel::BitmapLabel(const std::string& text, const std::string& fontFile, float maxLineWidth,
                         TextAlign align)
    : text_(text), fontFile_(fontFile), maxLineWidth_(maxLineWidth), align_(align) {
    setAnchorPoint({0.5f, 0.5f});
    // The font must be set before relayout(), which dereferences it.
    font_ = Director::get().assets().bitmapFont(fontFile_);
    relayout();
}

void BitmapLabel::setString(const std::string& text) {
    // The same text would give the same layout, so the work is skipped.
    if (text == text_) return;
    text_ = text;
    relayout();
}

void BitmapLabel::setMaxLineWidth(float w) {
    maxLineWidth_ = w;
    relayout();
}

void BitmapLabel::setAlignment(TextAlign a) {
    align_ = a;
    relayout();
}

// Rebuilds everything derived from the text, font, width and alignment: glyphs, line count and
// content size. Each setter that changes one of these must end here, since drawing uses the stored
// glyphs as they are.
void BitmapLabel::relayout() {
    const TextLayout layout = font_->layout(text_, maxLineWidth_, align_);
    glyphs_.clear();
    glyphs_.reserve(layout.glyphs.size());
    for (const LaidOutGlyph& g : layout.glyphs) glyphs_.push_back(Glyph{g.dest, g.src, g.page});
    lineCount_ = layout.lineCount;
    setContentSize(layout.size);
}

void BitmapLabel::appendQuads(const AffineTransform& toWorld, DrawList& out) const {
    const Color3B c = getColor();
    const std::uint8_t alpha = getOpacity();
    for (const Glyph& g : glyphs_) {
        const auto page = static_cast<std::size_t>(g.page);
        // A glyph whose page is out of range or not loaded is skipped while the others still draw.
        // A negative page number becomes a huge unsigned value in the cast, so the same range test
        // rejects it.
        if (page >= font_->pages.size() || !font_->pages[page]) continue;
        pushQuad(toWorld, *font_->pages[page], g.dest, g.src, c, alpha, out);
    }
}

// ---------------------------------------------------------------- TtfLabel

TtfLabel::TtfLabel(const std::string& text, const std::string& fontFile, float fontSize, Size box,
                   TextAlign hAlign, VerticalAlign vAlign)
    : text_(text), fontFile_(fontFile), fontSize_(fontSize), box_(box), hAlign_(hAlign), vAlign_(vAlign) {
    setAnchorPoint({0.5f, 0.5f});
    font_ = Director::get().assets().trueTypeFont(fontFile_);
    relayout();
}

void TtfLabel::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    relayout();
}

void TtfLabel::relayout() {
    // Only measured here: the glyphs are rasterised when the label is first drawn.
    const Size text = font_->measure(text_, fontSize_, hAlign_, kTtfPixelsPerPoint);
    // Each axis of the box that is given (> 0) fixes that side of the content; the text sits in it
    // by the alignments. A side not given follows the text.
    const Size content(box_.width > 0 ? box_.width : text.width, box_.height > 0 ? box_.height : text.height);
    float x = 0, y = 0;
    if (hAlign_ == TextAlign::Center)
        x = (content.width - text.width) * 0.5f;
    else if (hAlign_ == TextAlign::Right)
        x = content.width - text.width;
    if (vAlign_ == VerticalAlign::Top)
        y = content.height - text.height;
    else if (vAlign_ == VerticalAlign::Center)
        y = (content.height - text.height) * 0.5f;
    textRect_ = Rect(x, y, text.width, text.height);
    setContentSize(content);
    letGoGlyphs();
    glyphsPlaced_ = false;
}

TtfLabel::~TtfLabel() {
    letGoGlyphs();
}

void TtfLabel::letGoGlyphs() const {
    for (const Glyph& g : glyphs_) font_->letGo(g.slot, generation_);
    glyphs_.clear();
}

void TtfLabel::placeGlyphs(const TextRun& run) const {
    letGoGlyphs();
    generation_ = run.generation;
    glyphsPlaced_ = true;
    if (textRect_.size.width <= 0 || textRect_.size.height <= 0) return;
    for (const PlacedGlyph& g : run.glyphs) {
        font_->hold(g.slot);
        glyphs_.push_back(
            Glyph{Rect(g.dest.origin.x + textRect_.origin.x, g.dest.origin.y + textRect_.origin.y,
                       g.dest.size.width, g.dest.size.height),
                  g.src, g.texture, g.slot});
    }
}

void TtfLabel::appendQuads(const AffineTransform& toWorld, DrawList& out) const {
    // Drawn for the first time since the text changed, or the atlas has started again since: the
    // glyphs go in (again).
    if (!glyphsPlaced_ || font_->generation() != generation_)
        placeGlyphs(font_->layout(text_, fontSize_, hAlign_, kTtfPixelsPerPoint));
    for (const Glyph& g : glyphs_)
        pushQuad(toWorld, *g.texture, g.dest, g.src, getColor(), getOpacity(), out);
}

}  // namespace engine
