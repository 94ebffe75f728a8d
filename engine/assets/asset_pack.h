// The asset manifest: "manifest.txt" in the asset folder lists every file the game uses, one a
// line, as "KIND NAME", written by the asset build. Kinds:
//   image NAME.png            every PNG, including sheet images and bitmap-font pages
//   sheet NAME.plist FRAME... a sprite sheet and the frame names it must hold
//   atlas atlases.json IMAGE... the atlas index and the images it must place (each atlas PNG is
//                             listed as an image; the images packed into it are not files)
//   bitmap-font NAME.fnt      a BMFont text file (its pages are listed as images)
//   vector-font NAME.ttf      a TrueType/OpenType font
//   sound NAME.wav            a sound effect
// Blank lines and lines starting with '#' are ignored. The shells check the whole pack against it
// at launch (checkAssetPack), so a broken install fails at once with the file named; screens may
// use it to know which images to prepare ahead.
#pragma once

#include <string>
#include <vector>

namespace engine {

class Assets;

constexpr const char* kAssetManifest = "manifest.txt";

struct ManifestEntry {
    std::string kind;
    std::string name;
    std::vector<std::string> frames;  // sheets only
};

// Reads the manifest of `assets`' folder (AssetError naming the manifest when it is missing or
// holds an unknown kind or an unsafe name).
std::vector<ManifestEntry> readAssetManifest(const Assets& assets);

// Checks every file the manifest lists: present, its header and structure valid (PNG chunks,
// sheet JSON with every listed frame inside its image, the atlas index with every image inside
// its atlas, BMFont text and its pages, font tables, WAV chunks and format, see wav.h), without
// decoding pixels. Throws AssetError naming the first bad file.
void checkAssetPack(const Assets& assets);

}  // namespace engine
