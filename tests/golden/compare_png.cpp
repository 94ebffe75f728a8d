// compare_png EXPECTED ACTUAL DIFF [TOLERANCE]
// Compares two PNG images channel by channel. They match when both have the same size and no
// channel of any pixel differs by more than TOLERANCE (default 2). On a mismatch it writes DIFF:
// the expected image dimmed to grey with every differing pixel in red, and says where both
// images are. Exit status: 0 match, 1 mismatch, 2 an image cannot be read or written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

bool load(const char* path, Image& out) {
    int channels = 0;
    unsigned char* data = stbi_load(path, &out.width, &out.height, &channels, 4);
    if (data == nullptr) {
        std::fprintf(stderr, "compare_png: cannot read \"%s\" (%s)\n", path, stbi_failure_reason());
        return false;
    }
    out.rgba.assign(data, data + static_cast<std::size_t>(out.width) * out.height * 4);
    stbi_image_free(data);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: compare_png EXPECTED ACTUAL DIFF [TOLERANCE]\n");
        return 2;
    }
    const char* expectedPath = argv[1];
    const char* actualPath = argv[2];
    const char* diffPath = argv[3];
    const int tolerance = argc == 5 ? std::atoi(argv[4]) : 2;
    Image expected, actual;
    if (!load(expectedPath, expected) || !load(actualPath, actual)) return 2;
    if (expected.width != actual.width || expected.height != actual.height) {
        std::fprintf(stderr, "compare_png: size differs: expected %dx%d (%s), actual %dx%d (%s)\n",
                     expected.width, expected.height, expectedPath, actual.width, actual.height, actualPath);
        return 1;
    }
    const std::size_t pixels = static_cast<std::size_t>(expected.width) * expected.height;
    std::vector<unsigned char> diff(pixels * 4);
    std::size_t differing = 0;
    int worst = 0;
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned char* e = &expected.rgba[i * 4];
        const unsigned char* a = &actual.rgba[i * 4];
        int d = 0;
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(e[c]) - int(a[c])));
        worst = std::max(worst, d);
        unsigned char* out = &diff[i * 4];
        if (d > tolerance) {
            ++differing;
            out[0] = 255, out[1] = 0, out[2] = 0;
        } else {
            const auto grey = static_cast<unsigned char>((e[0] * 30 + e[1] * 59 + e[2] * 11) / 100 / 3 + 40);
            out[0] = out[1] = out[2] = grey;
        }
        out[3] = 255;
    }
    if (differing == 0) return 0;
    std::fprintf(stderr,
                 "compare_png: %zu of %zu pixels differ by more than %d (largest difference %d)\n"
                 "  expected: %s\n  actual:   %s\n",
                 differing, pixels, tolerance, worst, expectedPath, actualPath);
    if (stbi_write_png(diffPath, expected.width, expected.height, 4, diff.data(), expected.width * 4) == 0) {
        std::fprintf(stderr, "compare_png: cannot write the diff image \"%s\"\n", diffPath);
        return 2;
    }
    std::fprintf(stderr, "  diff:     %s (differing pixels in red)\n", diffPath);
    return 1;
}
