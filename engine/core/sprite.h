// Sprite: a node that shows an image, a sprite-sheet frame, or a sub-rectangle of either.
//
// Usage:
//   auto s = Sprite::createFromFile("arrow.png");        // whole image file
//   auto f = Sprite::createFromFrame("archer1.png");     // frame of a loaded sheet (Assets::addSpriteFrames)
//   s->setImageFile("other.png"); s->setFrame("archer4.png"); s->setTextureRect({0, 0, 50, 100});
// The content size is the image's (frame's, rectangle's) size in pixels, read as points. Sprites
// anchor at their centre by default. Loading failures throw AssetError (see engine/assets/assets.h).
//
// Bleed: an image file may hold scenery around the image the game sees (SpriteFrame::bleed). A
// sprite marked as bleeding (Node::setBleeds) draws that art too, around its content at the same
// scale (mirrored with it), into the frame's borders; its content size, bounding box and texture
// rectangle stay the image's. setTextureRect shows only the rectangle asked for.
#pragma once

#include <memory>
#include <string>

#include "engine/core/node.h"

namespace engine {

struct Texture;
struct SpriteFrame;

class Sprite : public Node {
  public:
    Sprite();
    static std::unique_ptr<Sprite> createFromFile(const std::string& file);
    static std::unique_ptr<Sprite> createFromFrame(const std::string& frameName);

    // Swap the image for a whole file, a sheet frame, or a sub-rectangle (pixels, from the top
    // left of the current image file, or of the sheet image a frame came from). Each resets the
    // content size. Where the asset build packed that image into an atlas changes none of this.
    void setImageFile(const std::string& file);
    void setFrame(const std::string& frameName);
    void setFrame(const SpriteFrame& frame);
    void setTextureRect(const Rect& pixelsFromTopLeft);

    // The texture drawn from (an atlas when the image was packed into one).
    const std::shared_ptr<const Texture>& getTexture() const { return texture_; }
    // The rectangle shown, in pixels from the top left of the image (as setTextureRect takes it).
    Rect getTextureRect() const;

    // Mirror the image inside its box (does not change the bounding box).
    void setFlippedX(bool f) { flipX_ = f; }
    bool isFlippedX() const { return flipX_; }

    void appendQuads(const AffineTransform& toWorld, DrawList& out) const override;
    std::string getImageName() const override { return imageName_; }

  protected:
    // `rect` in pixels of `texture`; `imageOrigin`: where the image that texture rectangles are
    // measured in starts in the texture.
    void setTextureAndRect(std::shared_ptr<const Texture> texture, const Rect& rect, std::string imageName,
                           Vec2 imageOrigin = {}, const Rect& bleed = {});

  private:
    std::shared_ptr<const Texture> texture_;
    Rect rect_;   // pixels, origin at the texture's top left
    Rect bleed_;  // the art drawn when the sprite bleeds (holds rect_), pixels like rect_
    Vec2 imageOrigin_;
    std::string imageName_;
    bool flipX_ = false;
};

}  // namespace engine
