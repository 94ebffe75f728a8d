// BrowserImages: the browser's own PNG decoder for the renderer (PlatformImages), which decodes off
// the main thread (createImageBitmap) while the page goes on, where the engine's decoder would hold
// the main thread for a long task. It takes only the files whose pixels the browser gives exactly
// as the engine's decoder does, opaque 8-bit RGB ones (backgrounds), so colour premultiplication
// and colour management play no part (takesExactly); every other image is left to the engine.
//
//   BrowserImages images(director.assets());
//   renderer.setPlatformImages(&images);   // prepareScene() then starts and waits for the decodes
//
// The file is read through Assets (its content checked against the manifest) before the browser
// sees it, and uploaded with texImage2D from the decoded bitmap as RGB, 8 bits a channel.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/renderer.h"

namespace engine {

class Assets;

// Whether `png` is a PNG that the browser decodes to exactly the engine's pixels: 8-bit RGB (no
// palette, no alpha, no transparent colour), not interlaced, and without the chunks that would
// have a browser adjust its colours (gamma, chromaticities, an ICC or sRGB profile, significant bits).
bool takesExactly(const std::vector<std::uint8_t>& png);

class BrowserImages : public PlatformImages {
  public:
    explicit BrowserImages(Assets& assets) : assets_(assets) {}
    ~BrowserImages() override;
    BrowserImages(const BrowserImages&) = delete;
    BrowserImages& operator=(const BrowserImages&) = delete;

    Status status(const Texture& texture) override;
    bool uploadBound(const Texture& texture) override;
    void forget(std::uint64_t textureId) override;

  private:
    Assets& assets_;
    std::unordered_map<std::uint64_t, bool> taken_;  // texture id: whether the browser decodes it
};

}  // namespace engine
