// The asset build's texel-format step: measures every built PNG in the two-byte format it could
// go to the GPU in and writes the choice (texel_choice.h) for the manifest.
//
//   texel_chooser OUT.json FOLDER [--full=NAME.png,...] NAME.png...
//
// OUT.json: {"NAME.png": {"texels": "rgb565", "psnr": 45.1, "banding": 0.00002, "shifted": 0.001},
// ...} (the measures of texel_choice.h); a grey+alpha image (a bitmap-font page, already two bytes a
// pixel) is left out. The images --full names keep 8 bits a channel whatever they measure (with
// "kept": true): the page decodes the title's opaque images with the browser's own decoder, which
// gives 8 bits a channel, and the page and the desktop must draw the same texels. Exit status 0,
// or 1 with a message naming the file that cannot be read or written.
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/tools/texel_choice.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: texel_chooser OUT.json FOLDER [--full=NAME.png,...] NAME.png...\n");
        return 2;
    }
    std::set<std::string> full;
    int first = 3;
    if (argc > 3 && std::string(argv[3]).rfind("--full=", 0) == 0) {
        std::istringstream names(std::string(argv[3]).substr(7));
        for (std::string name; std::getline(names, name, ',');) full.insert(name);
        first = 4;
    }
    std::string json = "{";
    for (int i = first; i < argc; ++i) {
        const std::string path = std::string(argv[2]) + "/" + argv[i];
        int w = 0, h = 0, channels = 0;
        if (stbi_info(path.c_str(), &w, &h, &channels) == 0) {
            std::fprintf(stderr, "texel_chooser: cannot read %s (%s)\n", path.c_str(), stbi_failure_reason());
            return 1;
        }
        if (channels == 2) continue;
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
        if (pixels == nullptr) {
            std::fprintf(stderr, "texel_chooser: cannot read %s (%s)\n", path.c_str(), stbi_failure_reason());
            return 1;
        }
        const std::vector<std::uint8_t> rgba(
            pixels, pixels + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        stbi_image_free(pixels);
        texels::Choice choice =
            texels::chooseTexels(rgba, static_cast<std::size_t>(w), static_cast<std::size_t>(h));
        const bool kept = full.count(argv[i]) != 0;
        if (kept) choice.texels = engine::Texels::Full;
        char entry[512];
        std::snprintf(entry, sizeof entry,
                      "%s\n  \"%s\": {\"texels\": \"%s\", \"psnr\": %.2f, \"banding\": %.6f, \"shifted\": "
                      "%.4f%s}",
                      json.size() > 1 ? "," : "", argv[i], engine::texelsName(choice.texels, choice.opaque),
                      std::isfinite(choice.loss.psnr) ? choice.loss.psnr : 99.0, choice.loss.banding,
                      choice.loss.shifted, kept ? ", \"kept\": true" : "");
        json += entry;
    }
    json += "\n}\n";
    const std::string temporary = std::string(argv[1]) + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (out == nullptr || std::fputs(json.c_str(), out) < 0 || std::fclose(out) != 0 ||
        std::rename(temporary.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "texel_chooser: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
