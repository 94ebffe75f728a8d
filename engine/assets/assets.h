// Assets: files asked for by name ("arrow.png", "archer.plist", "AB64.fnt", "scoreboard.ttf"),
// looked up in one asset folder, loaded once and cached.
//
// - texture(name): PNG decoded to RGBA (stb_image).
// - addSpriteFrames("archer.plist"): a sheet in the JSON-hash layout
//   {"frames": {"archer1.png": {"frame": {"x":0,"y":0,"w":120,"h":240}}, ...}, "meta": {"image":
//   "archer.png"}} registers its frames by name; spriteFrame(name) finds one.
// - bitmapFont(name): BMFont text format and its page PNGs.  trueTypeFont(name): a TTF/OTF file.
// A missing or malformed file throws AssetError, whose message names the file and the fault.
// No input file can crash the engine: every parser checks sizes and bounds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/texture.h"
#include "engine/core/geometry.h"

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

class Assets {
  public:
    explicit Assets(std::string folder);
    ~Assets();
    const std::string& folder() const { return folder_; }

    bool exists(const std::string& name) const;
    // The file's bytes. Names are plain file names (optionally with sub-folders); a name that
    // tries to leave the asset folder ("..", absolute paths) is rejected with AssetError.
    std::vector<std::uint8_t> readFile(const std::string& name) const;

    std::shared_ptr<const Texture> texture(const std::string& name);
    void preloadTexture(const std::string& name) { (void)texture(name); }

    void addSpriteFrames(const std::string& sheetFile);
    bool hasSpriteFrame(const std::string& frameName) const;
    const SpriteFrame& spriteFrame(const std::string& frameName) const;  // AssetError if unknown

    std::shared_ptr<const BitmapFont> bitmapFont(const std::string& name);
    std::shared_ptr<const TrueTypeFont> trueTypeFont(const std::string& name);

  private:
    std::string folder_;
    std::map<std::string, std::shared_ptr<const Texture>> textures_;
    std::map<std::string, SpriteFrame> frames_;
    std::map<std::string, bool> sheets_;
    std::map<std::string, std::shared_ptr<const BitmapFont>> bitmapFonts_;
    std::map<std::string, std::shared_ptr<const TrueTypeFont>> ttfFonts_;
};

// Decodes a PNG held in memory (throws AssetError naming `name` on failure).
std::shared_ptr<Texture> decodePng(const std::string& name, const std::vector<std::uint8_t>& bytes);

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
