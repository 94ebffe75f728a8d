// Atlas packer: packs images that a screen draws together into atlas PNGs, so that the renderer
// draws them from one texture (one draw call), and writes the index the engine finds them by.
//
//   atlas_packer INDEX.json [--bleeds BLEEDS.json] [--sheet SHEET.plist]... --atlas OUT.png IMAGE.png...
//                [--atlas ...]...
//
// INDEX.json: {"atlases": {"OUT.png": {"IMAGE.png": {"x":..,"y":..,"w":..,"h":..}, ...}, ...}},
// names without their folders, rectangles in pixels from the atlas's top left. BLEEDS.json (the
// art build's list of scenery files that hold art around the image the game sees, {"NAME.png":
// {"x":..,"y":..,"w":..,"h":..}}) is copied into the index as its "bleeds" object. Each image keeps its
// pixels and size (no trimming, no rotation) and is surrounded by a copy of its own edge pixels,
// kPad wide: linear filtering at an image's edge then samples what it sampled from the image as
// a texture of its own (clamped to its edge), never a neighbour. Atlases are at most kMaxSide
// pixels a side, the largest texture every WebGL 1 phone takes.
//
// A frame that is also opened as an image file of its own ("archer1.png", the first frame of
// archer.plist) is not packed twice when its sheet's image is in the same atlas: the index points
// at the frame in the sheet, as long as the pixels are the same and each side of its border is
// fully transparent or lies on the sheet's own edge (then the sheet's transparent gutter, or the
// sheet's repeated edge, samples as the image's own clamped edge did).
#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace {

constexpr int kPad = 2;
constexpr int kMaxSide = 2048;

struct Image {
    std::string name;
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    int x = 0, y = 0;  // where its pixels go in the atlas
};

struct Atlas {
    std::string path;
    std::vector<Image> images;
    int w = 0, h = 0;
};

// A sheet's frame rectangles, by frame name, and the name of the sheet's image.
struct Sheet {
    std::string image;
    std::map<std::string, std::array<int, 4>> frames;  // x, y, w, h
};

// An image placed as a frame of a sheet image in the same atlas.
struct Alias {
    std::string name, sheetImage;
    std::array<int, 4> frame;
};

std::string baseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int fail(const std::string& message) {
    std::fprintf(stderr, "atlas_packer: %s\n", message.c_str());
    return 1;
}

// Two ways to place the images, in their order, in a `width` wide atlas; each returns the height
// used. Shelves: rows of images, a new row below the tallest of the last one when one no longer
// fits. Skyline: each as high up as it fits and then as far left, so small images fill the room
// under the short ones.
int placeOnShelves(std::vector<Image>& images, int width) {
    int x = 0, y = 0, shelf = 0;
    for (Image& im : images) {
        const int cw = im.w + 2 * kPad, ch = im.h + 2 * kPad;
        if (x + cw > width) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        im.x = x + kPad;
        im.y = y + kPad;
        x += cw;
        shelf = std::max(shelf, ch);
    }
    return y + shelf;
}

int placeOnSkyline(std::vector<Image>& images, int width) {
    std::vector<int> skyline(static_cast<size_t>(width), 0);  // lowest free row of each column
    int height = 0;
    for (Image& im : images) {
        const int cw = im.w + 2 * kPad, ch = im.h + 2 * kPad;
        int bestX = 0, bestY = -1;
        for (int x = 0; x + cw <= width; ++x) {
            if (x > 0 && skyline[static_cast<size_t>(x)] == skyline[static_cast<size_t>(x - 1)])
                continue;  // only where a run of the skyline starts
            const int y = *std::max_element(skyline.begin() + x, skyline.begin() + x + cw);
            if (bestY < 0 || y < bestY) bestX = x, bestY = y;
        }
        if (bestY < 0) return kMaxSide + 1;  // wider than the atlas
        std::fill(skyline.begin() + bestX, skyline.begin() + bestX + cw, bestY + ch);
        im.x = bestX + kPad;
        im.y = bestY + kPad;
        height = std::max(height, bestY + ch);
    }
    return height;
}

// The widths of the kCandidates smallest atlases (by area; the narrower of equal ones) that the
// images, placed in their present order, fit into.
constexpr int kCandidates = 4;
using Placement = int (*)(std::vector<Image>&, int);
std::vector<int> candidateWidths(std::vector<Image> images, Placement place) {
    int widest = 0;
    for (const Image& im : images) widest = std::max(widest, im.w + 2 * kPad);
    std::vector<std::pair<long, int>> layouts;  // area, width
    int lastHeight = -1;
    for (int w = widest; w <= kMaxSide; w += 4) {
        const int h = place(images, w);
        if (h > kMaxSide || h == lastHeight) continue;  // much the same layout as a narrower width
        lastHeight = h;
        layouts.emplace_back(static_cast<long>(w) * h, w);
    }
    std::sort(layouts.begin(), layouts.end());
    std::vector<int> widths;
    for (std::size_t i = 0; i < layouts.size() && i < kCandidates; ++i) widths.push_back(layouts[i].second);
    return widths;
}

std::vector<unsigned char> draw(const Atlas& atlas);

std::size_t pngBytes(const Atlas& atlas) {
    int length = 0;
    const std::vector<unsigned char> pixels = draw(atlas);
    unsigned char* png = stbi_write_png_to_mem(pixels.data(), atlas.w * 4, atlas.w, atlas.h, 4, &length);
    STBIW_FREE(png);
    return static_cast<std::size_t>(length);
}

// The tallest images placed first, or the widest first, on shelves or on a skyline, at a few of
// the smallest sizes each: of the layouts within kAreaSlack of the smallest (the GPU holds every
// pixel of an atlas), the one that compresses smallest (the download). Where images share rows,
// each one's rows lie further apart in the file and repeat less within the compressor's window,
// which costs bytes, so the smallest atlas is not always the smallest file.
constexpr double kAreaSlack = 1.10;
bool layOut(Atlas& atlas) {
    std::vector<Atlas> candidates;
    for (const bool tallestFirst : {true, false}) {
        Atlas candidate = atlas;
        std::sort(candidate.images.begin(), candidate.images.end(), [&](const Image& a, const Image& b) {
            const int ka = tallestFirst ? a.h : a.w, kb = tallestFirst ? b.h : b.w;
            return ka != kb ? ka > kb : a.name < b.name;
        });
        for (const Placement place : {placeOnShelves, placeOnSkyline}) {
            for (const int width : candidateWidths(candidate.images, place)) {
                candidate.w = width;
                candidate.h = place(candidate.images, width);
                candidates.push_back(candidate);
            }
        }
    }
    if (candidates.empty()) return false;
    auto area = [](const Atlas& a) { return static_cast<double>(a.w) * a.h; };
    double smallest = area(candidates[0]);
    for (const Atlas& c : candidates) smallest = std::min(smallest, area(c));
    std::size_t bestBytes = 0;
    for (Atlas& c : candidates) {
        if (area(c) > smallest * kAreaSlack) continue;
        const std::size_t bytes = pngBytes(c);
        if (bestBytes == 0 || bytes < bestBytes) {
            bestBytes = bytes;
            atlas = c;
        }
    }
    return true;
}

// Copies every image into the atlas with its edge pixels repeated kPad wide around it.
std::vector<unsigned char> draw(const Atlas& atlas) {
    std::vector<unsigned char> out(static_cast<size_t>(atlas.w) * atlas.h * 4, 0);
    for (const Image& im : atlas.images) {
        for (int y = -kPad; y < im.h + kPad; ++y) {
            const int sy = std::clamp(y, 0, im.h - 1);
            for (int x = -kPad; x < im.w + kPad; ++x) {
                const int sx = std::clamp(x, 0, im.w - 1);
                const unsigned char* src = &im.rgba[(static_cast<size_t>(sy) * im.w + sx) * 4];
                unsigned char* dst = &out[(static_cast<size_t>(im.y + y) * atlas.w + (im.x + x)) * 4];
                std::copy(src, src + 4, dst);
            }
        }
    }
    return out;
}

bool readSheet(const std::string& path, Sheet& sheet) {
    std::ifstream in(path);
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded() || !doc.contains("meta") || !doc.contains("frames")) return false;
    sheet.image = doc["meta"].value("image", "");
    for (const auto& [name, entry] : doc["frames"].items()) {
        const auto& r = entry["frame"];
        sheet.frames[name] = {r["x"].get<int>(), r["y"].get<int>(), r["w"].get<int>(), r["h"].get<int>()};
    }
    return !sheet.image.empty();
}

// True when `im` shows exactly the `frame` of `sheet` and samples the same at its edges there.
bool sameAsFrame(const Image& im, const Image& sheet, const std::array<int, 4>& frame) {
    const auto [fx, fy, fw, fh] = frame;
    if (im.w != fw || im.h != fh || fx + fw > sheet.w || fy + fh > sheet.h) return false;
    for (int y = 0; y < im.h; ++y) {
        const unsigned char* a = &im.rgba[static_cast<size_t>(y) * im.w * 4];
        const unsigned char* b = &sheet.rgba[(static_cast<size_t>(fy + y) * sheet.w + fx) * 4];
        if (!std::equal(a, a + static_cast<size_t>(im.w) * 4, b)) return false;
    }
    auto clear = [&](int x, int y) { return im.rgba[(static_cast<size_t>(y) * im.w + x) * 4 + 3] == 0; };
    for (int x = 0; x < im.w; ++x) {
        if ((fy > 0 && !clear(x, 0)) || (fy + fh < sheet.h && !clear(x, im.h - 1))) return false;
    }
    for (int y = 0; y < im.h; ++y) {
        if ((fx > 0 && !clear(0, y)) || (fx + fw < sheet.w && !clear(im.w - 1, y))) return false;
    }
    return true;
}

// Takes out of `atlas` the images that are frames of a sheet image packed in it.
std::vector<Alias> takeFrameCopies(Atlas& atlas, const std::vector<Sheet>& sheets) {
    std::vector<Alias> aliases;
    std::erase_if(atlas.images, [&](const Image& im) {
        for (const Sheet& sheet : sheets) {
            auto frame = sheet.frames.find(im.name);
            if (frame == sheet.frames.end()) continue;
            for (const Image& other : atlas.images) {
                if (other.name == sheet.image && sameAsFrame(im, other, frame->second)) {
                    aliases.push_back(Alias{im.name, sheet.image, frame->second});
                    return true;
                }
            }
        }
        return false;
    });
    return aliases;
}

}  // namespace

int run(int argc, char** argv) {
    if (argc < 5) return fail("usage: atlas_packer INDEX.json --atlas OUT.png IMAGE.png... [--atlas ...]");
    const std::string indexPath = argv[1];
    std::vector<Atlas> atlases;
    std::vector<Sheet> sheets;
    std::set<std::string> names;
    nlohmann::json bleeds = nlohmann::json::object();
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--bleeds") {
            if (i + 1 >= argc) return fail("--bleeds needs a file");
            std::ifstream in(argv[++i]);
            bleeds = nlohmann::json::parse(in, nullptr, false);
            if (bleeds.is_discarded() || !bleeds.is_object())
                return fail(std::string(argv[i]) + ": not a JSON object");
            continue;
        }
        if (arg == "--sheet") {
            if (i + 1 >= argc) return fail("--sheet needs a sheet file");
            Sheet sheet;
            if (!readSheet(argv[++i], sheet)) return fail(std::string(argv[i]) + ": not a sheet file");
            sheets.push_back(std::move(sheet));
            continue;
        }
        if (arg == "--atlas") {
            if (i + 1 >= argc) return fail("--atlas needs the atlas's file name");
            atlases.push_back(Atlas{argv[++i], {}, 0, 0});
            continue;
        }
        if (atlases.empty()) return fail(arg + ": an image before the first --atlas");
        Image im;
        im.name = baseName(arg);
        if (!names.insert(im.name).second) return fail("image " + im.name + " given twice");
        int channels = 0;
        unsigned char* data = stbi_load(arg.c_str(), &im.w, &im.h, &channels, 4);
        if (!data) return fail(arg + ": cannot read PNG (" + stbi_failure_reason() + ")");
        im.rgba.assign(data, data + static_cast<size_t>(im.w) * im.h * 4);
        stbi_image_free(data);
        atlases.back().images.push_back(std::move(im));
    }

    nlohmann::json index = nlohmann::json::object();
    for (Atlas& atlas : atlases) {
        if (atlas.images.empty()) return fail(atlas.path + ": no images");
        const std::vector<Alias> aliases = takeFrameCopies(atlas, sheets);
        if (!layOut(atlas))
            return fail(atlas.path + ": its images do not fit " + std::to_string(kMaxSide) + "x" +
                        std::to_string(kMaxSide) + " pixels; split it");
        nlohmann::json places = nlohmann::json::object();
        for (const Image& im : atlas.images)
            places[im.name] = {{"x", im.x}, {"y", im.y}, {"w", im.w}, {"h", im.h}};
        for (const Alias& alias : aliases) {
            const auto& sheet = places[alias.sheetImage];
            places[alias.name] = {{"x", sheet["x"].get<int>() + alias.frame[0]},
                                  {"y", sheet["y"].get<int>() + alias.frame[1]},
                                  {"w", alias.frame[2]},
                                  {"h", alias.frame[3]}};
        }
        index[baseName(atlas.path)] = places;
        const std::vector<unsigned char> pixels = draw(atlas);
        if (!stbi_write_png(atlas.path.c_str(), atlas.w, atlas.h, 4, pixels.data(), atlas.w * 4))
            return fail(atlas.path + ": cannot write");
    }
    std::ofstream out(indexPath);
    nlohmann::json doc{{"atlases", index}};
    if (!bleeds.empty()) doc["bleeds"] = bleeds;
    out << doc.dump() << "\n";
    if (!out) return fail(indexPath + ": cannot write");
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
