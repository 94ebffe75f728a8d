// The PNG size pass's pixel tool (squeeze_pngs.py drives it).
//
//   png_squeeze clear IN.png OUT.png   writes IN as RGBA with the colour of every fully transparent
//                                      pixel set to 0: the renderer premultiplies by alpha, so those
//                                      colours never show, and zeros compress far better
//   png_squeeze diff A.png B.png       prints how far apart the two images can draw, in steps of
//                                      8-bit colour: the largest, over pixels and colour channels,
//                                      of the difference in premultiplied colour plus the difference
//                                      in alpha (blended over any background, a pixel's result moves
//                                      by at most that much), or "size" when their sizes differ
//
// Exit status 0, or 1 with a message naming the file that cannot be read or written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace {

struct Image {
    int w = 0, h = 0;
    unsigned char* rgba = nullptr;
    ~Image() { stbi_image_free(rgba); }
    std::size_t pixels() const { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h); }
};

bool load(const char* path, Image& image) {
    int channels = 0;
    image.rgba = stbi_load(path, &image.w, &image.h, &channels, 4);
    if (image.rgba == nullptr)
        std::fprintf(stderr, "png_squeeze: cannot read %s (%s)\n", path, stbi_failure_reason());
    return image.rgba != nullptr;
}

int premultiplied(int colour, int alpha) {
    return (colour * alpha + 127) / 255;
}

int clear(const char* in, const char* out) {
    Image image;
    if (!load(in, image)) return 1;
    for (std::size_t i = 0; i < image.pixels(); ++i) {
        unsigned char* p = image.rgba + i * 4;
        if (p[3] == 0) p[0] = p[1] = p[2] = 0;
    }
    if (stbi_write_png(out, image.w, image.h, 4, image.rgba, image.w * 4) == 0) {
        std::fprintf(stderr, "png_squeeze: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

int diff(const char* a, const char* b) {
    Image x, y;
    if (!load(a, x) || !load(b, y)) return 1;
    if (x.w != y.w || x.h != y.h) {
        std::puts("size");
        return 0;
    }
    int worst = 0;
    for (std::size_t i = 0; i < x.pixels(); ++i) {
        const unsigned char* p = x.rgba + i * 4;
        const unsigned char* q = y.rgba + i * 4;
        const int alpha = std::abs(p[3] - q[3]);
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(premultiplied(p[c], p[3]) - premultiplied(q[c], q[3])) + alpha);
    }
    std::printf("%d\n", worst);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode == "clear") return clear(argv[2], argv[3]);
    if (mode == "diff") return diff(argv[2], argv[3]);
    std::fprintf(stderr, "usage: png_squeeze clear IN.png OUT.png | png_squeeze diff A.png B.png\n");
    return 2;
}
