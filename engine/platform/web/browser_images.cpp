#include "engine/platform/web/browser_images.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/assets/assets.h"
#include "engine/assets/texture.h"

namespace engine {

namespace {

// Starts decoding `size` bytes of PNG at `bytes` under `id` (a texture id, exact as a double):
// Module.fletchwayImages[id] holds the bitmap once decoded, or failed. 0 when the browser has no
// createImageBitmap.
// clang-format off
EM_JS(int, fw_image_decode, (double id, const std::uint8_t* bytes, int size), {
    if (typeof createImageBitmap !== "function" || typeof Blob !== "function") return 0;
    var images = Module.fletchwayImages = Module.fletchwayImages || {};
    var entry = {bitmap : null, failed : false};
    images[id] = entry;
    var blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {type : "image/png"});
    createImageBitmap(blob, {premultiplyAlpha : "none", colorSpaceConversion : "none"}).then(
        function(bitmap) {
            if (images[id] === entry) entry.bitmap = bitmap;
            else bitmap.close();  // forgotten meanwhile
        },
        function() { entry.failed = true; });
    return 1;
});
// clang-format on

// 0 while `id` decodes, 1 once its bitmap is there, 2 when it failed or is unknown.
// clang-format off
EM_JS(int, fw_image_state, (double id), {
    var entry = Module.fletchwayImages && Module.fletchwayImages[id];
    return !entry || entry.failed ? 2 : entry.bitmap ? 1 : 0;
});
// clang-format on

// Uploads the bitmap of `id` into the bound texture as RGB, 8 bits a channel (a bitmap ignores the
// flip and premultiply unpack settings), and lets the bitmap go; 0 when there is none or WebGL
// refused it. Module.fletchwayImagesUploaded counts the uploads.
// clang-format off
EM_JS(int, fw_image_upload, (double id), {
    var images = Module.fletchwayImages;
    var entry = images && images[id];
    if (!entry || !entry.bitmap) return 0;
    delete images[id];
    try {
        GLctx.texImage2D(GLctx.TEXTURE_2D, 0, GLctx.RGB, GLctx.RGB, GLctx.UNSIGNED_BYTE, entry.bitmap);
    } catch (e) {
        return 0;
    } finally {
        entry.bitmap.close();
    }
    Module.fletchwayImagesUploaded = (Module.fletchwayImagesUploaded || 0) + 1;
    return 1;
});
// clang-format on

// clang-format off
EM_JS(void, fw_image_forget, (double id), {
    var images = Module.fletchwayImages;
    var entry = images && images[id];
    if (!entry) return;
    delete images[id];
    if (entry.bitmap) entry.bitmap.close();
});
// clang-format on

std::uint32_t bigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

bool takesExactly(const std::vector<std::uint8_t>& png) {
    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr std::size_t kIhdrEnd = 8 + 8 + 13;  // signature, IHDR's length and type, its data
    if (png.size() < kIhdrEnd + 4 || !std::equal(kSignature.begin(), kSignature.end(), png.begin()))
        return false;
    if (bigEndian(&png[8]) != 13 || std::memcmp(&png[12], "IHDR", 4) != 0) return false;
    const std::uint8_t depth = png[24], colourType = png[25], interlace = png[28];
    if (depth != 8 || colourType != 2 || interlace != 0) return false;
    // The chunks before the image data: none that a browser would act on and stb_image ignores.
    static const char* const kColourChunks[] = {"tRNS", "gAMA", "cHRM", "iCCP", "sRGB", "sBIT"};
    for (std::size_t at = kIhdrEnd + 4; at + 8 <= png.size();) {
        const std::uint32_t length = bigEndian(&png[at]);
        const char* type = reinterpret_cast<const char*>(&png[at + 4]);
        if (std::memcmp(type, "IDAT", 4) == 0) return true;
        for (const char* chunk : kColourChunks)
            if (std::memcmp(type, chunk, 4) == 0) return false;
        if (length > png.size() - at - 12) return false;
        at += 12 + std::size_t{length};
    }
    return false;
}

BrowserImages::~BrowserImages() {
    for (const auto& [id, taken] : taken_)
        if (taken) fw_image_forget(static_cast<double>(id));
}

PlatformImages::Status BrowserImages::status(const Texture& texture) {
    auto it = taken_.find(texture.id);
    if (it == taken_.end()) {
        // Read (and checked) as the engine's decoder would read it. An image the manifest puts in
        // fewer bits a texel is packed by the engine.
        const std::vector<std::uint8_t> bytes = assets_.readFile(texture.name);
        const bool taken = assets_.texelsOf(texture.name) == Texels::Full && takesExactly(bytes) &&
                           fw_image_decode(static_cast<double>(texture.id), bytes.data(),
                                           static_cast<int>(bytes.size())) != 0;
        it = taken_.emplace(texture.id, taken).first;
    }
    if (!it->second) return Status::NotTaken;
    switch (fw_image_state(static_cast<double>(texture.id))) {
        case 0:
            return Status::Decoding;
        case 1:
            return Status::Ready;
        default:
            // The engine's decoder takes it (and reports a bad file by name).
            fw_image_forget(static_cast<double>(texture.id));
            it->second = false;
            return Status::NotTaken;
    }
}

bool BrowserImages::uploadBound(const Texture& texture) {
    auto it = taken_.find(texture.id);
    if (it == taken_.end() || !it->second) return false;
    if (fw_image_upload(static_cast<double>(texture.id)) == 0) {
        it->second = false;  // the engine's decoder takes it over
        return false;
    }
    taken_.erase(it);  // asked again (after an eviction), the file is decoded anew
    return true;
}

void BrowserImages::forget(std::uint64_t textureId) {
    auto it = taken_.find(textureId);
    if (it == taken_.end()) return;
    if (it->second) fw_image_forget(static_cast<double>(textureId));
    taken_.erase(it);
}

}  // namespace engine
