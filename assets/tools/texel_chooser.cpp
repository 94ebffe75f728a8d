// The asset build's texel-format step: measures every built PNG in the two-byte format it could
// go to the GPU in and writes the choice (texel_choice.h) for the manifest.
//
//   texel_chooser OUT.json FOLDER NAME.png...
//
// OUT.json: {"NAME.png": {"texels": "rgb565", "psnr": 45.1, "banding": 0.00002, "shifted": 0.001},
// ...} (the measures of texel_choice.h); a grey+alpha image (a bitmap-font page, already two bytes a
// pixel) is left out. Exit status 0, or 1 with a message naming the file that cannot be read or
// written.
#include <cstdio>
#include <string>
#include <vector>

#include "assets/tools/texel_choice.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: texel_chooser OUT.json FOLDER NAME.png...\n");
        return 2;
    }
    std::string json = "{";
    for (int i = 3; i < argc; ++i) {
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
        const texels::Choice choice =
            texels::chooseTexels(rgba, static_cast<std::size_t>(w), static_cast<std::size_t>(h));
        char entry[512];
        std::snprintf(entry, sizeof entry,
                      "%s\n  \"%s\": {\"texels\": \"%s\", \"psnr\": %.2f, \"banding\": %.6f, \"shifted\": "
                      "%.4f}",
                      json.size() > 1 ? "," : "", argv[i], engine::texelsName(choice.texels, choice.opaque),
                      std::isfinite(choice.loss.psnr) ? choice.loss.psnr : 99.0, choice.loss.banding,
                      choice.loss.shifted);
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
