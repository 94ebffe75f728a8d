// Checks screenshots for two faults of a picture that fills the frame:
//
//   frame_check borders DESIGN_W DESIGN_H IMAGE.png...
//       no column of the side borders (no row of the top and bottom borders) around the show-all
//       viewport of the design area is black from end to end: the scenery reaches every border;
//   frame_check dark-columns DESIGN_W DESIGN_H IMAGE.png...
//       no column of the design area is black over the whole middle half of its height: no seam
//       between scrolling pieces shows the black behind them.
//
// Prints each fault with the file and the column or row; exits 1 if there was one, 2 on bad use.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include "engine/core/director.h"

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    bool black(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
        return p[0] < 24 && p[1] < 24 && p[2] < 24;
    }
};

bool load(const char* path, Picture& out) {
    int n = 0;
    unsigned char* data = stbi_load(path, &out.w, &out.h, &n, 3);
    if (!data) return false;
    out.rgb.assign(data, data + static_cast<size_t>(out.w) * out.h * 3);
    stbi_image_free(data);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: frame_check borders|dark-columns DESIGN_W DESIGN_H IMAGE.png...\n");
        return 2;
    }
    const std::string mode = argv[1];
    const engine::Size design(std::strtof(argv[2], nullptr), std::strtof(argv[3], nullptr));
    if ((mode != "borders" && mode != "dark-columns") || design.width <= 0 || design.height <= 0) {
        std::fprintf(stderr, "frame_check: bad mode or design size\n");
        return 2;
    }
    int faults = 0;
    for (int i = 4; i < argc; ++i) {
        Picture pic;
        if (!load(argv[i], pic)) {
            std::fprintf(stderr, "frame_check: cannot read %s\n", argv[i]);
            return 2;
        }
        const engine::Viewport vp = engine::computeShowAllViewport(
            engine::Size(static_cast<float>(pic.w), static_cast<float>(pic.h)), design);
        // Whole pixels of the viewport, as the renderer rounds them.
        const int left = static_cast<int>(vp.x + 0.5f), right = static_cast<int>(vp.x + vp.width + 0.5f);
        const int top = static_cast<int>(vp.y + 0.5f), bottom = static_cast<int>(vp.y + vp.height + 0.5f);
        auto columnBlack = [&](int x, int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                if (!pic.black(x, y)) return false;
            return true;
        };
        auto rowBlack = [&](int y) {
            for (int x = 0; x < pic.w; ++x)
                if (!pic.black(x, y)) return false;
            return true;
        };
        int found = 0;
        if (mode == "borders") {
            for (int x = 0; x < pic.w; ++x)
                if ((x < left || x >= right) && columnBlack(x, 0, pic.h)) {
                    if (found++ == 0) std::printf("%s: border column %d is black\n", argv[i], x);
                }
            for (int y = 0; y < pic.h; ++y)
                if ((y < top || y >= bottom) && rowBlack(y)) {
                    if (found++ == 0) std::printf("%s: border row %d is black\n", argv[i], y);
                }
        } else {
            const int y0 = top + (bottom - top) / 4, y1 = bottom - (bottom - top) / 4;
            for (int x = left; x < right; ++x)
                if (columnBlack(x, y0, y1)) {
                    if (found++ == 0)
                        std::printf("%s: column %d is black over the middle of the picture\n", argv[i], x);
                }
        }
        if (found > 1) std::printf("%s: %d black lines in all\n", argv[i], found);
        faults += found;
    }
    return faults == 0 ? 0 : 1;
}
