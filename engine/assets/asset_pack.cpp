/*
 * Turns the asset manifest into a list of entries and checks the asset folder against it at two
 * depths. readAssetManifest parses the text and refuses a malformed line with its number.
 * checkAssetPackAtLaunch looks at what the entries say and whether their files exist, while
 * checkAssetPack reads the files themselves and follows the references between them: atlas index
 * to atlases, sheet to image, font to pages. The first problem found ends the work as an
 * AssetError, so nothing is collected or repaired. The full check handles atlases before sheets,
 * because a sheet's image may exist only as a place inside an atlas.
 */
#include "engine/assets/asset_pack.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "engine/assets/assets.h"
#include "engine/assets/bitmap_font.h"
#include "engine/assets/content_hash.h"
#include "engine/assets/font_tables.h"
#include "engine/assets/png_structure.h"
#include "engine/assets/wav.h"

namespace engine {

namespace {

// From the third word of a manifest line on, a word starting with one of these is an attribute and
// any other word is taken as a frame name, so a frame whose name begins this way could not be
// listed.
constexpr const char* kHashPrefix = "sha256=";
constexpr const char* kSizePrefix = "size=";
constexpr const char* kTexelsPrefix = "texels=";
constexpr const char* kBundlePrefix = "bundle=";
constexpr const char* kOpaquePrefix = "opaque=";
constexpr const char* kDrawnPrefix = "drawn=";

// "X,Y,W,H/X,Y,W,H..." with every number whole, from 0 to 8192, and every rectangle not empty.
bool parseAreas(const std::string& text, std::vector<Rect>& out) {
    for (std::size_t from = 0; from < text.size();) {
        std::size_t slash = text.find('/', from);
        if (slash == std::string::npos) slash = text.size();
        const std::string_view rect = std::string_view(text).substr(from, slash - from);
        from = slash + 1;
        int v[4] = {0, 0, 0, 0};
        std::size_t at = 0;
        for (int k = 0; k < 4; ++k) {
            // The fourth number runs to the end of the rectangle, so a fifth value such as
            // "1,2,3,4,5" puts a comma among its digits and fails the digit test below. The limit
            // of four digits keeps the sum at 9999 or less, far from int overflow, before the
            // range check.
            const std::size_t end = k < 3 ? rect.find(',', at) : rect.size();
            if (end == std::string::npos || end == at || end - at > 4) return false;
            for (std::size_t i = at; i < end; ++i)
                if (rect[i] < '0' || rect[i] > '9') return false;
            for (std::size_t i = at; i < end; ++i) v[k] = v[k] * 10 + (rect[i] - '0');
            at = end + 1;
        }
        if (v[0] > 8192 || v[1] > 8192 || v[2] < 1 || v[3] < 1 || v[2] > 8192 || v[3] > 8192) return false;
        out.emplace_back(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                         static_cast<float>(v[3]));
    }
    // Empty text never enters the loop and is refused here. After a false return, out may still
    // hold the rectangles read before the bad one.
    return !out.empty();
}

// "WxH" with both sides whole numbers from 1 to 8192.
bool parseSize(const std::string& text, int& width, int& height) {
    const auto x = text.find('x');
    // Nine characters are just enough for "8192x8192". The limit also leaves at most seven digits
    // on one side ("1234567x1"), and neither side can be empty, so std::stoi below cannot throw. A
    // second x fails the digit test, which excuses only the first.
    if (x == std::string::npos || x == 0 || x + 1 == text.size() || text.size() > 9) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != x && (text[i] < '0' || text[i] > '9')) return false;
    width = std::stoi(text.substr(0, x));
    height = std::stoi(text.substr(x + 1));
    return width >= 1 && height >= 1 && width <= 8192 && height <= 8192;
}

std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Keeps the trailing slash, so a file name can be appended directly: "a/b.json" gives "a/", and a
// name without a folder gives an empty string.
std::string folderOf(const std::string& name) {
    const auto slash = name.find_last_of('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

PngHeader pngHeader(const Assets& assets, const std::string& name) {
    return checkPngChecksums(name, assets.readFile(name));
}

using AtlasIndex = std::map<std::string, AtlasEntry>;

// The atlas index, every atlas it names (whole PNGs) with its images inside, and each image the
// manifest lists for it present.
AtlasIndex checkAtlases(const Assets& assets, const ManifestEntry& entry) {
    if (entry.name != kAtlasIndex)
        throw AssetError(kAssetManifest, "the atlas index is \"" + std::string(kAtlasIndex) + "\", not \"" +
                                             entry.name + "\"");
    AtlasIndex index = parseAtlasIndex(entry.name, text(assets.readFile(entry.name)));
    // Headers already read, by atlas name: many images share one atlas, and its whole file is read
    // and checked just once.
    std::map<std::string, PngHeader> sizes;
    for (const auto& [image, place] : index) {
        auto size = sizes.find(place.atlas);
        if (size == sizes.end()) {
            try {
                size = sizes.emplace(place.atlas, pngHeader(assets, place.atlas)).first;
            } catch (const AssetError& e) {
                if (place.surrounded) throw;  // the scenery's own file: its error names it
                // Reported under the index's name, with the atlas's own error inside, so the
                // message shows which file asked for the atlas.
                throw AssetError(entry.name, std::string("its atlas cannot be loaded: ") + e.what());
            }
        }
        checkInsideAtlas(entry.name, image, place, size->second.width, size->second.height);
    }
    // For an atlas entry, the manifest's frame words are the names of images the index must place.
    for (const std::string& image : entry.frames)
        if (index.count(image) == 0) throw AssetError(entry.name, "places no image \"" + image + "\"");
    return index;
}

void checkSheet(const Assets& assets, const ManifestEntry& entry, const AtlasIndex& atlases) {
    const SpriteSheetData sheet = parseSpriteSheet(entry.name, text(assets.readFile(entry.name)));
    // The image name is relative to the sheet's folder. The joined name serves both as the key
    // into the atlas index and as the file to open, so the index has to use the same
    // folder-qualified names.
    const std::string image = folderOf(entry.name) + sheet.image;
    if (!isSafeAssetName(image))
        throw AssetError(entry.name, "\"meta.image\" names a file outside the asset folder");
    PngHeader size;
    if (auto packed = atlases.find(image); packed != atlases.end()) {
        // A packed image is not opened as a file. Its place gives the size, so a sheet placed as
        // 200x100 must keep its frames within 200x100, wherever that place lies in the atlas.
        size.width = static_cast<int>(packed->second.rect.size.width);
        size.height = static_cast<int>(packed->second.rect.size.height);
    } else {
        try {
            size = pngHeader(assets, image);
        } catch (const AssetError& e) {
            throw AssetError(entry.name, std::string("its image cannot be loaded: ") + e.what());
        }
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

// The words of a manifest line, split at white space as a stream reads words (no stream: the
// manifest is read at every launch, before the first frame, and streams made that several times
// slower in the browser).
std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    // The cast matters: std::isspace has undefined behaviour for a negative char, which a
    // non-ASCII byte can be.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t at = 0; at < line.size();) {
        while (at < line.size() && blank(line[at])) ++at;
        std::size_t end = at;
        while (end < line.size() && !blank(line[end])) ++end;
        // Blanks at the end of the line leave end equal to at, and no empty word is added. The
        // words are views into the caller's text and must not outlive it.
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

bool startsWith(std::string_view word, std::string_view prefix) {
    // substr stops at the end of a short word, which then simply compares unequal to the prefix.
    return word.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::vector<ManifestEntry> readAssetManifest(const Assets& assets) {
    static const char* const kKinds[] = {"image", "sheet", "atlas", "bitmap-font", "vector-font", "sound"};
    // Each line and its words are views into this string, so it has to stay alive and unchanged
    // through the loop; what an entry keeps is copied.
    const std::string all = text(assets.readFile(kAssetManifest));
    std::vector<ManifestEntry> out;
    int lineNo = 0;
    for (std::size_t at = 0; at < all.size();) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        std::string_view line(all.data() + at, end - at);
        at = end + 1;
        // Counted before comments and empty lines are skipped, so the number in an error matches
        // the line in the file.
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Only a # in the first column starts a comment. A line of nothing but blanks is not empty
        // here: it gives no words, and its empty kind is refused below.
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string_view> words = wordsOf(line);
        ManifestEntry entry;
        if (!words.empty()) entry.kind = words[0];
        if (words.size() > 1) entry.name = words[1];
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        for (std::size_t w = 2; w < words.size(); ++w) {
            const std::string word(words[w]);
            if (startsWith(word, kSizePrefix)) {
                if (!parseSize(word.substr(std::strlen(kSizePrefix)), entry.width, entry.height))
                    throw AssetError(kAssetManifest, where + "\"" + word + "\" is not an image size");
            } else if (startsWith(word, kTexelsPrefix)) {
                const std::optional<Texels> texels = parseTexels(word.substr(std::strlen(kTexelsPrefix)));
                // The kind was set from the first word before this loop, so it can be tested here.
                // The other attributes are accepted for every kind.
                if (!texels || entry.kind != "image")
                    throw AssetError(kAssetManifest,
                                     where + "\"" + word + "\" is not a texel format of an image");
                entry.texels = *texels;
            } else if (startsWith(word, kBundlePrefix)) {
                entry.bundle = word.substr(std::strlen(kBundlePrefix));
                if (entry.bundle.empty())
                    throw AssetError(kAssetManifest, where + "\"" + word + "\" names no bundle");
            } else if (startsWith(word, kOpaquePrefix) || startsWith(word, kDrawnPrefix)) {
                const bool opaque = startsWith(word, kOpaquePrefix);
                std::vector<Rect>& areas = opaque ? entry.opaqueAreas : entry.drawnAreas;
                // A repeated attribute replaces the earlier list rather than adding to it.
                areas.clear();
                if (!parseAreas(word.substr(std::strlen(opaque ? kOpaquePrefix : kDrawnPrefix)), areas))
                    throw AssetError(kAssetManifest, where + "\"" + word + "\" is not a list of rectangles");
            } else if (startsWith(word, kHashPrefix)) {
                entry.hash = word.substr(std::strlen(kHashPrefix));
                if (!isContentHash(entry.hash))
                    throw AssetError(kAssetManifest, where + "\"" + word + "\" is not a content hash");
            } else {
                entry.frames.push_back(word);
            }
        }
        bool known = false;
        for (const char* kind : kKinds) known = known || entry.kind == kind;
        if (!known) throw AssetError(kAssetManifest, where + "unknown kind \"" + entry.kind + "\"");
        if (!isSafeAssetName(entry.name))
            throw AssetError(kAssetManifest,
                             where + "\"" + entry.name + "\" is not a file in the asset folder");
        out.push_back(std::move(entry));
    }
    // A manifest holding only comments and empty lines is an error too, not an empty pack.
    if (out.empty()) throw AssetError(kAssetManifest, "lists no files");
    return out;
}

void checkAssetPackAtLaunch(const Assets& assets) {
    for (const ManifestEntry& entry : assets.manifest()) {
        if (entry.hash.empty())
            throw AssetError(kAssetManifest, "gives no content hash for \"" + entry.name + "\"");
        // parseSize accepts no side below 1, so a width of 0 stands for an image line without a
        // size attribute.
        if (entry.kind == "image" && entry.width == 0)
            throw AssetError(kAssetManifest, "gives no size for the image \"" + entry.name + "\"");
        // Presence is all that is asked of a file here; its contents are not compared with the
        // hash. When files arrive later, even that question is skipped, since absence now proves
        // nothing.
        if (!assets.filesArriveLater() && !assets.exists(entry.name))
            throw AssetError(entry.name, "file not found in " + assets.folder());
    }
}

void checkAssetPack(const Assets& assets) {
    const std::vector<ManifestEntry>& entries = assets.manifest();
    // The atlases first: a sheet whose image was packed is checked against its place there.
    AtlasIndex atlases;
    // With no atlas entry the index stays empty, and every sheet is checked against its own image
    // file.
    for (const ManifestEntry& entry : entries)
        if (entry.kind == "atlas") atlases = checkAtlases(assets, entry);
    for (const ManifestEntry& entry : entries) {
        if (entry.kind == "atlas") {
            continue;
        } else if (entry.kind == "image") {
            (void)pngHeader(assets, entry.name);
        } else if (entry.kind == "sheet") {
            checkSheet(assets, entry, atlases);
        } else if (entry.kind == "bitmap-font") {
            checkBitmapFont(assets, entry.name);
        } else if (entry.kind == "vector-font") {
            const std::vector<std::uint8_t> bytes = assets.readFile(entry.name);
            // The header of a TrueType or OpenType file takes 12 bytes, so anything shorter is
            // refused before its tables are examined.
            if (bytes.size() < 12) throw AssetError(entry.name, "too short to be a TrueType/OpenType font");
            checkFontTables(entry.name, bytes);
        } else {
            (void)readWavFormat(entry.name, assets.readFile(entry.name));
        }
    }
}

}  // namespace engine
