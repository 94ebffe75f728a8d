// Texture: an image the renderer draws: a name, a size in pixels and pixel rows (top first) in one of
// these formats:
// - Rgba: 4 bytes a pixel, straight alpha, or premultiplied when Pixels::premultiplied says so (a
//   file's translucent image, premultiplied where it is decoded);
// - Alpha: one byte of coverage of white (vector-font glyphs);
// - TwoTone: 2 bytes a pixel, for images whose every colour lies between two (a bitmap font page:
//   white fill, dark outline and the soft edges between): tone x alpha / 255, then alpha. The colour
//   is low + (high - low) x tone / 255. Decoding picks it when it reproduces the image to within one
//   step of premultiplied colour.
// - Rgb: 3 bytes a pixel, for an image without a transparent pixel (a background): opaque, so it is
//   drawn with blending off and hides what lies under it.
// - Rgb565, Rgba4444: 2 bytes a pixel, one 16-bit word in the machine's byte order (texel_format.h),
//   for images the asset build found lose nothing visible at fewer bits: Rgb565 is opaque like Rgb,
//   Rgba4444 holds premultiplied colour.
// The renderer uploads each texture once, keyed by its unique id, and frees the GPU copy when the
// Texture is destroyed.
//
// Two kinds:
// - In memory (made from a pixel buffer: tests, the vector-font glyph atlas). The buffer is the only
//   copy and stays for the texture's life; mutablePixels() + markChanged() edit it, and the renderer
//   uploads the changed rows again.
// - From a file (Assets::texture). The size is known at once (from the file's header); the pixels
//   come from a DecodeJob that the asset decoder's threads may already be running. pixels() waits
//   for it (running it here if no worker has started). After uploading, the renderer calls
//   releasePixels(), so only the GPU copy stays; a later pixels() (a lost GL context) decodes the
//   file again.
// pixels() and the editing calls belong to the drawing thread; pixels() throws AssetError naming the
// file when it cannot be decoded.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/geometry.h"

namespace engine {

class DecodeJob;

enum class PixelFormat { Rgba, Alpha, TwoTone, Rgb, Rgb565, Rgba4444 };
int bytesPerPixel(PixelFormat format);
// True for formats without alpha: every pixel covers what lies under it.
inline bool isOpaque(PixelFormat format) {
    return format == PixelFormat::Rgb || format == PixelFormat::Rgb565;
}

struct Pixels {
    std::vector<std::uint8_t> bytes;
    PixelFormat format = PixelFormat::Rgba;
    std::array<std::uint8_t, 3> low{}, high{};  // TwoTone: the colours at tone 0 and tone 255
    // Rgba: the colour is already multiplied by alpha, as the renderer draws it (a file's
    // translucent image, premultiplied on the decoding thread), so the upload sends it as it is.
    bool premultiplied = false;
    // Pixels a decode queue's worker made hold its place (decode_queue.h) until they are freed.
    std::shared_ptr<void> decodePlace = nullptr;
};

struct Texture {
    using Decode = std::function<Pixels()>;

    // In memory: `pixels` holds width * height pixels of `format`.
    Texture(std::string name, int width, int height, std::vector<std::uint8_t> pixels,
            PixelFormat format = PixelFormat::Rgba);
    Texture(std::string name, int width, int height, Pixels pixels);
    // From a file: `pending` makes the pixels the first time; `reload` makes them again after
    // releasePixels(). `format` is what they will be when that is known before decoding (the
    // manifest's two-byte formats), else Rgba until they are decoded.
    Texture(std::string name, int width, int height, std::shared_ptr<DecodeJob> pending, Decode reload,
            PixelFormat format = PixelFormat::Rgba);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    std::string name;
    int width = 0;
    int height = 0;
    std::uint64_t id = 0;  // unique per instance
    // What the asset build measured of an image with alpha (texel rectangles, origin at the top
    // left): rectangles whose every texel is fully opaque, and rectangles outside which every texel
    // is fully transparent (none: the whole image may draw). The renderer uses them to leave out
    // pixels that would not change the picture (occlusion.h).
    std::vector<Rect> opaqueAreas;
    std::vector<Rect> drawnAreas;

    const std::vector<std::uint8_t>& pixels() const { return decoded().bytes; }
    // The pixels with their format (for a file, the format is known once decoded).
    const Pixels& decoded() const;
    // Known once decoded, and before for an image the manifest gives a two-byte format.
    PixelFormat format() const { return pixels_.format; }
    // True when pixels() would not wait: in memory, or decoded by a worker.
    bool pixelsReady() const;
    // True while a CPU copy is held or being made (in memory, decoded, decoding, or queued).
    bool holdsPixels() const;
    // From a file whose decode has failed (pixels() throws the error).
    bool decodeFailed() const;
    bool isFromFile() const { return static_cast<bool>(reload_); }
    // From a file: frees the CPU copy (pixels() decodes the file again if asked). In memory: nothing.
    void releasePixels() const;
    // From a file whose pixels are neither held nor being made (after releasePixels): a new decode
    // job for the caller to queue, which pixels() then waits for. nullptr otherwise.
    std::shared_ptr<DecodeJob> startDecode() const;

    // In memory only: the pixels to edit in place; call markChanged() with the rows touched.
    std::vector<std::uint8_t>& mutablePixels() { return pixels_.bytes; }
    void markChanged(int firstRow, int endRow);
    // The rows changed since the last call, as [first, end); first == end when none.
    std::pair<int, int> takeChangedRows() const;
    // Whether rows were changed that the renderer has not taken yet.
    bool hasChangedRows() const { return changedFirst_ != changedEnd_; }

    // Called with the id of every texture being destroyed (the renderer sets it to free GPU copies).
    static std::function<void(std::uint64_t)>& destroyedHook();

  private:
    mutable Pixels pixels_;
    mutable std::shared_ptr<DecodeJob> pending_;
    Decode reload_;
    mutable int changedFirst_ = 0, changedEnd_ = 0;
};

// A named rectangle of a texture: a sheet frame, or an image file's place in its texture (the whole
// texture, or a rectangle of the atlas the asset build packed it into).
struct SpriteFrame {
    std::string name;
    std::shared_ptr<const Texture> texture;
    Rect rect;  // pixels, origin at the texture's top left
    // Where the image that `rect` was measured in starts in the texture: (0, 0) unless that image
    // (the file itself, or a sheet's image) was packed into an atlas.
    Vec2 imageOrigin;
    // The art a bleeding sprite may show around `rect` (it holds `rect`): `rect` itself unless the
    // image's file holds scenery beyond the image (see Assets::image).
    Rect bleed;
};

}  // namespace engine
