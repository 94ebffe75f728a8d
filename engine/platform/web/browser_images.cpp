#include "engine/platform/web/browser_images.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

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

// Starts decoding `size` bytes of PNG at `bytes` under `id` to rows of four bytes a pixel
// (ImageDecoder, straight alpha): Module.fletchwayImages[id].rows holds them once decoded, in the
// frame's own channel order (`bgra` when it is BGRA or BGRX: converted to RGBA by copyTo, the alpha
// would go through premultiplied storage and lose a step on some pixels), or failed. An `opaque`
// file (no alpha) may come as RGBX or BGRX, its fourth byte unused; a file with alpha only as RGBA
// or BGRA. 0 when the browser has no ImageDecoder.
// clang-format off
EM_JS(int, fw_image_decode_rows, (double id, const std::uint8_t* bytes, int size, int opaque), {
    if (typeof ImageDecoder !== "function") return 0;
    var images = Module.fletchwayImages = Module.fletchwayImages || {};
    var entry = {rows : null, bgra : false, failed : false};
    var decoder;
    try {
        decoder = new ImageDecoder({data : HEAPU8.slice(bytes, bytes + size), type : "image/png",
                                    premultiplyAlpha : "none", colorSpaceConversion : "none"});
    } catch (e) {
        return 0;
    }
    images[id] = entry;
    decoder.decode().then(function(result) {
        var frame = result.image;
        var width = frame.codedWidth, height = frame.codedHeight, format = frame.format;
        var formats = opaque ? ["RGBA", "BGRA", "RGBX", "BGRX"] : ["RGBA", "BGRA"];
        if (formats.indexOf(format) < 0) {
            frame.close();
            throw new Error("frames of " + format);
        }
        var rows = new Uint8Array(frame.allocationSize());
        return frame.copyTo(rows).then(function(layout) {
            frame.close();
            if (layout.length !== 1 || layout[0].offset !== 0 || layout[0].stride !== width * 4 ||
                rows.length !== width * height * 4)
                throw new Error("rows with gaps");
            if (images[id] !== entry) return;  // forgotten meanwhile
            entry.rows = rows;
            entry.bgra = format === "BGRA" || format === "BGRX";
        }, function(e) {
            frame.close();
            throw e;
        });
    }).catch(function() { entry.failed = true; }).finally(function() { decoder.close(); });
    return 1;
});
// clang-format on

// 0 while `id` decodes, 1 once its bitmap or rows are there, 2 when it failed or is unknown.
// clang-format off
EM_JS(int, fw_image_state, (double id), {
    var entry = Module.fletchwayImages && Module.fletchwayImages[id];
    return !entry || entry.failed ? 2 : entry.bitmap || entry.rows ? 1 : 0;
});
// clang-format on

// Copies the decoded rows of `id` (`size` bytes) to `out` and lets them go: 1 when they are in RGBA
// order, 2 in BGRA order, 0 when there are none of that size.
// clang-format off
EM_JS(int, fw_image_take_rows, (double id, std::uint8_t* out, int size), {
    var images = Module.fletchwayImages;
    var entry = images && images[id];
    if (!entry || !entry.rows) return 0;
    delete images[id];
    if (entry.rows.length !== size) return 0;
    HEAPU8.set(entry.rows, out);
    return entry.bgra ? 2 : 1;
});
// clang-format on

// Copies `size` bytes of the decoded rows of `id` from byte `offset` to `out`, keeping them: 1 when
// they are in RGBA (or RGBX) order, 2 in BGRA (or BGRX) order, 0 when there are none of `total`
// bytes.
// clang-format off
EM_JS(int, fw_image_copy_rows, (double id, std::uint8_t* out, int total, int offset, int size), {
    var entry = Module.fletchwayImages && Module.fletchwayImages[id];
    if (!entry || !entry.rows || entry.rows.length !== total || offset + size > total) return 0;
    HEAPU8.set(entry.rows.subarray(offset, offset + size), out);
    return entry.bgra ? 2 : 1;
});
// clang-format on

// clang-format off
EM_JS(void, fw_image_count, (int rows, int packed), {
    Module.fletchwayImagesUploaded = (Module.fletchwayImagesUploaded || 0) + 1;
    if (rows) Module.fletchwayImagesFromRgba = (Module.fletchwayImagesFromRgba || 0) + 1;
    if (packed) Module.fletchwayImagesPacked = (Module.fletchwayImagesPacked || 0) + 1;
});
// clang-format on

// Uploads the bitmap of `id` into the bound texture as RGB, 8 bits a channel (a bitmap ignores the
// flip and premultiply unpack settings), and lets the bitmap go; 0 when there is none or WebGL
// refused it.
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
    return 1;
});
// clang-format on

// Uploads `size` bytes of pixels at `pixels` (two-byte aligned), rows of `width` x `height` in the
// `form` of UploadForm, into the bound texture.
// clang-format off
EM_JS(void, fw_image_upload_pixels, (const std::uint8_t* pixels, int size, int width, int height, int form), {
    var format = form === 1 || form === 2 ? GLctx.RGB : GLctx.RGBA;
    var type = form === 2 ? GLctx.UNSIGNED_SHORT_5_6_5 : form === 3 ? GLctx.UNSIGNED_SHORT_4_4_4_4 : GLctx.UNSIGNED_BYTE;
    var data = form >= 2 ? HEAPU16.subarray(pixels >> 1, (pixels + size) >> 1) : HEAPU8.subarray(pixels, pixels + size);
    GLctx.pixelStorei(GLctx.UNPACK_ALIGNMENT, 1);
    GLctx.texImage2D(GLctx.TEXTURE_2D, 0, format, width, height, 0, format, type, data);
});
// clang-format on

// clang-format off
EM_JS(void, fw_image_forget, (double id), {
    var images = Module.fletchwayImages;
    var entry = images && images[id];
    if (!entry) return;
    delete images[id];
    if (entry.bitmap) entry.bitmap.close();
    entry.rows = null;
});
// clang-format on

// The `form` argument of fw_image_upload_pixels for pixels of `format` (Rgba, Rgb, Rgb565, Rgba4444).
int uploadForm(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb:
            return 1;
        case PixelFormat::Rgb565:
            return 2;
        case PixelFormat::Rgba4444:
            return 3;
        default:
            return 0;
    }
}

// Packing to a two-byte format goes in bands of about this many pixels, each row packed straight
// into the image's buffer at its own row (so the dither's phase is the whole image's), as many bands
// as fit in kPackSliceMs a call: the whole of a background at once would be a long task on a phone.
constexpr std::size_t kBandPixels = 32 * 1024;
constexpr double kPackSliceMs = 3.0;

// Swaps the first and third byte of each of `count` pixels of four bytes: BGRA to RGBA.
void swapRedAndBlue(std::uint8_t* pixels, std::size_t count) {
    for (std::uint8_t *p = pixels, *end = p + count * 4; p < end; p += 4) {
        const std::uint8_t blue = p[0];
        p[0] = p[2];
        p[2] = blue;
    }
}

std::uint32_t bigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

BrowserForm browserForm(const std::vector<std::uint8_t>& png) {
    static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    constexpr std::size_t kIhdrEnd = 8 + 8 + 13;  // signature, IHDR's length and type, its data
    if (png.size() < kIhdrEnd + 4 || !std::equal(kSignature.begin(), kSignature.end(), png.begin()))
        return BrowserForm::None;
    if (bigEndian(&png[8]) != 13 || std::memcmp(&png[12], "IHDR", 4) != 0) return BrowserForm::None;
    const std::uint8_t depth = png[24], colourType = png[25], interlace = png[28];
    if (depth != 8 || (colourType != 2 && colourType != 6) || interlace != 0) return BrowserForm::None;
    // The chunks before the image data: none that a browser would act on and stb_image ignores.
    static const char* const kColourChunks[] = {"tRNS", "gAMA", "cHRM", "iCCP", "sRGB", "sBIT"};
    for (std::size_t at = kIhdrEnd + 4; at + 8 <= png.size();) {
        const std::uint32_t length = bigEndian(&png[at]);
        const char* type = reinterpret_cast<const char*>(&png[at + 4]);
        if (std::memcmp(type, "IDAT", 4) == 0) return colourType == 2 ? BrowserForm::Rgb : BrowserForm::Rgba;
        for (const char* chunk : kColourChunks)
            if (std::memcmp(type, chunk, 4) == 0) return BrowserForm::None;
        if (length > png.size() - at - 12) return BrowserForm::None;
        at += 12 + std::size_t{length};
    }
    return BrowserForm::None;
}

BrowserImages::~BrowserImages() {
    for (const auto& [id, entry] : taken_)
        if (entry.form != BrowserForm::None) fw_image_forget(static_cast<double>(id));
}

PlatformImages::Status BrowserImages::status(const Texture& texture) {
    const auto id = static_cast<double>(texture.id);
    auto it = taken_.find(texture.id);
    if (it == taken_.end()) {
        // Read (and checked) as the engine's decoder would read it.
        const std::vector<std::uint8_t> bytes = assets_.readFile(texture.name);
        Entry entry;
        entry.form = browserForm(bytes);
        entry.texels = assets_.texelsOf(texture.name);
        // Only an image with alpha has an RGBA copy to go to 4444 from.
        if (entry.form == BrowserForm::Rgb && entry.texels == Texels::Rgba4444)
            entry.form = BrowserForm::None;
        const int size = static_cast<int>(bytes.size());
        const bool opaque = entry.form == BrowserForm::Rgb;
        const bool started = entry.form == BrowserForm::None ? false
                             : opaque && entry.texels == Texels::Full
                                 ? fw_image_decode(id, bytes.data(), size) != 0
                                 : fw_image_decode_rows(id, bytes.data(), size, opaque ? 1 : 0) != 0;
        if (!started) entry.form = BrowserForm::None;
        it = taken_.emplace(texture.id, std::move(entry)).first;
    }
    Entry& entry = it->second;
    if (entry.form == BrowserForm::None) return Status::NotTaken;
    if (entry.formed) return Status::Ready;
    // 8 bits: the rows in the engine are made into its pixels in this step, and go up in the next.
    // Two bytes: the rows are packed band by band, from the browser's copy, and go up once whole.
    if (entry.rows) {
        if (form(texture, entry)) return Status::Decoding;
    } else if (entry.packedRows > 0) {
        if (packBands(texture, entry)) return Status::Decoding;
    } else {
        switch (fw_image_state(id)) {
            case 0:
                return Status::Decoding;
            case 1:
                if (!decodesToRows(entry)) return Status::Ready;
                if (entry.texels == Texels::Full ? takeRows(texture, entry) : packBands(texture, entry))
                    return Status::Decoding;
                break;
            default:
                break;
        }
    }
    // The engine's decoder takes it (and reports a bad file by name).
    fw_image_forget(id);
    entry = Entry{};
    return Status::NotTaken;
}

bool BrowserImages::decodesToRows(const Entry& entry) {
    return entry.form == BrowserForm::Rgba || entry.texels != Texels::Full;
}

bool BrowserImages::takeRows(const Texture& texture, Entry& entry) {
    // The rows come into a buffer left uninitialised (a zero-filled vector cost more than the copy).
    const std::size_t size =
        static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height) * 4;
    std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[size]);
    const int order = fw_image_take_rows(static_cast<double>(texture.id), rows.get(), static_cast<int>(size));
    if (order == 0) return false;
    if (order == 2) swapRedAndBlue(rows.get(), size / 4);
    entry.rows = std::move(rows);
    return true;
}

bool BrowserImages::packBands(const Texture& texture, Entry& entry) {
    const auto width = static_cast<std::size_t>(texture.width),
               height = static_cast<std::size_t>(texture.height);
    const auto id = static_cast<double>(texture.id);
    const std::size_t bandRows = std::max<std::size_t>(1, kBandPixels / width);
    const RowLayout layout = entry.form == BrowserForm::Rgb ? RowLayout::Rgbx : RowLayout::Rgba;
    if (entry.pixels.bytes.empty()) entry.pixels.bytes.resize(width * height * 2);
    std::vector<std::uint8_t> band(bandRows * width * 4);
    const double until = emscripten_get_now() + kPackSliceMs;
    do {
        const std::size_t first = entry.packedRows, rows = std::min(bandRows, height - first);
        const int order =
            fw_image_copy_rows(id, band.data(), static_cast<int>(width * height * 4),
                               static_cast<int>(first * width * 4), static_cast<int>(rows * width * 4));
        if (order == 0) return false;
        if (order == 2) swapRedAndBlue(band.data(), rows * width);
        for (std::size_t r = 0; r < rows; ++r)
            packRow(texture.name, band.data() + r * width * 4, layout, width, first + r, entry.texels,
                    entry.pixels.bytes.data() + (first + r) * width * 2);
        entry.pixels.format = packedFormat(entry.texels);
        entry.packedRows += rows;
    } while (entry.packedRows < height && emscripten_get_now() < until);
    if (entry.packedRows == height) {
        fw_image_forget(id);  // the browser's rows are of no more use
        entry.formed = true;
    }
    return true;
}

bool BrowserImages::form(const Texture& texture, Entry& entry) {
    const std::size_t size =
        static_cast<std::size_t>(texture.width) * static_cast<std::size_t>(texture.height) * 4;
    entry.pixels = pixelsFromRgba(std::vector<std::uint8_t>(entry.rows.get(), entry.rows.get() + size));
    entry.formed = entry.pixels.format == PixelFormat::Rgba || entry.pixels.format == PixelFormat::Rgb;
    entry.rows.reset();
    return entry.formed;
}

std::optional<PixelFormat> BrowserImages::uploadBound(const Texture& texture) {
    auto it = taken_.find(texture.id);
    if (it == taken_.end() || it->second.form == BrowserForm::None) return std::nullopt;
    Entry& entry = it->second;
    std::optional<PixelFormat> uploaded;
    if (entry.formed) {
        fw_image_upload_pixels(entry.pixels.bytes.data(), static_cast<int>(entry.pixels.bytes.size()),
                               texture.width, texture.height, uploadForm(entry.pixels.format));
        uploaded = entry.pixels.format;
    } else if (fw_image_upload(static_cast<double>(texture.id)) != 0) {
        uploaded = PixelFormat::Rgb;
    }
    if (!uploaded) {
        fw_image_forget(static_cast<double>(texture.id));
        entry = Entry{};  // the engine's decoder takes it over
        return std::nullopt;
    }
    fw_image_count(entry.formed ? 1 : 0, entry.texels != Texels::Full ? 1 : 0);
    taken_.erase(it);  // asked again (after an eviction), the file is decoded anew
    return uploaded;
}

void BrowserImages::forget(std::uint64_t textureId) {
    auto it = taken_.find(textureId);
    if (it == taken_.end()) return;
    if (it->second.form != BrowserForm::None) fw_image_forget(static_cast<double>(textureId));
    taken_.erase(it);
}

}  // namespace engine
