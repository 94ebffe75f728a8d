#include "engine/assets/asset_pack.h"

#include <cstdint>
#include <map>
#include <sstream>

#include "engine/assets/assets.h"
#include "engine/assets/bitmap_font.h"
#include "engine/assets/font_tables.h"
#include "engine/assets/png_structure.h"

namespace engine {

namespace {

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string folderOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

PngHeader pngHeader(const Assets& assets, const std::string& name) {
    return checkPngChecksums(name, assets.readFile(name));
}

void checkSheet(const Assets& assets, const ManifestEntry& entry) {
    const SpriteSheetData sheet = parseSpriteSheet(entry.name, text(assets.readFile(entry.name)));
    const std::string image = folderOf(entry.name) + sheet.image;
    if (!isSafeAssetName(image))
        throw AssetError(entry.name, "\"meta.image\" names a file outside the asset folder");
    PngHeader size;
    try {
        size = pngHeader(assets, image);
    } catch (const AssetError& e) {
        throw AssetError(entry.name, std::string("its image cannot be loaded: ") + e.what());
    }
    checkFramesInside(entry.name, sheet, size.width, size.height);
    if (sheet.frames.empty()) throw AssetError(entry.name, "the sheet has no frames");
    for (const std::string& frame : entry.frames) {
        bool found = false;
        for (const auto& [name, rect] : sheet.frames) found = found || name == frame;
        if (!found) throw AssetError(entry.name, "has no frame \"" + frame + "\"");
    }
}

void checkBitmapFont(const Assets& assets, const std::string& name) {
    const auto font = BitmapFont::parse(name, text(assets.readFile(name)));
    for (const std::string& page : font->pageFiles()) {
        try {
            (void)pngHeader(assets, folderOf(name) + page);
        } catch (const AssetError& e) {
            throw AssetError(name, std::string("its page cannot be loaded: ") + e.what());
        }
    }
}

}  // namespace

void checkWav(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::size_t size = bytes.size();
    if (size < 12 || text({bytes.begin(), bytes.begin() + 4}) != "RIFF" ||
        text({bytes.begin() + 8, bytes.begin() + 12}) != "WAVE")
        throw AssetError(name, "not a WAV sound (no RIFF/WAVE header)");
    if (le32(bytes, 4) > size - 8)
        throw AssetError(name, "WAV sound is truncated (shorter than its RIFF header says)");
    bool haveFormat = false;
    std::size_t blockAlign = 0;
    std::size_t at = 12;
    while (size - at >= 8) {
        const std::string id =
            text({bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at) + 4});
        const std::size_t length = le32(bytes, at + 4);
        if (length > size - at - 8)
            throw AssetError(name,
                             "WAV sound is truncated (chunk \"" + id + "\" runs past the end of the file)");
        const std::size_t body = at + 8;
        if (id == "fmt ") {
            if (length < 16) throw AssetError(name, "WAV format chunk is too short");
            const int format = le16(bytes, body), channels = le16(bytes, body + 2),
                      bits = le16(bytes, body + 14);
            blockAlign = le16(bytes, body + 12);
            if (format != 1)
                throw AssetError(name, "WAV sound is not PCM (format " + std::to_string(format) + ")");
            if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || le32(bytes, body + 4) == 0 ||
                blockAlign != static_cast<std::size_t>(channels * bits / 8))
                throw AssetError(name, "WAV format chunk describes no playable PCM sound");
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) throw AssetError(name, "WAV data comes before its format chunk");
            if (length == 0) throw AssetError(name, "WAV sound has no samples");
            if (length % blockAlign != 0) throw AssetError(name, "WAV data ends inside a sample");
            return;
        }
        at = body + length + (length & 1);
    }
    throw AssetError(name, haveFormat ? "WAV sound has no data chunk" : "WAV sound has no format chunk");
}

std::vector<ManifestEntry> readAssetManifest(const Assets& assets) {
    static const char* const kKinds[] = {"image", "sheet", "bitmap-font", "vector-font", "sound"};
    std::istringstream lines(text(assets.readFile(kAssetManifest)));
    std::vector<ManifestEntry> out;
    int lineNo = 0;
    for (std::string line; std::getline(lines, line);) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        ManifestEntry entry;
        words >> entry.kind >> entry.name;
        for (std::string frame; words >> frame;) entry.frames.push_back(frame);
        bool known = false;
        for (const char* kind : kKinds) known = known || entry.kind == kind;
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (!known) throw AssetError(kAssetManifest, where + "unknown kind \"" + entry.kind + "\"");
        if (!isSafeAssetName(entry.name))
            throw AssetError(kAssetManifest,
                             where + "\"" + entry.name + "\" is not a file in the asset folder");
        out.push_back(std::move(entry));
    }
    if (out.empty()) throw AssetError(kAssetManifest, "lists no files");
    return out;
}

void checkAssetPack(const Assets& assets) {
    for (const ManifestEntry& entry : readAssetManifest(assets)) {
        if (entry.kind == "image") {
            (void)pngHeader(assets, entry.name);
        } else if (entry.kind == "sheet") {
            checkSheet(assets, entry);
        } else if (entry.kind == "bitmap-font") {
            checkBitmapFont(assets, entry.name);
        } else if (entry.kind == "vector-font") {
            const std::vector<std::uint8_t> bytes = assets.readFile(entry.name);
            if (bytes.size() < 12) throw AssetError(entry.name, "too short to be a TrueType/OpenType font");
            checkFontTables(entry.name, bytes);
        } else {
            checkWav(entry.name, assets.readFile(entry.name));
        }
    }
}

}  // namespace engine
