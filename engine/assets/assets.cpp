// Asset lookup, PNG decoding, the texture cache and sheet files.
#include "engine/assets/assets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "engine/assets/asset_pack.h"
#include "engine/assets/bitmap_font.h"
#include "engine/assets/content_hash.h"
#include "engine/assets/decode_queue.h"
#include "engine/assets/png_rows.h"
#include "engine/assets/png_structure.h"
#include "engine/assets/true_type_font.h"

// Private to this file, so that tools and tests may build their own copy of stb_image.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Larger images are refused before decoding: no asset of the game comes near this, and it keeps a
// hostile header from asking for gigabytes.
constexpr int kMaxImageSide = 8192;

// The folder part of an asset name ("fonts/AB64.fnt" -> "fonts/"), to resolve files it names.
std::string folderOf(const std::string& name) {
    // The slash stays on the result, so a caller can append the second name directly; a name
    // without a folder gives an empty prefix.
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

}  // namespace

// The file is also kept apart from the message in file_. Callers that rethrow put the inner text
// into their own, so a message can read: asset "a.png": its atlas cannot be loaded: asset "b.png":
// file not found in the folder.
AssetError::AssetError(const std::string& file, const std::string& fault)
    : std::runtime_error("asset \"" + file + "\": " + fault), file_(file) {}

// Judges the text alone and does not touch the disk, so it can be asked about names found inside
// JSON or font files before they are opened.
bool isSafeAssetName(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    // Joining a rooted path to folder_ with the path operator would drop folder_ altogether, so a
    // leading separator is refused before any join.
    if (name.front() == '/' || name.front() == '\\') return false;
    std::size_t start = 0;
    // The loop takes one part between separators per turn. The last part sets end to the name's
    // size, so start becomes size + 1 and the loop ends; a trailing slash just gives one empty
    // part, which passes.
    while (start <= name.size()) {
        // Both separators split the name on every platform, so a name gets the same answer
        // wherever the game runs.
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        // A part is refused when it is exactly two dots. In "a/../b" that is the part from 2 to 4;
        // "a..b" and "..." pass as ordinary names.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// Starts with a queue of no threads rather than a null pointer, so loadTexture and decodeAhead can
// use decoder_ without a check before setDecodeThreads is called.
Assets::Assets(std::string folder) : folder_(std::move(folder)), decoder_(std::make_unique<DecodeQueue>(0)) {}
// Defined here because destroying a unique_ptr needs the complete DecodeQueue type, which this
// file includes.
Assets::~Assets() = default;

// Answers false instead of throwing, for a refused name, a folder or a disk error alike. readFile
// tells these cases apart in its errors.
bool Assets::exists(const std::string& name) const {
    if (!isSafeAssetName(name)) return false;
    std::error_code ec;
    return fs::is_regular_file(fs::path(folder_) / name, ec);
}

namespace {

// A free function taking folder and hash by argument, so that the reload closure made in
// loadTexture can call it without holding on to an Assets object.
std::vector<std::uint8_t> readAssetFile(const std::string& folder_, const std::string& name,
                                        const std::string& hash) {
    if (!isSafeAssetName(name))
        throw AssetError(name, "not a valid asset name (it must stay inside " + folder_ + ")");
    const fs::path path = fs::path(folder_) / name;
    std::error_code ec;
    // Missing and not a regular file are tested apart, before opening, so that the message says
    // which it was.
    if (!fs::exists(path, ec)) throw AssetError(name, "file not found in " + folder_);
    if (!fs::is_regular_file(path, ec)) throw AssetError(name, "not a regular file in " + folder_);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw AssetError(name, "cannot open " + path.string());
    std::vector<std::uint8_t> bytes;
    // The size comes from seeking to the end. tellg gives -1 on failure, so the value stays signed
    // until it has been checked; cast at once, it would become a huge allocation.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0) throw AssetError(name, "cannot read " + path.string());
    bytes.resize(static_cast<std::size_t>(size));
    // An empty file comes back as an empty vector, for the parser to judge (readPngInfo refuses
    // it). A read that ends short sets the stream's fail state, which the next line turns into an
    // error.
    if (size > 0) in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in) throw AssetError(name, "cannot read " + path.string());
    // The hash is compared with the very bytes that are returned, before any parser sees them.
    checkContentHash(name, bytes, hash);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> Assets::readFile(const std::string& name) const {
    return readAssetFile(folder_, name, contentHash(name));
}

// Null means that the manifest does not list the file or that the folder has no manifest; callers
// then go on with an empty hash and full texels. The pointer refers into manifest_ and stays good
// as long as that vector is unchanged.
const ManifestEntry* Assets::listed(const std::string& name) const {
    // The lookup below parses the manifest, so reading the manifest through readFile would
    // otherwise need its own result first and recurse.
    if (name == kAssetManifest) return nullptr;
    const auto& files = manifestFiles();
    const auto it = files.find(name);
    return it == files.end() ? nullptr : it->second;
}

// Parsed on first use and kept. If parsing throws, manifest_ stays empty, so the next caller tries
// again and gets the error too.
const std::vector<ManifestEntry>& Assets::manifest() const {
    if (!manifest_) manifest_ = readAssetManifest(*this);
    return *manifest_;
}

// An index by name over manifest(), built once. Its values point into the manifest_ vector, which
// must therefore not be changed or replaced afterwards.
const std::unordered_map<std::string, const ManifestEntry*>& Assets::manifestFiles() const {
    if (!listed_) {
        // Filled in a local map and moved over at the end, so a manifest that cannot be read
        // leaves listed_ unset. A folder without a manifest gets an empty index, which is kept.
        std::unordered_map<std::string, const ManifestEntry*> files;
        if (exists(kAssetManifest))
            for (const ManifestEntry& entry : manifest()) files[entry.name] = &entry;
        listed_ = std::move(files);
    }
    return *listed_;
}

const std::string& Assets::contentHash(const std::string& name) const {
    // The function returns a reference, so the answer for an unlisted file must be a string that
    // outlives the call.
    static const std::string kNone;
    const ManifestEntry* file = listed(name);
    return file ? file->hash : kNone;
}

Texels Assets::texelsOf(const std::string& name) const {
    const ManifestEntry* file = listed(name);
    return file ? file->texels : Texels::Full;
}

// Tells whether reading the file now makes sense. Positive answers are remembered in arrived_,
// which spares the disk check on later calls; a negative one is asked again each time.
bool Assets::hasArrived(const std::string& name) const {
    if (!arriveLater_ || arrived_.count(name) != 0) return true;
    // Only a listed file can be still on its way. One that is neither there nor listed counts as
    // arrived, so that reading it reports "file not found" instead of waiting for it. A false
    // answer therefore guarantees that listed(name) is not null, which loadTexture relies on.
    if (!exists(name) && listed(name) != nullptr) return false;
    arrived_.insert(name);
    return true;
}

// Checks the file and gathers what is needed before decoding: size, channels and, for a two-tone
// image, its end colours. No pixels are decoded here.
PngInfo readPngInfo(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) throw AssetError(name, "empty file, not a PNG image");
    // stb_image takes the length as an int, so larger files must be refused before the casts here
    // and in decodeRowsInPlace.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw AssetError(name, "file too large");
    const PngHeader header = checkPngStructure(name, bytes);
    int w = 0, h = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels))
        throw AssetError(name, std::string("not a valid PNG image (") + stbi_failure_reason() + ")");
    // This bound also keeps the arithmetic further on small: at most 8192 x 8192 x 4 = 268,435,456
    // bytes, which still fits an int.
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide)
        throw AssetError(name, "image of " + std::to_string(w) + "x" + std::to_string(h) +
                                   " pixels is outside the supported sizes (1.." +
                                   std::to_string(kMaxImageSide) + ")");
    return PngInfo{w, h, channels, header.twoTone, header.low, header.high};
}

namespace {

struct StbFree {
    // Pixels allocated by stb_image go back through its own free function, also when an error is
    // thrown while they are held.
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};
using StbPixels = std::unique_ptr<unsigned char, StbFree>;

// The image's rows with `channels` bytes a pixel (4: RGBA; 2: grey+alpha), straight alpha, as the
// decoder made them.
StbPixels decodeRowsInPlace(const std::string& name, const std::vector<std::uint8_t>& bytes,
                            const PngInfo& info, int channels) {
    int w = 0, h = 0, inFile = 0;
    StbPixels pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &inFile, channels));
    if (!pixels) throw AssetError(name, std::string("not a valid PNG image (") + stbi_failure_reason() + ")");
    // Callers compute their buffers and row offsets from info, so a decoder that disagrees on the
    // size must not hand its pixels on.
    if (w != info.width || h != info.height)
        throw AssetError(name, "not a valid PNG image (its size changed while decoding)");
    return pixels;
}

std::size_t pixelCount(const PngInfo& info) {
    // Widened before multiplying, so the product is computed as a size_t and not as an int.
    return static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height);
}

// Hands `use(row, y)` the image's rows, top first, `channels` bytes a pixel (stb_image's layout,
// straight alpha), as they are decoded: one row at a time (PngRows), so that no whole 8-bit image
// or inflated file is held beside what the rows are packed into; a file PngRows does not read
// (interlaced, 16 bits a channel) is decoded whole first.
template <typename UseRow>
void forEachRow(const std::string& name, const std::vector<std::uint8_t>& bytes, const PngInfo& info,
                int channels, UseRow use) {
    const auto width = static_cast<std::size_t>(info.width);
    if (PngRows::reads(bytes)) {
        PngRows rows(name, bytes, channels);
        // Checked before the first row, because the loop asks for info.height rows and the
        // receivers write at offsets derived from info.
        if (rows.width() != info.width || rows.height() != info.height)
            throw AssetError(name, "not a valid PNG image (its size changed while decoding)");
        // Rows come strictly in order from next(). Both receivers in this file copy or pack the
        // row before they return, and a new one should do the same.
        for (int y = 0; y < info.height; ++y) use(rows.next(), static_cast<std::size_t>(y));
        return;
    }
    // The whole image stays owned here until the last row has been handed over, then is freed on
    // return.
    const StbPixels whole = decodeRowsInPlace(name, bytes, info, channels);
    for (int y = 0; y < info.height; ++y) {
        const auto row = static_cast<std::size_t>(y);
        use(whole.get() + row * width * static_cast<std::size_t>(channels), row);
    }
}

std::vector<std::uint8_t> decodeRows(const std::string& name, const std::vector<std::uint8_t>& bytes,
                                     const PngInfo& info, int channels) {
    // Rows are stored without padding, so row y starts at y * rowBytes; a 100 pixel wide RGBA
    // image has rows of 400 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(info.width) * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> out(pixelCount(info) * static_cast<std::size_t>(channels));
    forEachRow(name, bytes, info, channels, [&](const std::uint8_t* row, std::size_t y) {
        std::copy_n(row, rowBytes, out.data() + y * rowBytes);
    });
    return out;
}

// The file's rows in the two-byte format the manifest chose (not Full), packed row by row.
Pixels packedPixels(const std::string& name, const std::vector<std::uint8_t>& bytes, const PngInfo& info,
                    Texels texels) {
    const auto width = static_cast<std::size_t>(info.width);
    // A file without alpha is decoded as it is for 565, with no alpha on the way.
    const bool rgb = texels == Texels::Rgb565 && info.channels == 3;
    Pixels out;
    out.format = packedFormat(texels);
    out.bytes.resize(pixelCount(info) * 2);
    // An image with alpha is decoded to four channels even for rgb565, because packRow must see
    // the alpha values to refuse a pixel that is not opaque.
    forEachRow(name, bytes, info, rgb ? 3 : 4, [&](const std::uint8_t* row, std::size_t y) {
        packRow(name, row, rgb ? RowLayout::Rgb : RowLayout::Rgba, width, y, texels,
                out.bytes.data() + y * width * 2);
    });
    return out;
}

}  // namespace

// Gives straight-alpha RGBA whatever the file's form. A two-tone file is decoded as tone and alpha
// and then coloured from its two end colours.
std::vector<std::uint8_t> decodePngRgba(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const PngInfo info = readPngInfo(name, bytes);
    if (!info.twoTone) return decodeRows(name, bytes, info, 4);
    const std::vector<std::uint8_t> toned = decodeRows(name, bytes, info, 2);
    const std::size_t count = toned.size() / 2;
    std::vector<std::uint8_t> rgba(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        const int tone = toned[i * 2];
        for (std::size_t c = 0; c < 3; ++c) {
            const int low = info.low[c];
            // Mixes the ends by tone with rounding: 0 gives low and 255 gives high exactly. With
            // low 10, high 20 and tone 128 it is (2550 + 1280 + 127) / 255 = 15. The sum stays
            // positive even where high is below low, since tone is at most 255.
            rgba[i * 4 + c] =
                static_cast<std::uint8_t>((low * 255 + (info.high[c] - low) * tone + 127) / 255);
        }
        rgba[i * 4 + 3] = toned[i * 2 + 1];
    }
    return rgba;
}

namespace {

// Straight-alpha RGBA multiplied by its alpha in place, rounding as the renderer does; opaque pixels
// stay as they are. Done where the image is decoded (a worker thread), not in the upload.
Pixels premultipliedIfRgba(Pixels pixels) {
    // Other formats pass through unchanged: the opaque ones have no alpha to apply, and a two-tone
    // image has had its tone multiplied already.
    if (pixels.format != PixelFormat::Rgba) return pixels;
    std::vector<std::uint8_t>& b = pixels.bytes;
    for (std::size_t i = 0; i + 3 < b.size(); i += 4) {
        const unsigned a = b[i + 3];
        if (a == 255) continue;
        // Adding 127 before dividing rounds to the nearest value: 200 at alpha 128 gives (25600 +
        // 127) / 255 = 100. At alpha 0 the colour becomes 0.
        for (std::size_t c = 0; c < 3; ++c)
            b[i + c] = static_cast<std::uint8_t>((b[i + c] * a + 127u) / 255u);
    }
    pixels.premultiplied = true;
    return pixels;
}

}  // namespace

// Full has no two-byte form, so callers must branch on it first, as decodePixels does. Asking
// anyway is a programming error and throws logic_error, which the AssetError handlers here do not
// swallow.
PixelFormat packedFormat(Texels texels) {
    if (texels == Texels::Rgba4444) return PixelFormat::Rgba4444;
    if (texels == Texels::Rgb565) return PixelFormat::Rgb565;
    throw std::logic_error("packRows: not a two-byte format");
}

// Packs one row into out, which must have room for width * 2 bytes. Both the row-by-row decoding
// and packRows go through it, so they apply the same checks.
void packRow(const std::string& name, const std::uint8_t* row, RowLayout layout, std::size_t width,
             std::size_t y, Texels texels, std::uint8_t* out) {
    if (packedFormat(texels) == PixelFormat::Rgba4444) {
        // This format stores alpha, which a three-byte row does not have.
        if (layout != RowLayout::Rgba) throw std::logic_error("packRows: rgba4444 takes RGBA rows");
        packRgba4444Into(row, width, out);
        return;
    }
    // rgb565 has no place for alpha, so a translucent pixel would silently turn solid. Rows in Rgb
    // layout carry no alpha and need no test.
    if (layout == RowLayout::Rgba) {
        for (std::size_t x = 0; x < width; ++x)
            if (row[x * 4 + 3] != 255)
                throw AssetError(
                    name, "has transparent pixels, but the manifest lists it as opaque (texels=rgb565)");
    }
    packRgb565Row(row, layout == RowLayout::Rgb ? 3 : 4, width, y, out);
}

// The same packing for an image already in memory. rows must hold height rows without padding, in
// the given layout.
Pixels packRows(const std::string& name, const std::uint8_t* rows, RowLayout layout, std::size_t width,
                std::size_t height, Texels texels) {
    const std::size_t rowBytes = width * (layout == RowLayout::Rgb ? 3 : 4);
    Pixels out;
    out.format = packedFormat(texels);
    out.bytes.resize(width * height * 2);
    for (std::size_t y = 0; y < height; ++y)
        packRow(name, rows + y * rowBytes, layout, width, y, texels, out.bytes.data() + y * width * 2);
    return out;
}

Pixels pixelsFromRgba(std::vector<std::uint8_t> rgba) {
    // Compacting has to come first: it compares straight colours with a line between two end
    // colours, and already multiplied colours would be pulled off that line. What it leaves as
    // RGBA is then multiplied.
    return premultipliedIfRgba(compactPixels(std::move(rgba)));
}

// Chooses the form the image is kept in. Being two-tone outranks the manifest's texel format;
// otherwise a chosen two-byte format is packed row by row, and Full goes through compactPixels,
// which may still find a smaller form.
Pixels decodePixels(const std::string& name, const std::vector<std::uint8_t>& bytes, Texels texels) {
    const PngInfo info = readPngInfo(name, bytes);
    if (!info.twoTone && texels != Texels::Full) return packedPixels(name, bytes, info, texels);
    if (!info.twoTone) return pixelsFromRgba(decodeRows(name, bytes, info, 4));
    Pixels out;
    out.bytes = decodeRows(name, bytes, info, 2);
    // The tone is multiplied by alpha, as compactPixels does for its own result, so both sources
    // give the same two-tone form. Tone 200 at alpha 128 is stored as 100, with the alpha byte
    // beside it.
    for (std::size_t i = 0; i < out.bytes.size(); i += 2)
        out.bytes[i] = static_cast<std::uint8_t>((out.bytes[i] * out.bytes[i + 1] + 127) / 255);
    out.format = PixelFormat::TwoTone;
    out.low = info.low;
    out.high = info.high;
    return out;
}

// Decodes at once on the calling thread and hands over full RGBA, using neither the manifest nor
// the texture cache.
std::shared_ptr<Texture> decodePng(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const PngInfo info = readPngInfo(name, bytes);
    return std::make_shared<Texture>(name, info.width, info.height, decodePngRgba(name, bytes));
}

namespace {

// RGBA that is not two-tone: Rgb when every pixel is opaque (the alpha bytes dropped in place),
// else as it is.
Pixels withoutToneForm(std::vector<std::uint8_t> rgba) {
    Pixels out;
    const std::size_t count = rgba.size() / 4;
    // The whole image is searched before a byte is moved, since the first pixel that is not opaque
    // means the RGBA must be returned intact.
    for (std::size_t i = 0; i < count; ++i) {
        if (rgba[i * 4 + 3] != 255) {
            out.bytes = std::move(rgba);
            return out;
        }
    }
    // Working front to back in place is sound because the target 3i is at or before the source 4i:
    // pixel 2 moves from bytes 8..10 to 6..8, after pixel 1 has been read.
    for (std::size_t i = 0; i < count; ++i) {
        rgba[i * 3] = rgba[i * 4];
        rgba[i * 3 + 1] = rgba[i * 4 + 1];
        rgba[i * 3 + 2] = rgba[i * 4 + 2];
    }
    rgba.resize(count * 3);
    rgba.shrink_to_fit();
    out.bytes = std::move(rgba);
    out.format = PixelFormat::Rgb;
    return out;
}

}  // namespace

// Tries to describe the image as positions on a line between two colours plus alpha, at 2 bytes a
// pixel. If that does not hold, the buffer goes to withoutToneForm and ends as 3 bytes a pixel
// when opaque, or 4 otherwise. Expects straight alpha.
Pixels compactPixels(std::vector<std::uint8_t> rgba) {
    Pixels out;
    const std::size_t count = rgba.size() / 4;
    // The two end colours: the darkest and the brightest opaque pixel.
    int lowest = -1, highest = -1, lowLuma = 1 << 30, highLuma = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        if (p[3] != 255) continue;
        // Integer luma with weights that add up to 1000, so white is 255,000, well below the
        // starting value of lowLuma. Ties keep the first pixel found.
        const int luma = 299 * p[0] + 587 * p[1] + 114 * p[2];
        if (luma < lowLuma) lowLuma = luma, lowest = static_cast<int>(i);
        if (luma > highLuma) highLuma = luma, highest = static_cast<int>(i);
    }
    // Without an opaque pixel there are no end colours to measure against; this also covers an
    // empty buffer.
    if (lowest < 0) return withoutToneForm(std::move(rgba));
    int low[3], delta[3];
    for (int c = 0; c < 3; ++c) {
        low[c] = rgba[static_cast<std::size_t>(lowest) * 4 + static_cast<std::size_t>(c)];
        delta[c] = rgba[static_cast<std::size_t>(highest) * 4 + static_cast<std::size_t>(c)] - low[c];
    }
    // The squared length of the line between the end colours, at most 3 x 255 x 255 = 195,075, so
    // that multiplying by 255 in toneOf still fits an int.
    const int length2 = delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2];
    const auto toneOf = [&](const std::uint8_t* p) {
        // Both ends are the same colour, so tone 0 stands for it and the division by zero is
        // avoided.
        if (length2 == 0) return 0;
        const int along =
            (p[0] - low[0]) * delta[0] + (p[1] - low[1]) * delta[1] + (p[2] - low[2]) * delta[2];
        // Projects the colour onto the line, scaled to 0..255 and rounded. From black to
        // (200,100,0), the colour (100,50,0) has along 25,000 and length2 50,000, giving 128.
        // Colours beyond either end are clamped, and the check below decides whether that is close
        // enough.
        return std::clamp((along * 255 + length2 / 2) / length2, 0, 255);
    };
    // Every pixel is checked before any is packed, so an image that is not two-tone keeps its RGBA
    // untouched and no second buffer is made: a pixel's tone is kept only if every channel,
    // premultiplied, stays within one step of the image's.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        const int a = p[3];
        // A fully transparent pixel shows no colour, so whatever its RGB bytes hold must not spoil
        // the form.
        if (a == 0) continue;
        const int tone = toneOf(p);
        for (int c = 0; c < 3; ++c) {
            const int made = low[c] * 255 + delta[c] * tone;  // x 255
            // Both the colour difference and the alpha are scaled by 255 here, so 255 x 255 stands
            // for one visible step. An opaque pixel may be off by 1; at alpha 51 a difference of 5
            // still passes, because 5 x 51 = 255.
            if (std::abs((p[c] * 255 - made) * a) > 255 * 255) return withoutToneForm(std::move(rgba));
        }
    }
    // Packed in place, front to back: pixel i's two bytes land at 2i, never past the pixel read.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        const int a = p[3];
        // Tone and alpha are worked out before the writes below, because pixel 0 is written over
        // the bytes it was read from. Alpha 0 stores tone 0, whatever colour was there.
        const std::uint8_t tone = a == 0 ? 0 : static_cast<std::uint8_t>((toneOf(p) * a + 127) / 255);
        rgba[i * 2] = tone;
        rgba[i * 2 + 1] = static_cast<std::uint8_t>(a);
    }
    rgba.resize(count * 2);
    rgba.shrink_to_fit();
    out.bytes = std::move(rgba);
    out.format = PixelFormat::TwoTone;
    for (int c = 0; c < 3; ++c) {
        out.low[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(low[c]);
        // low plus delta gives back the brightest pixel's colour exactly, so tone 255 reproduces
        // it.
        out.high[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(low[c] + delta[c]);
    }
    return out;
}

void Assets::setDecodeThreads(int threads) {
    // A negative count is taken as 0, which means no background decoding: decodeAhead then decodes
    // at once and prefetch does nothing.
    decoder_ = std::make_unique<DecodeQueue>(std::max(0, threads));
}

// Gets a texture's pixels ready before it is drawn. With decode threads the work is queued;
// without them it happens here, on the caller's thread.
void Assets::decodeAhead(const Texture& texture) {
    if (!hasArrived(texture.name)) return;
    if (decoder_->threads() > 0) {
        // startDecode can return null, and then there is nothing to queue.
        if (std::shared_ptr<DecodeJob> job = texture.startDecode())
            decoder_->submit(std::move(job), DecodeQueue::Urgency::Soon);
        return;
    }
    try {
        if (texture.isFromFile()) (void)texture.decoded();
    } catch (const AssetError&) {
        // Kept with the texture: drawing it reports the error.
    }
}

// Makes the texture and enters it in textures_ without looking there first, so callers must have
// checked that the name is absent. Reading and the header check happen here and can throw;
// decoding is left to a job.
std::shared_ptr<const Texture> Assets::loadTexture(const std::string& name, DecodeQueue::Urgency urgency) {
    // After the first decode the bytes are gone; a reload reads the file again.
    const ManifestEntry* file = listed(name);
    const Texels texels = file ? file->texels : Texels::Full;
    // Captures copies of the folder, hash and format and no pointer to this object, so the texture
    // can run it independently of Assets. The hash is checked again on each reload.
    Texture::Decode reload = [name, folder = folder_, hash = contentHash(name), texels] {
        return decodePixels(name, readAssetFile(folder, name, hash), texels);
    };
    if (!hasArrived(name)) {
        // Laid out at its listed size now; decoded once its file is there.
        if (file->width <= 0 || file->height <= 0)
            throw AssetError(name, "has not arrived yet and the manifest gives no size for it");
        // There is no decode job yet, hence the null; the reload closure reads and decodes the
        // file later. The texture is cached like any other, so later requests get the same object.
        auto tex = std::make_shared<Texture>(name, file->width, file->height, nullptr, std::move(reload));
        withListedAreas(*tex);
        textures_.emplace(name, tex);
        return tex;
    }
    std::vector<std::uint8_t> bytes = readFile(name);
    // Must come before the bytes are moved into the job below.
    const PngInfo info = readPngInfo(name, bytes);
    auto job = std::make_shared<DecodeJob>(
        [name, bytes = std::move(bytes), texels] { return decodePixels(name, bytes, texels); });
    decoder_->submit(job, urgency);
    // A two-byte format is known now (decodePixels packs to it or throws); the renderer's
    // occlusion of a scene being prepared needs to know which images are opaque.
    const PixelFormat format = info.twoTone                 ? PixelFormat::TwoTone
                               : texels == Texels::Rgb565   ? PixelFormat::Rgb565
                               : texels == Texels::Rgba4444 ? PixelFormat::Rgba4444
                                                            : PixelFormat::Rgba;
    auto tex =
        std::make_shared<Texture>(name, info.width, info.height, std::move(job), std::move(reload), format);
    // Throws if the listed areas do not fit, and so comes before the texture is entered in the
    // cache.
    withListedAreas(*tex);
    textures_.emplace(name, tex);
    return tex;
}

void Assets::withListedAreas(Texture& texture) const {
    const ManifestEntry* file = listed(texture.name);
    if (file == nullptr) return;
    const Rect image(0, 0, static_cast<float>(texture.width), static_cast<float>(texture.height));
    // Both lists are checked before either is assigned. An area may touch the edge: one ending at
    // x = 64 fits an image 64 wide. The error names the manifest, because that is where the areas
    // were given.
    for (const auto* areas : {&file->opaqueAreas, &file->drawnAreas})
        for (const Rect& r : *areas)
            if (r.getMaxX() > image.getMaxX() || r.getMaxY() > image.getMaxY())
                throw AssetError(kAssetManifest, "the areas it gives \"" + texture.name +
                                                     "\" reach outside its " + std::to_string(texture.width) +
                                                     "x" + std::to_string(texture.height) + " pixels");
    texture.opaqueAreas = file->opaqueAreas;
    texture.drawnAreas = file->drawnAreas;
}

// Returns the one shared texture of that name, loading it on the first request. Each request
// stamps it as asked for, and a failed load leaves nothing cached, so the next request tries
// again.
std::shared_ptr<const Texture> Assets::texture(const std::string& name) {
    auto it = textures_.find(name);
    if (it != textures_.end()) {
        noteAsked(it->second.get());
        return it->second;
    }
    std::shared_ptr<const Texture> tex = loadTexture(name, DecodeQueue::Urgency::Soon);
    noteAsked(tex.get());
    return tex;
}

namespace {

// The rectangle {"x","y","w","h"} in whole pixels that `what` (a frame, an image) of `file` gives;
// AssetError naming `file` when a field is missing, not a whole number in range, or it is empty.
Rect pixelRect(const std::string& file, const std::string& what, const nlohmann::json& rect) {
    float v[4] = {0, 0, 0, 0};
    const char* keys[4] = {"x", "y", "w", "h"};
    for (int k = 0; k < 4; ++k) {
        auto field = rect.find(keys[k]);
        if (field == rect.end() || !field->is_number())
            throw AssetError(file, what + ": \"" + keys[k] + "\" must be a number");
        const double d = field->get<double>();
        // Tested as a double before narrowing. Whole numbers up to 8192 are exact in a float, so
        // the edge sums and comparisons made later are exact too.
        if (!std::isfinite(d) || d < 0 || d > kMaxImageSide || d != std::floor(d))
            throw AssetError(file, what + ": \"" + keys[k] +
                                       "\" must be a whole number of pixels from 0 to " +
                                       std::to_string(kMaxImageSide));
        v[k] = static_cast<float>(d);
    }
    // Zero is accepted for x and y but not for the width or height.
    if (v[2] <= 0 || v[3] <= 0) throw AssetError(file, what + ": empty rectangle");
    return Rect(v[0], v[1], v[2], v[3]);
}

}  // namespace

// Flattens the index into one map from image name to its place. Images packed into atlases and
// those under "bleeds" share that map, so a name can have one place only. Atlas sizes are not
// known here; checkInsideAtlas covers that later.
std::map<std::string, AtlasEntry> parseAtlasIndex(const std::string& name, const std::string& text) {
    using nlohmann::json;
    // With exceptions turned off, a syntax error comes back as a discarded value, which is
    // reported below as an AssetError instead of the library's own exception type.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw AssetError(name, "not valid JSON");
    auto atlases = doc.is_object() ? doc.find("atlases") : doc.end();
    if (!doc.is_object() || atlases == doc.end() || !atlases->is_object())
        throw AssetError(name, "no \"atlases\" object");
    std::map<std::string, AtlasEntry> index;
    for (auto atlas = atlases->begin(); atlas != atlases->end(); ++atlas) {
        const std::string& atlasName = atlas.key();
        if (!isSafeAssetName(atlasName))
            throw AssetError(name, "atlas \"" + atlasName + "\" is not a file in the asset folder");
        if (!atlas->is_object()) throw AssetError(name, "atlas \"" + atlasName + "\" must be an object");
        for (auto it = atlas->begin(); it != atlas->end(); ++it) {
            const std::string& image = it.key();
            if (!isSafeAssetName(image))
                throw AssetError(name, "image \"" + image + "\" is not a valid asset name");
            if (!it->is_object()) throw AssetError(name, "image \"" + image + "\" must be an object");
            // emplace does not overwrite: for a name already present it returns the earlier entry,
            // which lets the error name both atlases.
            const auto [where, added] =
                index.emplace(image, AtlasEntry{atlasName, pixelRect(name, "image \"" + image + "\"", *it)});
            if (!added)
                throw AssetError(name, "image \"" + image + "\" is listed in both \"" + where->second.atlas +
                                           "\" and \"" + atlasName + "\"");
        }
    }
    auto bleeds = doc.find("bleeds");
    // The "bleeds" part is optional.
    if (bleeds == doc.end()) return index;
    if (!bleeds->is_object()) throw AssetError(name, "\"bleeds\" must be an object");
    for (auto it = bleeds->begin(); it != bleeds->end(); ++it) {
        const std::string& image = it.key();
        if (!isSafeAssetName(image))
            throw AssetError(name, "image \"" + image + "\" is not a valid asset name");
        if (!it->is_object()) throw AssetError(name, "image \"" + image + "\" must be an object");
        // Here the image serves as its own atlas: the rectangle marks its part within its own
        // file, and the last value sets surrounded. For example, x 2, y 2, w 60, h 60 in a 64x64
        // file leaves a border of 2 pixels.
        const auto [where, added] =
            index.emplace(image, AtlasEntry{image, pixelRect(name, "image \"" + image + "\"", *it), true});
        if (!added)
            throw AssetError(name, "image \"" + image + "\" is listed in both \"" + where->second.atlas +
                                       "\" and \"bleeds\"");
    }
    return index;
}

void checkInsideAtlas(const std::string& index, const std::string& image, const AtlasEntry& entry, int width,
                      int height) {
    const Rect& r = entry.rect;
    // Testing the right and bottom edges is enough for entries from parseAtlasIndex, since
    // pixelRect refuses negative positions. A rectangle may end exactly on the edge, such as 192 +
    // 64 in an atlas 256 wide.
    if (r.getMaxX() > static_cast<float>(width) || r.getMaxY() > static_cast<float>(height))
        throw AssetError(index, "image \"" + image + "\" (" + std::to_string(static_cast<int>(r.origin.x)) +
                                    "," + std::to_string(static_cast<int>(r.origin.y)) + " " +
                                    std::to_string(static_cast<int>(r.size.width)) + "x" +
                                    std::to_string(static_cast<int>(r.size.height)) +
                                    ") lies outside its atlas \"" + entry.atlas + "\" of " +
                                    std::to_string(width) + "x" + std::to_string(height) + " pixels");
}

// Loads the index on first use. A folder without one gets an empty index, which is kept, so every
// image is then its own file. A broken index throws and leaves atlasIndex_ unset, so later calls
// report it again.
const AtlasEntry* Assets::atlasEntry(const std::string& imageName) {
    if (!atlasIndex_) {
        std::map<std::string, AtlasEntry> index;
        if (exists(kAtlasIndex)) {
            const std::vector<std::uint8_t> bytes = readFile(kAtlasIndex);
            index = parseAtlasIndex(kAtlasIndex, std::string(bytes.begin(), bytes.end()));
        }
        atlasIndex_ = std::move(index);
    }
    auto it = atlasIndex_->find(imageName);
    return it == atlasIndex_->end() ? nullptr : &it->second;
}

// Resolves an image name to a texture and the part of it to draw, hiding whether the image is
// packed in an atlas, bordered within its own file or a plain file.
SpriteFrame Assets::image(const std::string& name) {
    const AtlasEntry* place = atlasEntry(name);
    if (place == nullptr) {
        std::shared_ptr<const Texture> tex = texture(name);
        // Taken before the texture pointer is moved into the frame below.
        const Rect whole(0, 0, static_cast<float>(tex->width), static_cast<float>(tex->height));
        return SpriteFrame{name, std::move(tex), whole, {}, whole};
    }
    std::shared_ptr<const Texture> atlas;
    if (place->surrounded) {
        atlas = texture(place->atlas);  // the image's own file: its errors name it
    } else {
        // The caller asked for the image and may not know the atlas, so the error names the image
        // and carries the atlas's own error in its text.
        try {
            atlas = texture(place->atlas);
        } catch (const AssetError& e) {
            throw AssetError(name, std::string("its atlas cannot be loaded: ") + e.what());
        }
    }
    // The index does not give the atlas's size, so the place can be checked only now that the
    // texture is known.
    checkInsideAtlas(kAtlasIndex, name, *place, atlas->width, atlas->height);
    // For a bordered image the whole texture belongs to it; in a shared atlas the pixels outside
    // its rectangle belong to other images, so the area is limited to the rectangle.
    const Rect around = place->surrounded
                            ? Rect(0, 0, static_cast<float>(atlas->width), static_cast<float>(atlas->height))
                            : place->rect;
    return SpriteFrame{name, std::move(atlas), place->rect, place->rect.origin, around};
}

// Meant to be called repeatedly: each call tops up the images being prepared to at most ahead, and
// the result stays true while files are queued or textures are still held in prefetching_.
bool Assets::prefetch(std::size_t ahead) {
    if (decoder_->threads() == 0) return false;  // nothing would decode in the background
    if (!prefetchListed_) {
        prefetchListed_ = true;
        std::error_code ec;
        // The folder is walked once, with error codes instead of exceptions; an error ends the
        // walk and keeps the names found so far.
        for (fs::recursive_directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec) || it->path().extension() != ".png") continue;
            prefetchQueue_.push_back(it->path().lexically_relative(folder_).generic_string());
        }
        // Directory order is unspecified, so sorting makes the loading order repeatable.
        // Descending order with pop_back takes names from A to Z without shifting the vector.
        std::sort(prefetchQueue_.begin(), prefetchQueue_.end(), std::greater<>());  // taken from the back
    }
    // Dropping textures that no longer hold pixels, or whose decode failed, frees their slots for
    // the next files.
    std::erase_if(prefetching_, [](const std::shared_ptr<const Texture>& t) {
        return !t->holdsPixels() || t->decodeFailed();
    });
    while (prefetching_.size() < ahead && !prefetchQueue_.empty()) {
        const std::string name = std::move(prefetchQueue_.back());
        prefetchQueue_.pop_back();
        // Images already loaded by a screen or a bundle are passed over, because loadTexture does
        // not look in the cache.
        if (textures_.count(name) != 0 || !isSafeAssetName(name)) continue;
        try {
            // Calls loadTexture rather than texture(), so that loading ahead is not recorded as a
            // request by a screen.
            prefetching_.push_back(loadTexture(name, DecodeQueue::Urgency::Background));
        } catch (const AssetError&) {
            // A bad file that no screen asks for is not the player's problem; one that is asked for
            // reports its error then.
        }
    }
    return !prefetchQueue_.empty() || !prefetching_.empty();
}

// Starts decoding up to most images of one bundle and returns how many were started. Images
// already in the cache are left out, so another call continues with the rest.
std::size_t Assets::prefetchBundle(const std::string& bundle, std::size_t most) {
    std::vector<std::pair<std::string, const ManifestEntry*>> images;
    for (const auto& [name, file] : manifestFiles())
        if (file->bundle == bundle && file->width > 0 && textures_.count(name) == 0)
            images.emplace_back(name, file);
    // The largest first: it takes longest, and the first frame waits for the last to finish.
    std::sort(images.begin(), images.end(), [](const auto& a, const auto& b) {
        const long long areaA = static_cast<long long>(a.second->width) * a.second->height;
        const long long areaB = static_cast<long long>(b.second->width) * b.second->height;
        // 512x512 (262,144 pixels) comes before 1024x128 (131,072). Equal areas are ordered by
        // name, since the hash map they come from has no fixed order.
        return areaA != areaB ? areaA > areaB : a.first < b.first;
    });
    std::size_t started = 0;
    for (const auto& [name, file] : images) {
        if (started == most) break;
        // An image that has not arrived is skipped without counting, and a later call can still
        // take it.
        if (!isSafeAssetName(name) || !hasArrived(name)) continue;
        try {
            (void)loadTexture(name, DecodeQueue::Urgency::Launch);
            ++started;
        } catch (const AssetError&) {
            // Left for the screen that asks for it, which reports the error then.
        }
    }
    return started;
}

// Reads the atlas index and bitmap fonts ahead, a few a call. For a nonzero most, a result below
// it means the end of the manifest was reached.
std::size_t Assets::prefetchIndexes(std::size_t most) {
    // Without this test manifest() would throw for a folder that has no manifest.
    if (!exists(kAssetManifest)) return 0;
    const std::vector<ManifestEntry>& entries = manifest();
    std::size_t taken = 0;
    while (taken < most && indexesAhead_ < entries.size()) {
        // The position is kept between calls and moves on before any test, so each entry is
        // considered once. A font that has not arrived by then is left to the screen that asks for
        // it.
        const ManifestEntry& entry = entries[indexesAhead_++];
        const bool index = entry.kind == "atlas" && entry.name == kAtlasIndex && !atlasIndex_;
        const bool font = entry.kind == "bitmap-font" && bitmapFonts_.count(entry.name) == 0;
        if ((!index && !font) || !hasArrived(entry.name)) continue;
        // Counted before the attempt, so a file that fails uses up its share of the call's work as
        // well.
        ++taken;
        try {
            if (index)
                (void)atlasEntry(entry.name);  // reads the index (no image has the index's name)
            else
                (void)bitmapFont(entry.name);
        } catch (const AssetError&) {
            // Read again, and reported, when a screen asks for it.
        }
    }
    return taken;
}

// fn runs while textures_ is being walked, so it should not load further textures through this
// object.
void Assets::forEachTexture(const std::function<void(const std::shared_ptr<const Texture>&)>& fn) const {
    for (const auto& [name, tex] : textures_) fn(tex);
}

// Turns the sheet's text into an image name and frame rectangles. It does not see the image, so
// checkFramesInside has to follow once the size is known; a sheet without frames is accepted here
// and refused by addSpriteFrames.
SpriteSheetData parseSpriteSheet(const std::string& name, const std::string& text) {
    using nlohmann::json;
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) throw AssetError(name, "not valid JSON");
    if (!doc.is_object()) throw AssetError(name, "a sheet must be a JSON object");
    SpriteSheetData sheet;

    auto meta = doc.find("meta");
    if (meta == doc.end() || !meta->is_object()) throw AssetError(name, "no \"meta\" object");
    auto image = meta->find("image");
    // The type test must come first, because get_ref throws the library's own exception when the
    // value is not a string.
    if (image == meta->end() || !image->is_string() || image->get_ref<const std::string&>().empty())
        throw AssetError(name, "\"meta.image\" must name the sheet's image");
    sheet.image = image->get<std::string>();

    auto frames = doc.find("frames");
    if (frames == doc.end() || !frames->is_object()) throw AssetError(name, "no \"frames\" object");
    for (auto it = frames->begin(); it != frames->end(); ++it) {
        const std::string& frameName = it.key();
        const json& entry = it.value();
        auto fault = [&](const std::string& what) {
            return AssetError(name, "frame \"" + frameName + "\": " + what);
        };
        if (!entry.is_object()) throw fault("must be an object");
        auto rotated = entry.find("rotated");
        // The field may be missing or false; true and any value that is not a boolean are refused,
        // since the frame's rectangle is used as it stands.
        if (rotated != entry.end() && !(rotated->is_boolean() && !rotated->get<bool>()))
            throw fault("rotated frames are not supported");
        auto rect = entry.find("frame");
        if (rect == entry.end() || !rect->is_object()) throw fault("no \"frame\" rectangle");
        sheet.frames.emplace_back(frameName, pixelRect(name, "frame \"" + frameName + "\"", *rect));
    }
    return sheet;
}

// width and height are those of the sheet's own image, even when it is packed in a larger atlas,
// because frames are measured from that image's corner.
void checkFramesInside(const std::string& name, const SpriteSheetData& sheet, int width, int height) {
    for (const auto& [frameName, r] : sheet.frames) {
        if (r.getMaxX() > static_cast<float>(width) || r.getMaxY() > static_cast<float>(height))
            throw AssetError(name, "frame \"" + frameName + "\" (" +
                                       std::to_string(static_cast<int>(r.origin.x)) + "," +
                                       std::to_string(static_cast<int>(r.origin.y)) + " " +
                                       std::to_string(static_cast<int>(r.size.width)) + "x" +
                                       std::to_string(static_cast<int>(r.size.height)) +
                                       ") lies outside its image \"" + sheet.image + "\" of " +
                                       std::to_string(width) + "x" + std::to_string(height) + " pixels");
    }
}

// Loads a sheet once and makes its frames available by name through spriteFrame. A repeated call
// only stamps the sheet's texture as asked for.
void Assets::addSpriteFrames(const std::string& sheetFile) {
    if (sheets_.count(sheetFile)) {
        noteAsked(sheetImages_[sheetFile]);
        return;
    }
    const std::vector<std::uint8_t> bytes = readFile(sheetFile);
    const SpriteSheetData sheet = parseSpriteSheet(sheetFile, std::string(bytes.begin(), bytes.end()));
    // The image name is relative to the sheet's folder: "a.png" in "ui/a.plist" becomes
    // "ui/a.png". The combined name is checked, as the sheet's text could lead elsewhere.
    const std::string imageName = folderOf(sheetFile) + sheet.image;
    if (!isSafeAssetName(imageName))
        throw AssetError(sheetFile, "\"meta.image\" names a file outside the asset folder");
    SpriteFrame place;
    try {
        // Going through image() lets the sheet's image be a plain file or a part of an atlas, with
        // the difference held in place.
        place = image(imageName);
    } catch (const AssetError& e) {
        throw AssetError(sheetFile, std::string("its image cannot be loaded: ") + e.what());
    }
    checkFramesInside(sheetFile, sheet, static_cast<int>(place.rect.size.width),
                      static_cast<int>(place.rect.size.height));
    // Named here, rather than later as the first frame asked for that is not found.
    if (sheet.frames.empty()) throw AssetError(sheetFile, "the sheet has no frames");
    // Registered only once the whole sheet is known to be sound. Frames are measured in the sheet's
    // image; in the texture they lie where that image does.
    for (const auto& [frameName, rect] : sheet.frames) {
        // A frame at 10,20 in an image placed at 256,128 of its atlas lies at 266,148 in the
        // texture.
        const Rect inTexture(rect.origin.x + place.imageOrigin.x, rect.origin.y + place.imageOrigin.y,
                             rect.size.width, rect.size.height);
        // Frame names are shared by all sheets, so a frame of the same name from an earlier sheet
        // is replaced.
        frames_[frameName] = SpriteFrame{frameName, place.texture, inTexture, place.imageOrigin, inTexture};
    }
    sheets_[sheetFile] = true;
    // The frames of a sheet share one texture, so the first can stand for them; the check for an
    // empty sheet above guarantees that there is one.
    sheetImages_[sheetFile] = frames_[sheet.frames.front().first].texture.get();
}

// Asking this does not count as use of the texture, unlike spriteFrame.
bool Assets::hasSpriteFrame(const std::string& frameName) const {
    return frames_.count(frameName) != 0;
}

// The reference points into frames_, so loading another sheet with the same frame name changes
// what it refers to. Sheets are not loaded on demand: addSpriteFrames must have run before.
const SpriteFrame& Assets::spriteFrame(const std::string& frameName) const {
    auto it = frames_.find(frameName);
    if (it == frames_.end())
        throw AssetError(frameName, "no sprite frame of that name (is its sheet loaded?)");
    noteAsked(it->second.texture.get());
    return it->second;
}

std::shared_ptr<const BitmapFont> Assets::bitmapFont(const std::string& name) {
    auto it = bitmapFonts_.find(name);
    if (it != bitmapFonts_.end()) {
        // A cached font bypasses texture(), so its pages are stamped here; otherwise they would
        // look unused by age.
        for (const auto& page : it->second->pages) noteAsked(page.get());
        return it->second;
    }
    const std::vector<std::uint8_t> bytes = readFile(name);
    std::shared_ptr<BitmapFont> font = BitmapFont::parse(name, std::string(bytes.begin(), bytes.end()));
    const std::string folder = folderOf(name);
    for (const std::string& pageFile : font->pageFiles()) {
        const std::string pageName = folder + pageFile;
        if (!isSafeAssetName(pageName))
            throw AssetError(name, "page \"" + pageFile + "\" lies outside the asset folder");
        std::shared_ptr<const Texture> page;
        try {
            // Pages are loaded as whole files and not looked up in the atlas index. They are added
            // in the order pageFiles() gives them.
            page = texture(pageName);
        } catch (const AssetError& e) {
            throw AssetError(name, std::string("its page cannot be loaded: ") + e.what());
        }
        font->pages.push_back(std::move(page));
    }
    // Needs the sizes of the loaded pages, so it follows the loop, and it precedes the caching so
    // that a font with bad glyphs is not kept.
    font->checkGlyphsInsidePages(name);
    bitmapFonts_.emplace(name, font);
    return font;
}

// The font is cached only after its constructor has succeeded, so a bad file is read and reported
// again on the next request.
std::shared_ptr<const TrueTypeFont> Assets::trueTypeFont(const std::string& name) {
    auto it = ttfFonts_.find(name);
    if (it != ttfFonts_.end()) return it->second;
    auto font = std::make_shared<const TrueTypeFont>(name, readFile(name));
    ttfFonts_.emplace(name, font);
    return font;
}

void Assets::setUseClock(std::uint64_t now) {
    // Stamps from before the clock went back would be larger than the new times: one of 5000 would
    // make its texture look recently asked for until the clock passed that value.
    if (now < now_) lastAsked_.clear();  // a new run (the Director was reset)
    now_ = now;
}

void Assets::noteAsked(const Texture* texture) const {
    // Keyed by address, without holding a reference, so the record does not affect the counts in
    // forEachUnusedTexture.
    if (texture != nullptr) lastAsked_[texture] = now_;
}

bool Assets::askedSince(const Texture& texture, std::uint64_t tick) const {
    const auto asked = lastAsked_.find(&texture);
    // A request at exactly tick counts as since then; a texture with no stamp counts as not asked.
    return asked != lastAsked_.end() && asked->second >= tick;
}

// Calls fn for textures that can be read again from their file, have not been asked for since
// askedBefore and are held by nobody but the caches. It removes nothing itself; what happens to
// the texture is up to fn.
void Assets::forEachUnusedTexture(std::uint64_t askedBefore,
                                  const std::function<void(const Texture&)>& fn) const {
    // References the caches hold themselves; a texture with no more than those is unused. A font
    // page counts as used while its font is held outside the cache (by a label).
    std::unordered_map<const Texture*, long> own;
    std::unordered_set<const Texture*> fontPagesInUse;
    for (const auto& [name, tex] : textures_) ++own[tex.get()];
    for (const auto& [name, frame] : frames_)
        if (frame.texture) ++own[frame.texture.get()];
    for (const auto& tex : prefetching_) ++own[tex.get()];
    for (const auto& [name, font] : bitmapFonts_) {
        // The cache holds one reference to the font, so a higher count means someone else does.
        // Its pages are then excluded outright, because the outside holder keeps them through the
        // font and adds nothing to their own counts.
        const bool fontInUse = font.use_count() > 1;
        for (const auto& page : font->pages) {
            if (fontInUse)
                fontPagesInUse.insert(page.get());
            else
                ++own[page.get()];
        }
    }
    for (const auto& [name, tex] : textures_) {
        // A texture that did not come from a file cannot be read back, so it is not offered.
        if (!tex->isFromFile() || fontPagesInUse.count(tex.get()) != 0) continue;
        if (askedSince(*tex, askedBefore)) continue;
        // A texture in the cache with 12 sheet frames has 13 references of its own; a copy held by
        // a sprite makes 14 and keeps it. tex is a reference to the cache's pointer, so the loop
        // does not add to the count.
        if (tex.use_count() <= own[tex.get()]) fn(*tex);
    }
}

}  // namespace engine
