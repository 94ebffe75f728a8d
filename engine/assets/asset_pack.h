// The asset manifest: "manifest.txt" in the asset folder lists every file the game uses, one a
// line, as "KIND NAME sha256=HASH [size=WxH] [texels=FORMAT] [opaque=AREAS] [drawn=AREAS]
// [bundle=BUNDLE] [FRAME...]", written by the asset build; HASH is the file's content hash
// (content_hash.h), which Assets compares with the file's bytes whenever it reads the file, WxH an
// image's size in pixels (what Assets takes for an image whose file has not arrived yet, see
// Assets::setFilesArriveLater), FORMAT the texel format the build chose for an image by measuring
// its loss (texel_format.h: rgb565, rgba4444, or rgb8 / rgba8 for 8 bits a channel), AREAS
// rectangles of an image's texels, "X,Y,W,H/X,Y,W,H..." (the Texture's opaqueAreas and
// drawnAreas), and BUNDLE the group of files it is fetched with (kLaunchBundle: what the first
// screen shows, see Assets::prefetchBundle). An image with no texels field keeps 8 bits a channel,
// so a manifest written before the field existed still loads.
// Kinds:
//   image NAME.png            every PNG, including sheet images and bitmap-font pages
//   sheet NAME.plist FRAME... a sprite sheet and the frame names it must hold
//   atlas atlases.json IMAGE... the atlas index and the images it must place (each atlas PNG is
//                             listed as an image; the images packed into it are not files)
//   bitmap-font NAME.fnt      a BMFont text file (its pages are listed as images)
//   vector-font NAME.ttf      a TrueType/OpenType font
//   sound NAME.wav            a sound effect
// Blank lines and lines starting with '#' are ignored. At launch the shells make only the cheap
// check (checkAssetPackAtLaunch: the manifest itself and every file it lists present), so a broken
// install fails at once with the file named; each file's content and structure are checked when
// it is first read. checkAssetPack checks the whole pack, content and structure, at once (the
// asset build's tests).
#pragma once

#include <string>
#include <vector>

#include "engine/assets/texel_format.h"
#include "engine/base/geometry.h"

namespace engine {

class Assets;

constexpr const char* kAssetManifest = "manifest.txt";
// The bundle of the files the first screen draws and plays: the desktop shell starts reading and
// decoding its images while the window opens.
constexpr const char* kLaunchBundle = "title";

struct ManifestEntry {
    std::string kind;
    std::string name;
    std::string hash;                 // sha256=HASH, "" when the line gives none
    int width = 0, height = 0;        // size=WxH (images), 0 when the line gives none
    Texels texels = Texels::Full;     // texels=FORMAT (images), Full when the line gives none
    std::string bundle;               // bundle=BUNDLE, "" when the line gives none
    std::vector<Rect> opaqueAreas;    // opaque=AREAS (images), none when the line gives none
    std::vector<Rect> drawnAreas;     // drawn=AREAS (images), none when the line gives none
    std::vector<std::string> frames;  // sheets and the atlas index only
};

// Reads the manifest of `assets`' folder (AssetError naming the manifest when it is missing or
// holds an unknown kind, an unsafe name or a malformed hash).
std::vector<ManifestEntry> readAssetManifest(const Assets& assets);

// The launch check: the manifest is sound, gives every file a content hash (and every image its
// size), and every file it lists is there, or, when files arrive later, may still come. Throws
// AssetError naming the manifest or the first missing file. Reads no file but the manifest.
void checkAssetPackAtLaunch(const Assets& assets);

// Checks every file the manifest lists: present, its content as the manifest's hash says (through
// Assets::readFile), its header and structure valid (PNG chunks,
// sheet JSON with every listed frame inside its image, the atlas index with every image inside
// its atlas, BMFont text and its pages, font tables, WAV chunks and format, see wav.h), without
// decoding pixels. Throws AssetError naming the first bad file.
void checkAssetPack(const Assets& assets);

}  // namespace engine
