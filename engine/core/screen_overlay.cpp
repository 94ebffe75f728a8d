// The engine-drawn overlay: a dim layer and centred lines of a bitmap font, over the scene.
#include "engine/core/screen_overlay.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "engine/assets/assets.h"
#include "engine/assets/bitmap_font.h"
#include "engine/assets/texture.h"
#include "engine/core/director.h"

namespace engine {

namespace {

// Heights in frame pixels, as shares of the frame's shorter side.
constexpr float kNoticeLineShare = 1.0f / 16.0f;
constexpr float kTitleLineShare = 1.0f / 7.0f;
constexpr float kSmallestLine = 14.0f;
constexpr std::uint8_t kNoticeDim = 190;
constexpr std::uint8_t kFrameDim = 150;

// Frame pixels (origin bottom left) to design points, for one frame and design area.
struct FrameToDesign {
    float scale = 1;             // frame pixels per design point
    float left = 0, bottom = 0;  // the design area's corner, in frame pixels

    FrameToDesign(Size frame, Size design, const Insets& safe) {
        const Viewport vp = computeShowAllViewport(frame, design, safe);
        scale = vp.scale > 0 ? vp.scale : 1;
        left = vp.x;
        bottom = frame.height - vp.y - vp.height;
    }
    float x(float px) const { return (px - left) / scale; }
    float y(float py) const { return (py - bottom) / scale; }
};

void pushRect(float x0, float y0, float x1, float y1, std::uint8_t alpha, DrawList& out) {
    Quad q;
    q.bleeds = true;  // the full-frame dim covers the borders as well
    const float xs[4] = {x0, x1, x1, x0};
    const float ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) q.v[i] = Vertex{xs[i], ys[i], 0, 0, 0, 0, 0, alpha};
    out.push_back(q);
}

// One laid-out line (or wrapped lines) of text: its glyphs in font pixels and its size.
struct Block {
    TextLayout layout;
    float pixelsPerFontPixel = 1;  // frame pixels
    float width() const { return layout.size.width * pixelsPerFontPixel; }
    float height() const { return layout.size.height * pixelsPerFontPixel; }
};

// Glyph quads of `block` with its bottom left at frame pixel (left, bottom).
void pushText(const BitmapFont& font, const Block& block, float left, float bottom, const FrameToDesign& map,
              DrawList& out) {
    const float k = block.pixelsPerFontPixel;
    for (const LaidOutGlyph& g : block.layout.glyphs) {
        const auto page = static_cast<std::size_t>(g.page);
        if (page >= font.pages.size() || !font.pages[page]) continue;
        const Texture& tex = *font.pages[page];
        if (tex.width <= 0 || tex.height <= 0) continue;
        const float tw = static_cast<float>(tex.width), th = static_cast<float>(tex.height);
        const float u0 = g.src.getMinX() / tw, u1 = g.src.getMaxX() / tw;
        const float vTop = g.src.getMinY() / th, vBottom = g.src.getMaxY() / th;
        const float x0 = map.x(left + g.dest.getMinX() * k), x1 = map.x(left + g.dest.getMaxX() * k);
        const float y0 = map.y(bottom + g.dest.getMinY() * k), y1 = map.y(bottom + g.dest.getMaxY() * k);
        Quad q;
        q.texture = &tex;
        q.v[0] = Vertex{x0, y0, u0, vBottom};
        q.v[1] = Vertex{x1, y0, u1, vBottom};
        q.v[2] = Vertex{x1, y1, u1, vTop};
        q.v[3] = Vertex{x0, y1, u0, vTop};
        out.push_back(q);
    }
}

}  // namespace

void ScreenOverlay::setFont(std::string fontFile) {
    fontFile_ = std::move(fontFile);
    font_.reset();
    fontFailed_ = false;
}

void ScreenOverlay::show(std::vector<std::string> lines, Style style) {
    lines_ = std::move(lines);
    style_ = style;
    shown_ = true;
}

void ScreenOverlay::hide() {
    shown_ = false;
    lines_.clear();
}

const BitmapFont* ScreenOverlay::font() const {
    if (font_ || fontFailed_ || fontFile_.empty()) return font_.get();
    try {
        font_ = Director::get().assets().bitmapFont(fontFile_);
    } catch (const std::exception& e) {
        fontFailed_ = true;  // said once; the overlay then draws its dim layer only
        std::fprintf(stderr, "overlay: %s\n", e.what());
    }
    return font_.get();
}

void ScreenOverlay::setImages(std::vector<Image> images) {
    images_ = std::move(images);
}

void ScreenOverlay::appendImages(DrawList& out, Size framePixels, Size design, const Insets& safe) const {
    const FrameToDesign map(framePixels, design, safe);
    for (const Image& image : images_) {
        SpriteFrame frame;
        try {
            frame = Director::get().assets().image(image.file);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "overlay: %s\n", e.what());  // the image stays undrawn
            continue;
        }
        const Texture* tex = frame.texture.get();
        if (tex == nullptr || tex->width <= 0 || tex->height <= 0) continue;
        const float tw = static_cast<float>(tex->width), th = static_cast<float>(tex->height);
        const float u0 = frame.rect.getMinX() / tw, u1 = frame.rect.getMaxX() / tw;
        const float vTop = frame.rect.getMinY() / th, vBottom = frame.rect.getMaxY() / th;
        const Rect& r = image.pixels;  // top left origin: y grows downwards
        const float x0 = map.x(r.getMinX()), x1 = map.x(r.getMaxX());
        const float y0 = map.y(framePixels.height - r.getMaxY()),
                    y1 = map.y(framePixels.height - r.getMinY());
        Quad q;
        q.texture = tex;
        q.bleeds = true;
        q.v[0] = Vertex{x0, y0, u0, vBottom};
        q.v[1] = Vertex{x1, y0, u1, vBottom};
        q.v[2] = Vertex{x1, y1, u1, vTop};
        q.v[3] = Vertex{x0, y1, u0, vTop};
        out.push_back(q);
    }
}

void ScreenOverlay::appendTo(DrawList& out, Size framePixels, Size design, const Insets& safe) const {
    if (framePixels.width <= 0 || framePixels.height <= 0) return;
    appendLines(out, framePixels, design, safe);
    appendImages(out, framePixels, design, safe);
}

void ScreenOverlay::appendLines(DrawList& out, Size framePixels, Size design, const Insets& safe) const {
    if (!shown_) return;
    const FrameToDesign map(framePixels, design, safe);
    const float shorter = std::min(framePixels.width, framePixels.height);
    const float area = design.width * map.scale;  // the design area's width in frame pixels
    const BitmapFont* f = font();

    // Lays out line `i` at `lineHeight` frame pixels a line, wrapped to `maxWidth` frame pixels.
    const auto block = [&](std::size_t i, float lineHeight, float maxWidth) {
        Block b;
        if (f == nullptr || f->lineHeight() <= 0) return b;
        b.pixelsPerFontPixel = std::max(lineHeight, kSmallestLine) / static_cast<float>(f->lineHeight());
        b.layout = f->layout(lines_[i], maxWidth / b.pixelsPerFontPixel, TextAlign::Center);
        return b;
    };

    if (style_ == Style::FullFrame) {
        pushRect(map.x(0), map.y(0), map.x(framePixels.width), map.y(framePixels.height), kFrameDim, out);
        std::vector<Block> blocks;
        float total = 0;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            blocks.push_back(block(i, shorter * (i == 0 ? kTitleLineShare : kNoticeLineShare), area * 0.9f));
            total += blocks.back().height();
        }
        float top = (framePixels.height + total) / 2;
        for (const Block& b : blocks) {
            top -= b.height();
            if (f != nullptr) pushText(*f, b, (framePixels.width - b.width()) / 2, top, map, out);
        }
        return;
    }

    // A notice: a box at the bottom edge of the design area, which every frame shows whole.
    const float lineHeight = shorter * kNoticeLineShare;
    const float pad = lineHeight * 0.5f;
    std::vector<Block> blocks;
    float textWidth = 0, textHeight = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        blocks.push_back(block(i, lineHeight, area * 0.9f - 2 * pad));
        textWidth = std::max(textWidth, blocks.back().width());
        textHeight += blocks.back().height();
    }
    const float boxWidth = textWidth + 2 * pad, boxHeight = std::max(textHeight, lineHeight) + 2 * pad;
    const float boxLeft = map.left + (area - boxWidth) / 2;
    const float boxBottom = map.bottom + lineHeight * 0.5f;
    pushRect(map.x(boxLeft), map.y(boxBottom), map.x(boxLeft + boxWidth), map.y(boxBottom + boxHeight),
             kNoticeDim, out);
    float top = boxBottom + boxHeight - pad;
    for (const Block& b : blocks) {
        top -= b.height();
        if (f != nullptr) pushText(*f, b, map.left + (area - b.width()) / 2, top, map, out);
    }
}

}  // namespace engine
