// BrowserImages: the browser's own PNG decoder for the renderer (PlatformImages), which decodes off
// the main thread while the page goes on, where the engine's decoder would hold the main thread
// for a long task. It takes only the files whose pixels the browser gives exactly as the engine's
// decoder does (browserForm): 8-bit RGB or RGBA, not interlaced, without the chunks that would
// have a browser adjust its colours; every other image is left to the engine. Every texture it
// uploads holds the very bytes the engine's decoder would have made, in the manifest's texel format.
// - RGB files at 8 bits a channel: createImageBitmap, uploaded with texImage2D from the bitmap as RGB.
// - Every other taken file (RGBA atlases and icons; RGB files the manifest puts in RGB565):
//   ImageDecoder with premultiplyAlpha "none", whose frame, copied in its own channel order, holds
//   the file's straight RGBA (or RGB and an unused byte) exactly (a bitmap or a frame converted to
//   RGBA does not: their alpha goes through premultiplied storage). At 8 bits the rows are copied
//   into the engine in one step, made into its pixels as the engine's decoder makes them
//   (pixelsFromRgba: compacted, premultiplied) in the next and uploaded in the one after; in a
//   two-byte format they are packed as the engine's decoder packs them (packRow) in bands over
//   several steps, straight from the browser's copy, and uploaded once whole; so none of them is a
//   long task. An image that pixelsFromRgba finds two-tone is left to the engine (its upload needs
//   the renderer's tones), and so is an RGB file the manifest puts in RGBA4444.
//
//   BrowserImages images(director.assets());
//   renderer.setPlatformImages(&images);   // prepareScene() then starts and waits for the decodes
//
// The file is read through Assets (its content checked against the manifest) before the browser
// sees it. Module.fletchwayImagesUploaded counts the images that went up from the browser's
// decoder, Module.fletchwayImagesFromRgba those of them that came as rows, and
// Module.fletchwayImagesPacked those that went up in a two-byte format.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/texel_format.h"
#include "engine/assets/texture.h"
#include "engine/render/renderer.h"

namespace engine {

class Assets;

// How the browser decodes `png` to exactly the engine's pixels: Rgb for 8-bit RGB, Rgba for 8-bit
// RGBA (no palette, no grey, no transparent colour), not interlaced, and without the chunks that
// would have a browser adjust its colours (gamma, chromaticities, an ICC or sRGB profile,
// significant bits); None for anything else.
enum class BrowserForm { None, Rgb, Rgba };
BrowserForm browserForm(const std::vector<std::uint8_t>& png);

class BrowserImages : public PlatformImages {
  public:
    explicit BrowserImages(Assets& assets) : assets_(assets) {}
    ~BrowserImages() override;
    BrowserImages(const BrowserImages&) = delete;
    BrowserImages& operator=(const BrowserImages&) = delete;

    Status status(const Texture& texture) override;
    std::optional<PixelFormat> uploadBound(const Texture& texture) override;
    void forget(std::uint64_t textureId) override;

  private:
    struct Entry {
        BrowserForm form = BrowserForm::None;  // None: left to the engine
        Texels texels = Texels::Full;          // as the manifest chose
        // Decoded to rows at 8 bits: they are in the engine (`rows`, width x height x 4 bytes in
        // RGBA order), then made into `pixels` (`formed`). In a two-byte format they are packed
        // into `pixels` from the browser's copy, `packedRows` of them so far.
        std::unique_ptr<std::uint8_t[]> rows;
        std::size_t packedRows = 0;
        bool formed = false;
        Pixels pixels;
    };
    // Whether `entry` decodes to rows (else to a bitmap).
    static bool decodesToRows(const Entry& entry);
    // Copies the decoded rows of `texture` into `entry.rows`, in RGBA (or RGBX) order; false when
    // they did not come.
    bool takeRows(const Texture& texture, Entry& entry);
    // Makes the engine's pixels of `entry.rows`; false when they are two-tone.
    static bool form(const Texture& texture, Entry& entry);
    // Two-byte formats: packs the next bands of the decoded rows, still in the browser, into
    // `entry.pixels` (`formed` once whole); false when the rows are not there.
    static bool packBands(const Texture& texture, Entry& entry);

    Assets& assets_;
    std::unordered_map<std::uint64_t, Entry> taken_;  // by texture id
};

}  // namespace engine
