// Assets: files asked for by name ("arrow.png", "archer.plist", "AB64.fnt", "scoreboard.ttf"),
// looked up in one asset folder, loaded once and cached.
//
// - image(name): an image file as the game names it ("arrow.png"): its texture and its rectangle
//   there. The asset build packs small images that screens draw together into atlases, so that
//   they go out in one draw call; "atlases.json" (kAtlasIndex, optional) says where each went:
//   {"atlases": {"atlas-ui.png": {"arrow.png": {"x":0,"y":0,"w":90,"h":30}, ...}, ...}}.
//   An image not listed there is its own file. Sheets whose image was packed work the same.
//   Scenery drawn beyond the design area is listed under "bleeds": {"bleeds": {"sky.png": {"x":180,
//   "y":0,"w":1136,"h":768}}} says that the file "sky.png" is larger than the image the game sees,
//   which is that rectangle of it; the rest of the file is the art around it, which a bleeding
//   sprite draws into the frame's borders (SpriteFrame::bleed).
// - texture(name): a PNG file. Its size is read from the file at once; its pixels (RGBA, or two-tone for
//   a font page: see texture.h) are decoded by the decoder's worker threads (setDecodeThreads; none
//   by default), which run at most one image ahead of the uploads (decode_queue.h), or when first
//   needed, and freed again once the renderer has uploaded them.
// - prefetch(ahead): decodes the pack's other images in the background, a few at a time, so that a
//   screen shown later finds its images ready. The shells do not use it: their host keeps only
//   what the running scene uses (forEachUnusedTexture), and on the desktop it has a new scene's
//   images decoded and uploaded before the scene shows (Director::setSceneReadiness).
// - addSpriteFrames("archer.plist"): a sheet in the JSON-hash layout
//   {"frames": {"archer1.png": {"frame": {"x":0,"y":0,"w":120,"h":240}}, ...}, "meta": {"image":
//   "archer.png"}} registers its frames by name; spriteFrame(name) finds one.
// - bitmapFont(name): BMFont text format and its page PNGs.  trueTypeFont(name): a TTF/OTF file.
// A missing or malformed file throws AssetError, whose message names the file and the fault.
// No input file can crash the engine: every parser checks sizes and bounds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/assets/asset_pack.h"
#include "engine/assets/decode_queue.h"
#include "engine/assets/texel_format.h"
#include "engine/assets/texture.h"
#include "engine/base/geometry.h"

namespace engine {

class BitmapFont;
class TrueTypeFont;

class AssetError : public std::runtime_error {
  public:
    AssetError(const std::string& file, const std::string& fault);
    const std::string& file() const { return file_; }

  private:
    std::string file_;
};

// The atlas index file the asset build writes (see Assets::image).
constexpr const char* kAtlasIndex = "atlases.json";
// Where the atlas index puts an image: the atlas file and the image's rectangle in it (pixels).
// `surrounded`: an image listed under "bleeds", whose file (`atlas`, the image's own name) holds
// art all round `rect`.
struct AtlasEntry {
    std::string atlas;
    Rect rect;
    bool surrounded = false;
};
// Parses the atlas index's text (throws AssetError naming `name` on malformed input, an unsafe file
// name, or an image listed twice). Rectangles are checked against the atlas's size by the caller.
std::map<std::string, AtlasEntry> parseAtlasIndex(const std::string& name, const std::string& text);
// Throws AssetError naming `index` unless `entry` lies wholly inside its atlas of width x height.
void checkInsideAtlas(const std::string& index, const std::string& image, const AtlasEntry& entry, int width,
                      int height);

class Assets {
  public:
    explicit Assets(std::string folder);
    ~Assets();
    const std::string& folder() const { return folder_; }

    bool exists(const std::string& name) const;
    // The file's bytes. Names are plain file names (optionally with sub-folders); a name that
    // tries to leave the asset folder ("..", absolute paths) is rejected with AssetError. A file
    // the folder's manifest (asset_pack.h) lists must match its content hash there, or AssetError
    // names it; a folder with no manifest reads unchecked.
    std::vector<std::uint8_t> readFile(const std::string& name) const;
    // The content hash the manifest gives for `name` ("" when it lists none, or there is none).
    const std::string& contentHash(const std::string& name) const;
    // The texel format the manifest gives for the image `name` (Full when it gives none).
    Texels texelsOf(const std::string& name) const;
    // The folder's manifest, read and parsed once, at the first call that needs it (AssetError
    // naming the manifest when it is missing or malformed, see readAssetManifest).
    const std::vector<ManifestEntry>& manifest() const;

    // Files that arrive after the launch (a browser fetching the pack in bundles, the title's
    // first): a file the manifest lists that is not in the folder yet has not arrived, and is no
    // error. Its image is laid out at the size the manifest gives, drawn as nothing, and counts
    // as not ready for a scene change (the renderer's prepareScene) until the file is there; a
    // sound waits to be decoded. Off by default: a missing file is an error.
    void setFilesArriveLater(bool later) { arriveLater_ = later; }
    bool filesArriveLater() const { return arriveLater_; }
    // False only for a file that is still to arrive (the folder is looked at again each call
    // until it has).
    bool hasArrived(const std::string& name) const;

    // Worker threads that decode images (0: each image decodes when its pixels are first needed).
    void setDecodeThreads(int threads);
    int decodeThreads() const { return decoder_->threads(); }
    // Has the pixels of an image from a file made again when they are gone (released after upload):
    // queued first on the worker threads, or decoded now when there are none.
    void decodeAhead(const Texture& texture);

    // The image file `name` as it is drawn: the texture holding it and its rectangle in pixels
    // (the whole texture, or its place in an atlas). AssetError names the file, or the atlas index
    // when that is malformed or places the image outside its atlas.
    SpriteFrame image(const std::string& name);
    // A PNG file by its own name (an atlas, a font page); image() is the way to an image the game
    // names, since that may lie in an atlas.
    std::shared_ptr<const Texture> texture(const std::string& name);
    void preloadTexture(const std::string& name) { (void)image(name); }
    // Starts background decodes of the folder's PNG files that nobody has asked for yet, keeping at
    // most `ahead` of them decoded or decoding and not yet uploaded. False once all have been done,
    // and always without decode threads.
    bool prefetch(std::size_t ahead);
    // Reads, checks and starts decoding (on the worker threads, as soon as they are free; without
    // them, when the pixels are first needed) every image the manifest puts in `bundle` that
    // nobody has asked for yet, the largest first: what a shell does at launch with the first screen's images
    // (kLaunchBundle), so that they are ready when that screen is built and drawn. Bounded by the
    // bundle, which the first screen uploads at once: these decode side by side, not one image ahead
    // of the uploads as the rest do (DecodeQueue::Urgency::Launch). A file that cannot be read or is damaged
    // is left for whoever asks for it, who gets its error then. Returns how many it started: at
    // most `most`, so that a shell can spread the reading and checking over several steps (a
    // browser, which has no decode threads, one image a task: prefetchBundle(kLaunchBundle, 1)
    // until it returns 0).
    std::size_t prefetchBundle(const std::string& bundle, std::size_t most = SIZE_MAX);
    // Reads and parses, before any screen asks for them, the atlas index and the bitmap fonts the
    // manifest lists (a font's pages are only laid out, as a screen would find them), at most `most`
    // files a call, each once: what a shell without threads does in the steps before the first
    // screen is built, which then finds them ready. A file that cannot be read or parsed is left
    // for whoever asks for it, who gets its error then. Returns how many it took up (0: none left).
    std::size_t prefetchIndexes(std::size_t most);
    void forEachTexture(const std::function<void(const std::shared_ptr<const Texture>&)>& fn) const;
    // The images from files that nothing outside these caches holds (no sprite, animation, font in
    // use or other owner; the caches' own references do not count) and that nobody has asked for
    // (by file, sheet, frame or font) since `askedBefore` on the use clock. What a shell may evict
    // once the scene that drew them is gone: a screen asks for its images when it is built, and
    // may hold some (a sheet's frames) only later.
    void forEachUnusedTexture(std::uint64_t askedBefore, const std::function<void(const Texture&)>& fn) const;
    // Whether `texture` was asked for (by file, sheet, frame or font) at or after `tick` on the use
    // clock.
    bool askedSince(const Texture& texture, std::uint64_t tick) const;
    // The use clock: the Director sets it to the tick count at the start of every tick.
    void setUseClock(std::uint64_t now);

    void addSpriteFrames(const std::string& sheetFile);
    bool hasSpriteFrame(const std::string& frameName) const;
    const SpriteFrame& spriteFrame(const std::string& frameName) const;  // AssetError if unknown

    std::shared_ptr<const BitmapFont> bitmapFont(const std::string& name);
    std::shared_ptr<const TrueTypeFont> trueTypeFont(const std::string& name);

  private:
    const AtlasEntry* atlasEntry(const std::string& imageName);
    std::shared_ptr<const Texture> loadTexture(const std::string& name, DecodeQueue::Urgency urgency);
    // Gives `texture` the opaque and drawn areas its manifest line lists (AssetError naming the
    // manifest when they reach outside the image).
    void withListedAreas(Texture& texture) const;
    void noteAsked(const Texture* texture) const;

    std::string folder_;
    const ManifestEntry* listed(const std::string& name) const;
    // The manifest's entries by file name (a name listed twice: its last line); empty when the
    // folder has no manifest. Made at the first call.
    const std::unordered_map<std::string, const ManifestEntry*>& manifestFiles() const;
    mutable std::optional<std::vector<ManifestEntry>> manifest_;
    mutable std::optional<std::unordered_map<std::string, const ManifestEntry*>> listed_;
    bool arriveLater_ = false;
    mutable std::unordered_set<std::string> arrived_;
    std::map<std::string, std::shared_ptr<const Texture>> textures_;
    std::optional<std::map<std::string, AtlasEntry>> atlasIndex_;  // read at the first image()
    std::vector<std::string> prefetchQueue_;
    std::vector<std::shared_ptr<const Texture>> prefetching_;
    bool prefetchListed_ = false;
    std::size_t indexesAhead_ = 0;  // the manifest entry prefetchIndexes looks at next
    std::map<std::string, SpriteFrame> frames_;
    std::map<std::string, bool> sheets_;
    std::map<std::string, const Texture*> sheetImages_;  // the texture each sheet's frames lie on
    // When each texture was last asked for, on the use clock.
    mutable std::unordered_map<const Texture*, std::uint64_t> lastAsked_;
    std::uint64_t now_ = 0;
    std::map<std::string, std::shared_ptr<const BitmapFont>> bitmapFonts_;
    std::map<std::string, std::shared_ptr<const TrueTypeFont>> ttfFonts_;
    // Last: destroyed first, so no worker outlives what it decodes for.
    std::unique_ptr<DecodeQueue> decoder_;
};

// A PNG's size and channel count from its header, after checking that the file is whole (throws
// AssetError naming `name` on a bad or cut-off file, or one larger than the engine takes).
struct PngInfo {
    int width = 0, height = 0, channels = 0;
    bool twoTone = false;  // grey+alpha tones between `low` and `high` (see PngHeader)
    std::array<std::uint8_t, 3> low{}, high{};
};
PngInfo readPngInfo(const std::string& name, const std::vector<std::uint8_t>& bytes);
// Decodes a PNG held in memory to RGBA rows, straight alpha, a two-tone one's tones made colours
// (throws AssetError naming `name`).
std::vector<std::uint8_t> decodePngRgba(const std::string& name, const std::vector<std::uint8_t>& bytes);
// The same as an in-memory RGBA texture, decoded now (for tools and tests; the game's images come
// from Assets::texture).
std::shared_ptr<Texture> decodePng(const std::string& name, const std::vector<std::uint8_t>& bytes);
// The smallest form of straight-alpha RGBA pixels that keeps their look: TwoTone when every colour
// lies between the darkest and the brightest opaque one (within one step of premultiplied
// colour), else Rgb when no pixel is transparent, else the RGBA as given.
Pixels compactPixels(std::vector<std::uint8_t> rgba);
// How decoded rows lie: three bytes a pixel (RGB), four of straight RGBA, or four of a file without
// alpha whose fourth byte means nothing (RGBX, as a browser's decoder gives an opaque image).
enum class RowLayout { Rgb, Rgba, Rgbx };
// What decodePixels makes, with the two-byte format `texels` (Rgb565 or Rgba4444; Rgba4444 takes
// Rgba rows only), of a file that is not two-tone once it is decoded to `width` x `height` pixels
// of `rows`. For Rgb565 a file with alpha must be wholly opaque (throws AssetError naming `name`).
// For a platform that decodes the file itself (a browser's decoder), so its texels are the engine's.
Pixels packRows(const std::string& name, const std::uint8_t* rows, RowLayout layout, std::size_t width,
                std::size_t height, Texels texels);
// The same for row `y` of the image alone, into `out` (2 bytes a pixel): the engine's decoder packs
// each row as it comes. packedFormat gives the format either makes.
void packRow(const std::string& name, const std::uint8_t* row, RowLayout layout, std::size_t width,
             std::size_t y, Texels texels, std::uint8_t* out);
PixelFormat packedFormat(Texels texels);
// What decodePixels makes, with Full, of a file that is not two-tone once it is decoded to
// straight RGBA rows: compactPixels, RGBA then premultiplied. For a platform that decodes the file
// itself (a browser's decoder).
Pixels pixelsFromRgba(std::vector<std::uint8_t> rgba);
// The pixels the game draws from a PNG held in memory: a two-tone file's tones as they are (already
// two bytes a pixel), any other image in the two-byte format `texels` names (texel_format.h; an
// image with transparent pixels named rgb565 is refused), or with Full through compactPixels, RGBA
// then premultiplied (Pixels::premultiplied) (throws AssetError naming `name`).
Pixels decodePixels(const std::string& name, const std::vector<std::uint8_t>& bytes,
                    Texels texels = Texels::Full);

// A parsed sheet file: the image it names (relative to the sheet's own folder, as written in
// "meta.image") and its frames in pixels from the image's top left. Rotated frames are refused.
struct SpriteSheetData {
    std::string image;
    std::vector<std::pair<std::string, Rect>> frames;
};
// Parses a sheet file's text (throws AssetError naming `name` on malformed input). The frames are
// checked against the image's size by Assets::addSpriteFrames, once the image is loaded.
SpriteSheetData parseSpriteSheet(const std::string& name, const std::string& text);
// Throws AssetError naming `name` when a frame does not lie wholly inside a width x height image.
void checkFramesInside(const std::string& name, const SpriteSheetData& sheet, int width, int height);

// True when `name` stays inside the asset folder: not empty, relative, no ".." component.
bool isSafeAssetName(const std::string& name);

}  // namespace engine
