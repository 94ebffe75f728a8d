// Sheet packer: lays equally sized animation frames into one sprite sheet.
//
//   sheet_packer OUT.png OUT.plist frame1.png frame2.png ...
//
// Writes the sheet image OUT.png and, under the name OUT.plist, the JSON-hash
// frame list the engine reads: {"frames": {"name.png": {"frame": {x,y,w,h},
// "rotated": false, ...}}, "meta": {"image": "OUT.png", "size": {w,h}}}.
// Frame names are the input file names without their folder. Frames keep their
// full size (no trimming, no rotation) so that an animation that swaps frames
// on one sprite keeps the figure's feet at the anchor. Frames are spaced by a
// transparent gutter so that linear filtering never bleeds one into the next.
#include <cstdio>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace {

struct Frame {
    std::string name;
    int w = 0;
    int h = 0;
    std::vector<unsigned char> rgba;
};

std::string baseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "sheet_packer: %s\n", message.c_str());
    return 1;
}

}  // namespace

int run(int argc, char** argv) {
    if (argc < 4) return fail("usage: sheet_packer OUT.png OUT.plist FRAME.png...");
    const std::string outPng = argv[1];
    const std::string outPlist = argv[2];
    constexpr int kGutter = 2;

    std::vector<Frame> frames;
    for (int i = 3; i < argc; ++i) {
        Frame f;
        f.name = baseName(argv[i]);
        int channels = 0;
        unsigned char* data = stbi_load(argv[i], &f.w, &f.h, &channels, 4);
        if (!data) return fail(std::string(argv[i]) + ": cannot read PNG (" + stbi_failure_reason() + ")");
        f.rgba.assign(data, data + static_cast<size_t>(f.w) * f.h * 4);
        stbi_image_free(data);
        if (!frames.empty() && (f.w != frames[0].w || f.h != frames[0].h)) {
            return fail(f.name + " is " + std::to_string(f.w) + "x" + std::to_string(f.h) + ", but " +
                        frames[0].name + " is " + std::to_string(frames[0].w) + "x" +
                        std::to_string(frames[0].h) + ": all frames of a sheet must match");
        }
        for (const Frame& other : frames) {
            if (other.name == f.name) return fail("frame name " + f.name + " given twice");
        }
        frames.push_back(std::move(f));
    }

    // Grid as close to square as the frame count allows.
    const int n = static_cast<int>(frames.size());
    int cols = 1;
    while (cols * cols < n) ++cols;
    const int rows = (n + cols - 1) / cols;
    const int fw = frames[0].w;
    const int fh = frames[0].h;
    const int sheetW = cols * fw + (cols - 1) * kGutter;
    const int sheetH = rows * fh + (rows - 1) * kGutter;

    std::vector<unsigned char> sheet(static_cast<size_t>(sheetW) * sheetH * 4, 0);
    nlohmann::json framesJson = nlohmann::json::object();
    for (int i = 0; i < n; ++i) {
        const int x = (i % cols) * (fw + kGutter);
        const int y = (i / cols) * (fh + kGutter);
        for (int row = 0; row < fh; ++row) {
            const unsigned char* src = frames[i].rgba.data() + static_cast<size_t>(row) * fw * 4;
            unsigned char* dst = sheet.data() + (static_cast<size_t>(y + row) * sheetW + x) * 4;
            std::copy(src, src + static_cast<size_t>(fw) * 4, dst);
        }
        framesJson[frames[i].name] = {
            {"frame", {{"x", x}, {"y", y}, {"w", fw}, {"h", fh}}},
            {"rotated", false},
            {"trimmed", false},
            {"spriteSourceSize", {{"x", 0}, {"y", 0}, {"w", fw}, {"h", fh}}},
            {"sourceSize", {{"w", fw}, {"h", fh}}},
        };
    }
    nlohmann::json doc = {
        {"frames", framesJson},
        {"meta",
         {{"image", baseName(outPng)}, {"size", {{"w", sheetW}, {"h", sheetH}}}, {"format", "RGBA8888"}}},
    };

    if (!stbi_write_png(outPng.c_str(), sheetW, sheetH, 4, sheet.data(), sheetW * 4)) {
        return fail(outPng + ": cannot write");
    }
    std::ofstream out(outPlist);
    out << doc.dump(1) << "\n";
    if (!out) return fail(outPlist + ": cannot write");
    return 0;
}

// A fault the steps above do not check for (a failed allocation, a JSON value of an unexpected
// type) is reported like the others instead of ending the build with an uncaught exception.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
