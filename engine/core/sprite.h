// Sprite: a node that shows an image, a sprite-sheet frame, or a sub-rectangle of either.
//
// Usage:
//   auto s = Sprite::createFromFile("arrow.png");        // whole image file
//   auto f = Sprite::createFromFrame("archer1.png");     // frame of a loaded sheet (Assets::addSpriteFrames)
//   s->setImageFile("other.png"); s->setFrame("archer4.png"); s->setTextureRect({0, 0, 50, 100});
// The content size is the image's (frame's, rectangle's) size in pixels, read as points. Sprites
// anchor at their centre by default. Loading failures throw AssetError (see engine/assets/assets.h).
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
    // left of the current image or frame origin's texture). Each resets the content size.
    void setImageFile(const std::string& file);
    void setFrame(const std::string& frameName);
    void setFrame(const SpriteFrame& frame);
    void setTextureRect(const Rect& pixelsFromTopLeft);

    const std::shared_ptr<const Texture>& getTexture() const { return texture_; }
    Rect getTextureRect() const { return rect_; }

    // Mirror the image inside its box (does not change the bounding box).
    void setFlippedX(bool f) { flipX_ = f; }
    bool isFlippedX() const { return flipX_; }

    void appendQuads(const AffineTransform& toWorld, DrawList& out) const override;
    std::string getImageName() const override { return imageName_; }

  protected:
    void setTextureAndRect(std::shared_ptr<const Texture> texture, const Rect& rect, std::string imageName);

  private:
    std::shared_ptr<const Texture> texture_;
    Rect rect_;  // pixels, origin at the texture's top left
    std::string imageName_;
    bool flipX_ = false;
};

}  // namespace engine
