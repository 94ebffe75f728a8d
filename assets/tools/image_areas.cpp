// Image areas: measures, for each image with alpha, the few rectangles that let the renderer leave
// out pixels that would not change the picture:
//   opaque  rectangles whose every texel is fully opaque (alpha 255): what a panel hides of the
//           scenery under it;
//   drawn   rectangles outside which every texel is fully transparent (alpha 0): the margins of a
//           sprite, or the clear middle of an overlay, need not be drawn at all.
// An atlas (named in the atlas index) is measured image by image, each in its own rectangle, as
// the game draws it. Rectangles are in texels from the image's (or the atlas's) top left.
//
//   image_areas OUT.json FOLDER ATLASES.json IMAGE.png...
//
// OUT.json: {"NAME.png": {"opaque": [[x, y, w, h], ...], "drawn": [[x, y, w, h], ...]}, ...}; an
// image is left out when it is wholly opaque (it draws with blending off and hides what lies under
// it already) or when neither list would spare anything.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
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

int run(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: image_areas OUT.json FOLDER ATLASES.json IMAGE.png...\n");
        return 2;
    }
    const std::string out = argv[1], folder = argv[2];
    std::map<std::string, std::vector<Box>> placed;  // atlas -> its images' rectangles
    {
        std::ifstream in(argv[3]);
        if (!in) {
            std::fprintf(stderr, "image_areas: cannot read %s\n", argv[3]);
            return 1;
        }
        const nlohmann::json index = nlohmann::json::parse(in);
        for (const auto& [atlas, images] : index.at("atlases").items())
            for (const auto& [image, r] : images.items())
                placed[atlas].push_back(
                    {r.at("x").get<int>(), r.at("y").get<int>(), r.at("w").get<int>(), r.at("h").get<int>()});
    }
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
        const auto it = placed.find(name);
        const std::vector<Box> regions = it != placed.end() ? it->second : std::vector<Box>{{0, 0, w, h}};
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
