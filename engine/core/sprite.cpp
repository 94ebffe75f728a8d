/*
 * Turns a region of a texture into one coloured quad per draw. The ways of choosing an image, by
 * file or by frame, end in setTextureAndRect, which stores texture, region, bleed area and image
 * origin together and sizes the node to the region. setTextureRect then moves the region within
 * that image, so it relies on the origin stored earlier. appendQuads only reads this state.
 */
#include "engine/core/sprite.h"

#include "engine/assets/assets.h"
#include "engine/assets/texture.h"
#include "engine/core/director.h"
#include "engine/core/draw_list.h"

namespace engine {

Sprite::Sprite() {
    setAnchorPoint({0.5f, 0.5f});
}

std::unique_ptr<Sprite> Sprite::createFromFile(const std::string& file) {
    auto s = std::make_unique<Sprite>();
    s->setImageFile(file);
    return s;
}

std::unique_ptr<Sprite> Sprite::createFromFrame(const std::string& frameName) {
    auto s = std::make_unique<Sprite>();
    s->setFrame(frameName);
    return s;
}

void Sprite::setImageFile(const std::string& file) {
    SpriteFrame place = Director::get().assets().image(file);
    setTextureAndRect(std::move(place.texture), place.rect, file, place.imageOrigin, place.bleed);
}

void Sprite::setFrame(const std::string& frameName) {
    setFrame(Director::get().assets().spriteFrame(frameName));
}

void Sprite::setFrame(const SpriteFrame& frame) {
    setTextureAndRect(frame.texture, frame.rect, frame.name, frame.imageOrigin, frame.bleed);
}

// Shifts the rect from image to texture pixels: with the image's origin at (100, 40), an x of 8
// becomes 108. getTextureRect subtracts the same origin.
void Sprite::setTextureRect(const Rect& pixelsFromTopLeft) {
    rect_ = Rect(pixelsFromTopLeft.origin.x + imageOrigin_.x, pixelsFromTopLeft.origin.y + imageOrigin_.y,
                 pixelsFromTopLeft.size.width, pixelsFromTopLeft.size.height);
    // The old margins belonged to the old region; equal rects leave none.
    bleed_ = rect_;
    setContentSize(pixelsFromTopLeft.size);
}

Rect Sprite::getTextureRect() const {
    return Rect(rect_.origin.x - imageOrigin_.x, rect_.origin.y - imageOrigin_.y, rect_.size.width,
                rect_.size.height);
}

void Sprite::setTextureAndRect(std::shared_ptr<const Texture> texture, const Rect& rect,
                               std::string imageName, Vec2 imageOrigin, const Rect& bleed) {
    texture_ = std::move(texture);
    rect_ = rect;
    // A bleed area must contain the rect, or the margins in appendQuads would turn negative and
    // shrink the quad. Otherwise the rect itself stands in, giving zero margins.
    const bool holdsRect = bleed.getMinX() <= rect.getMinX() && bleed.getMinY() <= rect.getMinY() &&
                           bleed.getMaxX() >= rect.getMaxX() && bleed.getMaxY() >= rect.getMaxY();
    bleed_ = holdsRect ? bleed : rect;
    imageName_ = std::move(imageName);
    imageOrigin_ = imageOrigin;
    setContentSize(rect.size);
}

void Sprite::appendQuads(const AffineTransform& toWorld, DrawList& out) const {
    if (!texture_ || texture_->width <= 0 || texture_->height <= 0) return;
    const Size size = getContentSize();
    const float tw = static_cast<float>(texture_->width);
    const float th = static_cast<float>(texture_->height);
    // A bleeding sprite shows the art around its image: the quad grows by the margins (texture
    // pixels are content points), the left margin going right when mirrored.
    const Rect& shown = bleeds() ? bleed_ : rect_;
    // For a rect spanning x 10 to 30 and a bleed of 8 to 33, left is 2 and right 3, so a 20-wide
    // sprite spans -2 to 23, or -3 to 22 when mirrored.
    float left = rect_.getMinX() - shown.getMinX(), right = shown.getMaxX() - rect_.getMaxX();
    const float top = rect_.getMinY() - shown.getMinY(), bottom = shown.getMaxY() - rect_.getMaxY();
    float u0 = shown.getMinX() / tw, u1 = shown.getMaxX() / tw;
    const float vTop = shown.getMinY() / th, vBottom = shown.getMaxY() / th;
    if (flipX_) {
        std::swap(u0, u1);
        std::swap(left, right);
    }

    const Color3B c = getColor();
    const std::uint8_t a = getOpacity();
    Quad q;
    // The quad does not share ownership, so the texture must outlive the draw list's use.
    q.texture = texture_.get();
    const float x0 = -left, x1 = size.width + right, y0 = -bottom, y1 = size.height + top;
    const Vec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {vBottom, vBottom, vTop, vTop};
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = toWorld.apply(corners[i]);
        q.v[i] = Vertex{p.x, p.y, us[i], vs[i], c.r, c.g, c.b, a};
    }
    out.push_back(q);
}

}  // namespace engine
