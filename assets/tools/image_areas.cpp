// Image areas: measures, for each image with alpha, the few rectangles that let the renderer leave
// out pixels that would not change the picture:
//   opaque  rectangles whose every texel is fully opaque (alpha 255): what a panel hides of the
//           scenery under it;
//   drawn   rectangles outside which every texel is fully transparent (alpha 0): the margins of a
//           sprite, or the clear middle of an overlay, need not be drawn at all.
// Each image is measured in the pieces the game draws of it: an atlas (named in the atlas index)
// image by image, a sheet (NAME.plist in FOLDER) frame by frame, in its own file or in the atlas it
// was packed into, and a bitmap font's page (NAME.fnt) glyph by glyph, for its opaque areas only
// (its glyphs' cells hold little clear to leave out). Rectangles are in texels from the image's (or
// the atlas's) top left.
//
//   image_areas OUT.json FOLDER ATLASES.json IMAGE.png...
//
// OUT.json: {"NAME.png": {"opaque": [[x, y, w, h], ...], "drawn": [[x, y, w, h], ...]}, ...}; an
// image is left out when it is wholly opaque (it draws with blending off and hides what lies under
// it already) or when neither list would spare anything.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

#include "assets/tools/area_measure.h"

namespace {

using areas::Box;

nlohmann::json boxes(const std::vector<Box>& list) {
    nlohmann::json out = nlohmann::json::array();
    for (const Box& b : list) out.push_back({b.x, b.y, b.w, b.h});
    return out;
}

// The pieces the game draws of each image file: rectangles by file name. An image left out is drawn
// whole.
struct Pieces {
    std::map<std::string, std::vector<Box>> regions;
    std::set<std::string> fontPages;  // measured for opaque areas only
};

// The KEY=VALUE fields of a BMFont text line (a quoted value without its quotes).
std::map<std::string, std::string> fields(const std::string& line) {
    std::map<std::string, std::string> out;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const auto eq = word.find('=');
        if (eq == std::string::npos) continue;
        std::string value = word.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        out[word.substr(0, eq)] = value;
    }
    return out;
}

Box boxOf(const nlohmann::json& r) {
    return {r.at("x").get<int>(), r.at("y").get<int>(), r.at("w").get<int>(), r.at("h").get<int>()};
}

Pieces readPieces(const std::string& folder, const std::string& atlasIndex) {
    Pieces pieces;
    std::ifstream in(atlasIndex);
    if (!in) throw std::runtime_error("cannot read " + atlasIndex);
    const nlohmann::json index = nlohmann::json::parse(in);
    std::map<std::string, std::pair<std::string, Box>> packed;  // image -> its atlas and place
    for (const auto& [atlas, images] : index.at("atlases").items())
        for (const auto& [image, r] : images.items()) packed[image] = {atlas, boxOf(r)};
    std::map<std::string, std::vector<Box>> frames;  // image -> its frames, from its own top left
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string path = entry.path().string(), ext = entry.path().extension().string();
        if (ext == ".plist") {
            std::ifstream sheet(path);
            const nlohmann::json doc = nlohmann::json::parse(sheet);
            std::vector<Box>& list = frames[doc.at("meta").at("image").get<std::string>()];
            for (const auto& [name, frame] : doc.at("frames").items())
                list.push_back(boxOf(frame.at("frame")));
        } else if (ext == ".fnt") {
            std::ifstream font(path);
            std::string line, page;
            std::vector<Box> glyphs;
            while (std::getline(font, line)) {
                const std::map<std::string, std::string> v = fields(line);
                if (line.rfind("page ", 0) == 0 && v.count("id") != 0 && v.at("id") == "0" &&
                    v.count("file") != 0)
                    page = v.at("file");
                if (line.rfind("char ", 0) != 0) continue;
                const auto number = [&](const char* key) { return v.count(key) ? std::stoi(v.at(key)) : 0; };
                if (number("width") > 0 && number("height") > 0)
                    glyphs.push_back({number("x"), number("y"), number("width"), number("height")});
            }
            if (!page.empty()) {
                pieces.regions[page] = glyphs;
                pieces.fontPages.insert(page);
            }
        }
    }
    // Atlases: each packed image in its place, a packed sheet frame by frame.
    for (const auto& [image, place] : packed) {
        std::vector<Box>& list = pieces.regions[place.first];
        const auto sheet = frames.find(image);
        if (sheet == frames.end()) {
            list.push_back(place.second);
            continue;
        }
        for (const Box& f : sheet->second)
            list.push_back({place.second.x + f.x, place.second.y + f.y, f.w, f.h});
    }
    // Sheets in files of their own.
    for (const auto& [image, list] : frames)
        if (packed.count(image) == 0) pieces.regions[image] = list;
    return pieces;
}

int run(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: image_areas OUT.json FOLDER ATLASES.json IMAGE.png...\n");
        return 2;
    }
    const std::string out = argv[1], folder = argv[2];
    const Pieces pieces = readPieces(folder, argv[3]);
    nlohmann::json result = nlohmann::json::object();
    for (int i = 4; i < argc; ++i) {
        const std::string name = argv[i];
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load((folder + "/" + name).c_str(), &w, &h, &channels, 4);
        if (pixels == nullptr) {
            std::fprintf(stderr, "image_areas: %s: %s\n", name.c_str(), stbi_failure_reason());
            return 1;
        }
        std::vector<unsigned char> alpha(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (std::size_t p = 0; p < alpha.size(); ++p) alpha[p] = pixels[p * 4 + 3];
        stbi_image_free(pixels);
        const areas::AlphaImage image{w, h, alpha};
        if (areas::whollyOpaque(image)) continue;
        const auto it = pieces.regions.find(name);
        const std::vector<Box> regions =
            it != pieces.regions.end() ? it->second : std::vector<Box>{{0, 0, w, h}};
        std::vector<Box> opaque, drawn;
        for (const Box& region : regions) {
            const areas::Measured m = areas::measure(image, region);
            opaque.insert(opaque.end(), m.opaque.begin(), m.opaque.end());
            drawn.insert(drawn.end(), m.drawn.begin(), m.drawn.end());
        }
        if (opaque.empty() && drawn.empty()) continue;
        nlohmann::json entry = nlohmann::json::object();
        if (!opaque.empty()) entry["opaque"] = boxes(opaque);
        if (!drawn.empty()) entry["drawn"] = boxes(drawn);
        result[name] = entry;
    }
    std::ofstream file(out);
    file << result.dump(1) << "\n";
    if (!file) {
        std::fprintf(stderr, "image_areas: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "image_areas: %s\n", e.what());
        return 1;
    }
}
