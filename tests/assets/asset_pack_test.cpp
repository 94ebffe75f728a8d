// Checks of the built asset pack (build/<preset>/assets): every name the game
// asks for exists, sheets and bitmap fonts are well formed, sounds have the
// format the game plays, and the sizes and drawings that are rules of play
// (target face, podium, hit boxes, buttons) are where the game expects them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include "engine/assets/asset_pack.h"
#include "engine/assets/assets.h"
#include "engine/assets/wav.h"
#include "stb_truetype.h"

namespace fs = std::filesystem;

namespace {

const fs::path kAssets = FLETCHWAY_ASSET_DIR;
const fs::path kSource = FLETCHWAY_SOURCE_DIR;

// Every file the game asks for by name.
const std::vector<std::string> kAssetNames = {
    // images
    "backgr.png", "backgrhs.png", "gamebackarch2.png", "gamebackballoons.png", "gamebackroll.png",
    "gamebackteam.png", "gamebackfinal.png", "gamebackipad.png", "gamebackrun1.png", "butmainpng.png",
    "mainbutpressed.png", "butTarget.png", "butBalloon.png", "but-run.png", "butApple.png", "but-team.png",
    "quitdialog.png", "butyes.png", "butyespressed.png", "butno.png", "butnopressed.png", "backsign.png",
    "medalreq.png", "medalresult.png", "butcont.png", "butcontpressed.png", "buttryagain.png",
    "buttryagainpressed.png", "butquit.png", "butquitpressed.png", "gold.png", "silver.png", "bronze.png",
    "scoreboardback.png", "arrow.png", "site.png", "shoot.png", "shootpressed.png", "quit.png", "balloon.png",
    "balloonyellow.png", "hitrec.png", "ob1.png", "targetonstand.png", "arrows.png", "butgame.png",
    "atip.png", "appleman.png", "apple.png", "speech.png", "teamtarget.png", "teamtargetgold.png",
    "teamtargetbomb.png", "teamtargettimer.png", "butleft.png", "butleftpressed.png", "butright.png",
    "butrightpressed.png",
    // sheets and the frames that are also opened as image files
    "archer.plist", "archer.png", "runno.plist", "runno.png", "bow.plist", "bow.png", "fall.plist",
    "fall.png", "walk.plist", "walk.png", "above.plist", "above.png", "celebrate.plist", "celebrate.png",
    "archer1.png", "runno1.png", "bow1.png", "walkman0.png", "above1.png", "celebrate1.png", "pop.plist",
    "pop.png", "hit.plist", "hit.png",
    // fonts
    "Absc50.fnt", "Absc75.fnt", "AB64.fnt", "AB128.fnt", "scoreboard.ttf", "abscib__.ttf",
    // sounds
    "clicked.wav", "click.wav", "gun.wav", "bow.wav", "arrowfire.wav", "pop.wav", "clapping.wav",
    "smallcrowd.wav", "cheer.wav", "boo.wav", "no.wav", "scream.wav", "splat.wav", "success-1.wav",
    "Explosion2.wav"};

// Sheet frames the game animates: sheet -> frame names.
std::map<std::string, std::vector<std::string>> expectedFrames() {
    auto seq = [](const std::string& stem, int first, int last) {
        std::vector<std::string> out;
        for (int i = first; i <= last; ++i) out.push_back(stem + std::to_string(i) + ".png");
        return out;
    };
    return {{"archer.plist", seq("archer", 1, 7)},
            {"runno.plist", seq("runno", 1, 9)},
            {"bow.plist", seq("bow", 1, 6)},
            {"fall.plist", seq("fall", 1, 6)},
            {"walk.plist", seq("walkman", 0, 4)},
            {"above.plist", seq("above", 1, 5)},
            {"celebrate.plist", seq("celebrate", 1, 4)},
            {"pop.plist", seq("pop", 1, 4)},
            {"hit.plist", seq("hit", 1, 4)}};
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Size {
    int w = 0, h = 0;
};

// Where the asset build packed an image into an atlas (atlases.json), if it did: the game asks for
// such an image by its name, and finds it there.
std::optional<engine::AtlasEntry> packedPlace(const fs::path& p) {
    static const std::map<std::string, engine::AtlasEntry> index = [] {
        const fs::path file = kAssets / engine::kAtlasIndex;
        return fs::exists(file) ? engine::parseAtlasIndex(engine::kAtlasIndex, readFile(file))
                                : std::map<std::string, engine::AtlasEntry>{};
    }();
    if (p.parent_path() != kAssets) return std::nullopt;
    auto it = index.find(p.filename().string());
    if (it == index.end()) return std::nullopt;
    return it->second;
}

// A built image the game can ask for: a file of its own, or packed into an atlas that was built.
bool isBuiltImage(const fs::path& p) {
    const auto packed = packedPlace(p);
    return packed ? fs::is_regular_file(kAssets / packed->atlas) : fs::is_regular_file(p);
}

Size pngSize(const fs::path& p) {
    if (const auto packed = packedPlace(p))
        return {static_cast<int>(packed->rect.size.width), static_cast<int>(packed->rect.size.height)};
    const std::string data = readFile(p);
    if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {};
    auto be32 = [&](size_t o) {
        return static_cast<int>((uint8_t(data[o]) << 24) | (uint8_t(data[o + 1]) << 16) |
                                (uint8_t(data[o + 2]) << 8) | uint8_t(data[o + 3]));
    };
    return {be32(16), be32(20)};
}

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
};

Image loadFile(const fs::path& p) {
    Image img;
    int n = 0;
    uint8_t* data = stbi_load(p.string().c_str(), &img.w, &img.h, &n, 4);
    if (data) {
        img.rgba.assign(data, data + static_cast<size_t>(img.w) * img.h * 4);
        stbi_image_free(data);
    }
    return img;
}

// The pixels `r` (may reach outside `img` by a margin) of `img`, transparent outside it.
Image crop(const Image& img, int x0, int y0, int w, int h) {
    Image out;
    out.w = w;
    out.h = h;
    out.rgba.assign(static_cast<size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x0 + x >= 0 && y0 + y >= 0 && x0 + x < img.w && y0 + y < img.h)
                std::copy_n(img.at(x0 + x, y0 + y), 4, &out.rgba[(static_cast<size_t>(y) * w + x) * 4]);
    return out;
}

// An image as the game sees it: its file, or its rectangle of the atlas it was packed into.
Image loadImage(const fs::path& p) {
    const auto packed = packedPlace(p);
    if (!packed) return loadFile(p);
    const engine::Rect& r = packed->rect;
    return crop(loadFile(kAssets / packed->atlas), static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
                static_cast<int>(r.size.width), static_cast<int>(r.size.height));
}

bool near(const uint8_t* px, uint32_t rgb, int tolerance = 40) {
    const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    return std::abs(px[0] - r) <= tolerance && std::abs(px[1] - g) <= tolerance &&
           std::abs(px[2] - b) <= tolerance;
}

std::map<std::string, nlohmann::json> loadSheets() {
    std::map<std::string, nlohmann::json> sheets;
    for (const auto& entry : fs::directory_iterator(kAssets)) {
        if (entry.path().extension() == ".plist") {
            sheets[entry.path().filename().string()] = nlohmann::json::parse(readFile(entry.path()));
        }
    }
    return sheets;
}

// ------------------------------------------------------------------ names ---

TEST(AssetNames, EveryNameTheGameAsksForIsBuilt) {
    for (const std::string& name : kAssetNames) {
        const fs::path p = kAssets / name;
        EXPECT_TRUE(isBuiltImage(p)) << name << " is missing from " << kAssets;
        if (fs::is_regular_file(p)) {
            EXPECT_GT(fs::file_size(p), 0u) << name << " is empty";
        }
    }
}

// Every quoted asset name in the game's code must exist as a built file or a
// sheet frame; names built with a format ("archer%d.png", "%s%d.fnt") must
// match at least one. So a new name in the code fails here until its asset
// exists.
TEST(AssetNames, EveryQuotedNameInTheGameCodeExists) {
    std::set<std::string> available;
    for (const auto& entry : fs::directory_iterator(kAssets))
        available.insert(entry.path().filename().string());
    for (const auto& [name, sheet] : loadSheets()) {
        for (const auto& [frame, _] : sheet["frames"].items()) available.insert(frame);
    }
    if (fs::exists(kAssets / engine::kAtlasIndex)) {
        for (const auto& [image, place] :
             engine::parseAtlasIndex(engine::kAtlasIndex, readFile(kAssets / engine::kAtlasIndex)))
            available.insert(image);
    }
    const std::regex literal(R"re("([A-Za-z0-9_%\-]+\.(png|plist|fnt|ttf|wav))")re");
    int seen = 0;
    for (const char* dir : {"app", "ui", "events", "scores", "screens"}) {
        if (!fs::is_directory(kSource / dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(kSource / dir)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h" && ext != ".hpp") continue;
            const std::string code = readFile(entry.path());
            for (std::sregex_iterator it(code.begin(), code.end(), literal), end; it != end; ++it) {
                const std::string name = (*it)[1];
                ++seen;
                if (name.find('%') == std::string::npos) {
                    EXPECT_TRUE(available.count(name))
                        << name << " (asked for in " << entry.path() << ") is not built";
                    continue;
                }
                std::string pattern;
                for (size_t i = 0; i < name.size(); ++i) {
                    if (name[i] == '%' && i + 1 < name.size() && (name[i + 1] == 'd' || name[i + 1] == 's')) {
                        pattern += name[i + 1] == 'd' ? "-?[0-9]+" : ".*";
                        ++i;
                    } else if (std::string(".+()[]{}^$|\\").find(name[i]) != std::string::npos) {
                        pattern += std::string("\\") + name[i];
                    } else {
                        pattern += name[i];
                    }
                }
                const std::regex re(pattern);
                EXPECT_TRUE(std::any_of(available.begin(), available.end(),
                                        [&](const std::string& a) { return std::regex_match(a, re); }))
                    << "no asset matches " << name << " (from " << entry.path() << ")";
            }
        }
    }
    RecordProperty("quoted_names", seen);
}

// The manifest the shells check at launch lists every name the game asks for, with each sheet's
// animated frames, and the built pack passes that check.
TEST(AssetNames, TheManifestCoversEveryNameAndThePackPassesItsLaunchCheck) {
    const engine::Assets assets(kAssets.string());
    std::set<std::string> listed;
    std::map<std::string, std::set<std::string>> frames;
    for (const engine::ManifestEntry& e : engine::readAssetManifest(assets)) {
        listed.insert(e.name);
        frames[e.name].insert(e.frames.begin(), e.frames.end());
        if (e.kind == "atlas") listed.insert(e.frames.begin(), e.frames.end());  // the images packed
        EXPECT_TRUE(fs::is_regular_file(kAssets / e.name)) << e.name << " is listed but not built";
    }
    for (const std::string& name : kAssetNames)
        EXPECT_TRUE(listed.count(name)) << name << " is not in the manifest";
    for (const auto& [sheet, names] : expectedFrames())
        for (const std::string& frame : names)
            EXPECT_TRUE(frames[sheet].count(frame)) << sheet << " " << frame;
    EXPECT_NO_THROW(engine::checkAssetPack(assets));
}

// ----------------------------------------------------------------- sheets ---

TEST(Sheets, FramesLieInsideTheirImageAndMatchInSize) {
    const auto sheets = loadSheets();
    const auto expected = expectedFrames();
    ASSERT_EQ(sheets.size(), expected.size());
    for (const auto& [plist, doc] : sheets) {
        SCOPED_TRACE(plist);
        ASSERT_TRUE(doc.contains("frames") && doc.contains("meta"));
        const std::string image = doc["meta"]["image"];
        EXPECT_EQ(image, plist.substr(0, plist.size() - 6) + ".png");
        const Size size = pngSize(kAssets / image);
        ASSERT_GT(size.w, 0) << image << " missing or not a PNG";
        EXPECT_EQ(doc["meta"]["size"]["w"], size.w);
        EXPECT_EQ(doc["meta"]["size"]["h"], size.h);
        int fw = -1, fh = -1;
        for (const auto& [name, frame] : doc["frames"].items()) {
            const auto& r = frame["frame"];
            const int x = r["x"], y = r["y"], w = r["w"], h = r["h"];
            EXPECT_FALSE(frame["rotated"].get<bool>()) << name;
            EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= size.w && y + h <= size.h)
                << name << " (" << x << "," << y << "," << w << "," << h << ") is not inside " << size.w
                << "x" << size.h;
            // One sprite swaps these frames: equal sizes keep the feet at the anchor.
            if (fw < 0) fw = w, fh = h;
            EXPECT_EQ(w, fw) << name;
            EXPECT_EQ(h, fh) << name;
        }
        for (const std::string& name : expected.at(plist)) {
            EXPECT_TRUE(doc["frames"].contains(name)) << plist << " lacks frame " << name;
        }
    }
}

TEST(Sheets, FramesOpenedAsImageFilesHaveTheFrameSize) {
    const auto sheets = loadSheets();
    const std::map<std::string, std::string> copies = {
        {"archer1.png", "archer.plist"}, {"runno1.png", "runno.plist"},
        {"bow1.png", "bow.plist"},       {"walkman0.png", "walk.plist"},
        {"above1.png", "above.plist"},   {"celebrate1.png", "celebrate.plist"}};
    for (const auto& [file, plist] : copies) {
        const auto& r = sheets.at(plist)["frames"][file]["frame"];
        const Size s = pngSize(kAssets / file);
        EXPECT_EQ(s.w, r["w"].get<int>()) << file;
        EXPECT_EQ(s.h, r["h"].get<int>()) << file;
    }
    // The runner's run and fall frames are shown on the same sprite.
    EXPECT_EQ(sheets.at("runno.plist")["frames"]["runno1.png"]["frame"]["w"],
              sheets.at("fall.plist")["frames"]["fall1.png"]["frame"]["w"]);
    EXPECT_EQ(sheets.at("runno.plist")["frames"]["runno1.png"]["frame"]["h"],
              sheets.at("fall.plist")["frames"]["fall1.png"]["frame"]["h"]);
}

// ------------------------------------------------------------------ fonts ---

struct Fnt {
    std::map<std::string, std::string> common;
    std::string page;
    std::map<int, std::map<std::string, int>> chars;
};

Fnt parseFnt(const fs::path& p) {
    Fnt fnt;
    std::istringstream in(readFile(p));
    std::string line;
    const std::regex kv(R"re((\w+)=("[^"]*"|\S+))re");
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        std::map<std::string, std::string> fields;
        for (std::sregex_iterator it(line.begin(), line.end(), kv), end; it != end; ++it)
            fields[(*it)[1]] = (*it)[2];
        if (tag == "common") fnt.common = fields;
        if (tag == "page") fnt.page = fields["file"].substr(1, fields["file"].size() - 2);
        if (tag == "char") {
            std::map<std::string, int> c;
            for (const auto& [k, v] : fields) c[k] = std::stoi(v);
            fnt.chars[c["id"]] = c;
        }
    }
    return fnt;
}

TEST(Fonts, BitmapFontsCoverPrintableAsciiOnTheirPage) {
    const std::set<std::string> gameNames(kAssetNames.begin(), kAssetNames.end());
    for (const char* name : {"Absc50.fnt", "Absc75.fnt", "AB64.fnt", "AB128.fnt"}) {
        SCOPED_TRACE(name);
        const Fnt fnt = parseFnt(kAssets / name);
        ASSERT_FALSE(fnt.page.empty()) << "no page line";
        EXPECT_FALSE(gameNames.count(fnt.page)) << "page " << fnt.page << " collides with a game asset";
        const Size page = pngSize(kAssets / fnt.page);
        ASSERT_GT(page.w, 0) << fnt.page << " missing";
        EXPECT_EQ(std::stoi(fnt.common.at("scaleW")), page.w);
        EXPECT_EQ(std::stoi(fnt.common.at("scaleH")), page.h);
        EXPECT_GT(std::stoi(fnt.common.at("lineHeight")), 0);
        for (int code = 32; code <= 126; ++code) {
            ASSERT_TRUE(fnt.chars.count(code)) << "character " << code << " missing";
            const auto& c = fnt.chars.at(code);
            EXPECT_TRUE(c.at("x") >= 0 && c.at("y") >= 0 && c.at("x") + c.at("width") <= page.w &&
                        c.at("y") + c.at("height") <= page.h)
                << "character " << code << " lies outside the page";
            EXPECT_GT(c.at("xadvance"), 0) << "character " << code;
            if (code != 32) {
                EXPECT_GT(c.at("width") * c.at("height"), 0) << "character " << code << " is blank";
            }
        }
    }
}

TEST(Fonts, GlyphSizeFollowsTheFileName) {
    // The number in the name is the glyph size in pixels: a capital is most of it.
    for (const auto& [name, size] : std::map<std::string, int>{
             {"Absc50.fnt", 50}, {"Absc75.fnt", 75}, {"AB64.fnt", 64}, {"AB128.fnt", 128}}) {
        const Fnt fnt = parseFnt(kAssets / name);
        const int capital = fnt.chars.at('H').at("height");
        EXPECT_GT(capital, size * 0.55) << name;
        EXPECT_LT(capital, size * 1.4) << name;
    }
}

TEST(Fonts, VectorFontsLoadAndDrawTheScoreboardTexts) {
    for (const char* name : {"scoreboard.ttf", "abscib__.ttf"}) {
        const std::string data = readFile(kAssets / name);
        stbtt_fontinfo info;
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
        ASSERT_TRUE(stbtt_InitFont(&info, bytes, stbtt_GetFontOffsetForIndex(bytes, 0))) << name;
        for (char c : std::string("Score: 12 Time: 30 Arrows: 20")) {
            EXPECT_NE(stbtt_FindGlyphIndex(&info, c), 0) << name << " has no glyph for '" << c << "'";
        }
    }
    for (const char* licence : {"LICENSE-DSEG.txt", "LICENSE-LeagueSpartan.txt", "LICENSE-BebasNeue.txt"}) {
        EXPECT_NE(readFile(kAssets / licence).find("Open Font License"), std::string::npos) << licence;
    }
}

// ----------------------------------------------------------------- sounds ---

// Effects are 22.05 kHz; the three with a real top octave above 11 kHz keep 44.1 kHz.
uint32_t soundRate(const std::string& name) {
    return name == "pop.wav" || name == "clapping.wav" || name == "Explosion2.wav" ? 44100 : 22050;
}

double dbfs(double amplitude) {
    return 20 * std::log10(std::max(amplitude, 1e-9) / 32768.0);
}

// The long crowd noises are stored IMA ADPCM (a quarter of the bytes); every other effect is PCM.
bool storedAdpcm(const std::string& name) {
    return name == "cheer.wav" || name == "smallcrowd.wav" || name == "boo.wav" || name == "Explosion2.wav";
}

TEST(Sounds, AreShortNormalisedUnclippedMonoInOneLoudnessBand) {
    std::map<std::string, double> rmsDb;
    for (const std::string& name : kAssetNames) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".wav") continue;
        SCOPED_TRACE(name);
        const std::string d = readFile(kAssets / name);
        const std::vector<uint8_t> bytes(d.begin(), d.end());
        const engine::WavFormat format = engine::readWavFormat(name, bytes);
        EXPECT_EQ(format.encoding,
                  storedAdpcm(name) ? engine::WavEncoding::ImaAdpcm : engine::WavEncoding::Pcm);
        EXPECT_EQ(format.channels, 1) << "not mono";
        EXPECT_EQ(format.rate, static_cast<int>(soundRate(name)));
        EXPECT_EQ(format.bits, storedAdpcm(name) ? 4 : 16);
        const std::vector<int16_t> samples = engine::decodeWav(name, bytes).samples;
        auto sample = [&](size_t i) { return static_cast<int>(samples[i]); };
        const size_t n = samples.size();
        const uint32_t rate = soundRate(name);
        ASSERT_GT(n, rate / 50) << "shorter than 20 ms";
        EXPECT_LT(n, rate * 5) << "longer than 5 s";
        int peak = 0, clipped = 0;
        double energy = 0;
        size_t lastAudible = 0;  // the last sample above -41 dBFS (40 dB under the peak)
        for (size_t i = 0; i < n; ++i) {
            const int v = sample(i);
            peak = std::max(peak, std::abs(v));
            clipped += std::abs(v) >= 32767;
            energy += static_cast<double>(v) * v;
            if (dbfs(std::abs(v)) > -41.0) lastAudible = i;
        }
        rmsDb[name] = dbfs(std::sqrt(energy / static_cast<double>(n)));
        EXPECT_LT(static_cast<double>(n - 1 - lastAudible) / rate, 0.025) << "ends in a silent tail";
        const double peakDb = dbfs(peak);
        EXPECT_GT(peakDb, -2.0) << "peak " << peakDb << " dBFS";
        EXPECT_LT(peakDb, -0.5) << "peak " << peakDb << " dBFS";
        EXPECT_EQ(clipped, 0);
        // Faded ends: no click when the effect starts or stops.
        EXPECT_LT(std::abs(sample(0)), 330);
        EXPECT_LT(std::abs(sample(n - 1)), 330);
    }
    // One loudness band: every effect's RMS within 3 dB of the set's median.
    ASSERT_FALSE(rmsDb.empty());
    std::vector<double> levels;
    for (const auto& entry : rmsDb) levels.push_back(entry.second);
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    const double median = levels[levels.size() / 2];
    for (const auto& [name, level] : rmsDb)
        EXPECT_NEAR(level, median, 3.0) << name << " RMS " << level << " dBFS, median " << median;
}

// ------------------------------------------------------ sizes of play rules -

struct SizeRule {
    const char* name;
    int minW, minH, maxW, maxH;
};

TEST(PlayRules, ImageSizes) {
    const SizeRule rules[] = {
        // Backgrounds fill every window (up to 568 x 384 points at s = 0.5).
        {"backgr.png", 1136, 768, 99999, 99999},
        {"backgrhs.png", 1136, 768, 99999, 99999},
        {"gamebackarch2.png", 1136, 768, 1136, 768},
        {"gamebackballoons.png", 1136, 768, 99999, 99999},
        {"gamebackroll.png", 1136, 768, 1136, 768},
        {"gamebackteam.png", 1136, 768, 99999, 99999},
        {"gamebackfinal.png", 1136, 768, 1136, 768},
        {"gamebackipad.png", 1136, 768, 99999, 99999},
        {"gamebackrun1.png", 1128, 640, 1136, 99999},
        // Hurdle and target rectangles the obstacle shows.
        {"ob1.png", 50, 100, 50, 100},
        {"targetonstand.png", 100, 200, 100, 200},
        // The runner's collision box: 10..70 points above the feet.
        {"hitrec.png", 40, 110, 60, 130},
        // Arrow: 90 x s long; pickup hangs where only a jump reaches it.
        {"arrow.png", 90, 20, 90, 40},
        {"arrows.png", 1, 1, 200, 150},
        {"atip.png", 12, 12, 20, 20},
        // Balloons at s/2 in lanes 50 points apart; team targets about 80-100 px.
        {"balloon.png", 1, 1, 200, 99999},
        {"balloonyellow.png", 1, 1, 200, 99999},
        {"teamtarget.png", 80, 80, 100, 100},
        {"teamtargetgold.png", 80, 80, 100, 100},
        {"teamtargetbomb.png", 80, 80, 100, 100},
        {"teamtargettimer.png", 80, 80, 100, 100},
        // Buttons: at least 80 px on the short side, no overlap with neighbours.
        {"butmainpng.png", 80, 80, 9999, 119},
        {"mainbutpressed.png", 80, 80, 9999, 119},
        {"butcont.png", 80, 80, 9999, 149},
        {"buttryagain.png", 80, 80, 9999, 149},
        {"butquit.png", 80, 80, 9999, 149},
        {"butTarget.png", 80, 80, 179, 9999},
        {"butBalloon.png", 80, 80, 179, 9999},
        {"but-run.png", 80, 80, 179, 9999},
        {"butApple.png", 80, 80, 179, 9999},
        {"but-team.png", 80, 80, 179, 9999},
        {"butgame.png", 80, 80, 200, 100},
        {"shoot.png", 80, 80, 200, 140},
        {"quit.png", 80, 80, 90, 90},
        {"butyes.png", 80, 80, 299, 9999},
        {"butno.png", 80, 80, 299, 9999},
        {"butleft.png", 80, 80, 160, 140},
        {"butright.png", 80, 80, 160, 140},
        // Medals about 300 px; the sight about 40 px, shown unscaled.
        {"gold.png", 260, 260, 340, 340},
        {"silver.png", 260, 260, 340, 340},
        {"bronze.png", 260, 260, 340, 340},
        {"site.png", 30, 30, 50, 50},
        // Panels that texts and buttons are laid over.
        {"medalreq.png", 700, 540, 960, 640},
        {"medalresult.png", 760, 160, 960, 200},
        {"backsign.png", 400, 400, 960, 640},
        {"quitdialog.png", 640, 300, 960, 640},
        {"speech.png", 200, 100, 400, 240},
    };
    for (const SizeRule& r : rules) {
        const Size s = pngSize(kAssets / r.name);
        EXPECT_TRUE(s.w >= r.minW && s.h >= r.minH && s.w <= r.maxW && s.h <= r.maxH)
            << r.name << " is " << s.w << "x" << s.h;
    }
    // Pressed images keep the size of their normal image.
    for (const auto& [normal, pressed] :
         std::map<std::string, std::string>{{"butmainpng.png", "mainbutpressed.png"},
                                            {"butcont.png", "butcontpressed.png"},
                                            {"buttryagain.png", "buttryagainpressed.png"},
                                            {"butquit.png", "butquitpressed.png"},
                                            {"butyes.png", "butyespressed.png"},
                                            {"butno.png", "butnopressed.png"},
                                            {"shoot.png", "shootpressed.png"},
                                            {"butleft.png", "butleftpressed.png"},
                                            {"butright.png", "butrightpressed.png"}}) {
        const Size a = pngSize(kAssets / normal), b = pngSize(kAssets / pressed);
        EXPECT_TRUE(a.w == b.w && a.h == b.h) << normal << " and " << pressed;
    }
}

// The archery background shows each ring where the scoring counts it: the
// ring edges are given in px above (+) / below (-) the image centre, on the
// face's centre line 345 px right of the image centre.
TEST(PlayRules, ArcheryTargetFaceMatchesTheScoringHeights) {
    const Image img = loadImage(kAssets / "gamebackarch2.png");
    ASSERT_EQ(img.w, 1136);
    const int cx = img.w / 2 + 345, cy = img.h / 2;
    struct Ring {
        int points, low, high;
        uint32_t colour;
    };
    const Ring rings[] = {{10, -28, 24, 0xFFD23F},
                          {8, -47, 50, 0xE63946},
                          {6, -69, 75, 0x1E88E5},
                          {4, -86, 90, 0x222222},
                          {2, -99, 105, 0xFAFAFA}};
    int innerLow = 0, innerHigh = 0;
    for (const Ring& r : rings) {
        // Sample inside the band, clear of the thin edge lines.
        const int samples[] = {(r.low + innerLow) / 2, (r.high + innerHigh) / 2};
        for (int h : samples) {
            EXPECT_TRUE(near(img.at(cx, cy - h), r.colour)) << r.points << " ring at " << h << " px";
        }
        // Just outside the band there is the next ring (or no ring at all).
        for (int h : {r.low - 4, r.high + 4})
            EXPECT_FALSE(near(img.at(cx, cy - h), r.colour)) << r.points << " at " << h;
        innerLow = r.low;
        innerHigh = r.high;
    }
}

// ------------------------------------------------- every window shape -----

// The three window shapes in design points, at the design scale s = 0.5. A background is
// placed by its centre; `pixel` gives the image pixel under a window point.
constexpr float kScale = 0.5f;
struct Shape {
    const char* name;
    float w, h;
};
const Shape kShapes[] = {{"480x320", 480, 320}, {"568x320", 568, 320}, {"512x384", 512, 384}};

struct Placed {
    const Image& img;
    float cx, cy;  // the image centre in window points
    const uint8_t* pixel(float x, float y) const {
        const int col = static_cast<int>(std::lround(img.w / 2.0 + (x - cx) / kScale));
        const int row = static_cast<int>(std::lround(img.h / 2.0 - (y - cy) / kScale));
        static const uint8_t outside[4] = {255, 0, 255, 0};
        if (col < 0 || row < 0 || col >= img.w || row >= img.h) return outside;
        return img.at(col, row);
    }
};

// Normal archery: the scoring reads the arrow tip's height y as u = y / s - d (d = 50 on a
// 384-high window, where the background is placed 7 points below the middle). The ring drawn
// under the middle of every scoring band, on the column where arrows land, is that band's ring.
TEST(EveryShape, ArcheryRingUnderEachScoringBandIsThatBandsColour) {
    const Image img = loadImage(kAssets / "gamebackarch2.png");
    ASSERT_GT(img.w, 0);
    struct Band {
        int points;
        float low, high;  // u range
        uint32_t colour;
    };
    const Band bands[] = {{10, 292, 344, 0xFFD23F}, {8, 273, 292, 0xE63946}, {8, 344, 370, 0xE63946},
                          {6, 251, 273, 0x1E88E5},  {6, 370, 395, 0x1E88E5}, {4, 234, 251, 0x222222},
                          {4, 395, 410, 0x222222},  {2, 221, 234, 0xFAFAFA}, {2, 410, 425, 0xFAFAFA}};
    for (const Shape& shape : kShapes) {
        const bool tall = shape.h == 384;
        const float d = tall ? 50.0f : 0.0f;
        const Placed back{img, shape.w / 2, shape.h / 2 - (tall ? 7.0f : 0.0f)};
        for (const Band& b : bands) {
            const float y = ((b.low + b.high) / 2 + d) * kScale;
            for (float dx : {337.0f, 345.0f, 356.0f}) {  // where the arrows land, right of the middle
                EXPECT_TRUE(near(back.pixel(shape.w / 2 + dx * kScale, y), b.colour))
                    << shape.name << ": " << b.points << " band (u " << b.low << ".." << b.high << ") at x +"
                    << dx;
            }
        }
    }
}

// Apple shoot: the archer (x = 50 points) and the man (he stops between x = 200 and 300) stand
// with their feet 75 points up, on the path, at every shape.
TEST(EveryShape, ApplePathIsWhereTheFeetStand) {
    const Image img = loadImage(kAssets / "gamebackroll.png");
    ASSERT_GT(img.w, 0);
    for (const Shape& shape : kShapes) {
        const Placed back{img, shape.w / 2, shape.h / 2};
        for (float x : {50.0f, 200.0f, 250.0f, 300.0f}) {
            for (float dy : {-2.0f, 2.0f}) {  // just below and just above the feet: sand
                EXPECT_TRUE(near(back.pixel(x, 75 + dy), 0xD9B382)) << shape.name << " at x " << x;
            }
        }
    }
}

// Final ceremony: the figure's feet stand at (w/2 + dx, h - drop) and, at every shape, on the top
// of the podium step of the overall medal.
TEST(EveryShape, PodiumStepTopsAreWhereTheFigureStands) {
    const Image img = loadImage(kAssets / "gamebackfinal.png");
    ASSERT_GT(img.w, 0);
    struct Step {
        const char* medal;
        float dx, drop;
        uint32_t top;  // the lighter shade the step's top is drawn in
    };
    for (const Shape& shape : kShapes) {
        const Placed back{img, shape.w / 2, shape.h / 2};
        for (const Step& st : {Step{"gold", -20, 384, 0xFFE08A}, Step{"silver", 150, 427, 0xEEF2F5},
                               Step{"bronze", -150, 448, 0xE8A86A}}) {
            const float x = shape.w / 2 + st.dx * kScale, y = shape.h - st.drop * kScale;
            for (float dy : {-1.5f, 2.0f}) {
                EXPECT_TRUE(near(back.pixel(x, y + dy), st.top)) << shape.name << ": " << st.medal << " step";
            }
            // The step is under the feet: something of it shows within 10 points below them.
            bool edge = false;
            for (float down = 2; down < 10 && !edge; down += 0.5f)
                edge = near(back.pixel(x, y - down), 0x1D3557, 40);
            EXPECT_TRUE(edge || shape.h == 384) << shape.name << ": " << st.medal << " step's front edge";
        }
    }
}

// Archery hurdles on windows wider than 480 points: the backdrop hangs from y = 384 in front of
// the world; hurdles and targets come back at x = 500 points (up to 25 points either side,
// 75 .. 175 points up), behind its camera cart, and elsewhere it lets the world show through.
TEST(EveryShape, HurdlesComeOutFromBehindTheCameraCart) {
    const Image img = loadImage(kAssets / "gamebackipad.png");
    ASSERT_GT(img.w, 0);
    for (const Shape& shape : kShapes) {
        if (shape.w <= 480) continue;
        const Placed back{img, shape.w / 2, 384 - img.h * kScale / 2};
        for (float x = 475; x <= std::min(shape.w - 1, 525.0f); x += 5)
            for (float y = 75; y <= 175; y += 5)
                EXPECT_EQ(back.pixel(x, y)[3], 255)
                    << shape.name << ": obstacle visible at " << x << "," << y;
        for (float x : {20.0f, 100.0f, 250.0f, 380.0f})
            for (float y : {20.0f, 75.0f, 150.0f, 250.0f})
                EXPECT_EQ(back.pixel(x, y)[3], 0)
                    << shape.name << ": the world is hidden at " << x << "," << y;
    }
}

// Two run pieces sit side by side and wrap: the right edge runs on into the left, and the art
// around the piece (which fills the borders and any gap the wrap leaves beside the other piece) is
// the tile itself again, column for column.
TEST(PlayRules, RunBackgroundTilesSeamlessly) {
    const Image img = loadImage(kAssets / "gamebackrun1.png");
    ASSERT_GT(img.w, 0);
    double diff = 0;
    for (int y = 0; y < img.h; ++y) {
        for (int c = 0; c < 3; ++c) diff += std::abs(img.at(0, y)[c] - img.at(img.w - 1, y)[c]);
    }
    EXPECT_LT(diff / (img.h * 3.0), 12.0) << "left and right edges differ";

    const Image file = loadFile(kAssets / "gamebackrun1.png");
    ASSERT_GT(file.w, img.w);
    long differing = 0, compared = 0;
    for (int y = 0; y < file.h; ++y)
        for (int x = 0; x + img.w < file.w; ++x, ++compared)
            for (int c = 0; c < 4; ++c)
                if (std::abs(file.at(x, y)[c] - file.at(x + img.w, y)[c]) > 2) {
                    ++differing;
                    break;
                }
    EXPECT_LT(static_cast<double>(differing), compared * 0.001) << "the art around the piece is not the tile";
}

// Scenery bleeds into the borders of every landscape frame: at 568 x 320 points a 2560 x 1080 frame
// (21:9, 2.370) shows 758.5 points, 95.3 points (190.5 px) beyond the design area on either side; a
// near-4:3 frame at 480 x 320 shows 20 points (40 px) above and below it. Each background's file
// holds at least that much opaque art around the image the game sees (the backdrop of the hurdles
// is clear but for its sky band and camera cart, so only its size is checked).
TEST(PlayRules, SceneryFilesHoldArtForTheBordersOfEveryLandscapeFrame) {
    struct Reach {
        const char* name;
        int below, above;  // px needed beyond the image (the centred 768-high ones have 32 points)
    };
    const Reach scenery[] = {
        {"backgr.png", 0, 0},         {"backgrhs.png", 0, 0},
        {"gamebackarch2.png", 0, 0},  {"gamebackballoons.png", 40, 0},
        {"gamebackroll.png", 0, 0},   {"gamebackteam.png", 40, 0},
        {"gamebackfinal.png", 0, 0},  {"gamebackipad.png", 0, 0},
        {"gamebackrun1.png", 40, 40},
    };
    for (const Reach& r : scenery) {
        SCOPED_TRACE(r.name);
        const auto place = packedPlace(kAssets / r.name);
        ASSERT_TRUE(place && place->surrounded) << "listed under \"bleeds\"";
        const Image file = loadFile(kAssets / r.name);
        const int left = static_cast<int>(place->rect.origin.x), top = static_cast<int>(place->rect.origin.y);
        const int right = file.w - left - static_cast<int>(place->rect.size.width);
        const int bottom = file.h - top - static_cast<int>(place->rect.size.height);
        EXPECT_GE(left, 191);
        EXPECT_GE(right, 191);
        EXPECT_GE(bottom, r.below);
        EXPECT_GE(top, r.above);
        if (std::string(r.name) == "gamebackipad.png") continue;
        int holes = 0;
        for (int y = 0; y < file.h; ++y)
            for (int x = 0; x < file.w; ++x) holes += file.at(x, y)[3] < 255 ? 1 : 0;
        EXPECT_EQ(holes, 0) << "transparent pixels would show the black behind";
    }
}

// Invisible hit boxes and transparent sprite corners: everything is RGBA.
TEST(PlayRules, ImagesAreRgbaWithTransparentSpriteCorners) {
    for (const char* name :
         {"arrow.png", "apple.png", "balloon.png", "teamtarget.png", "archer1.png", "runno1.png"}) {
        const Image img = loadImage(kAssets / name);
        ASSERT_GT(img.w, 0) << name;
        EXPECT_EQ(img.at(0, 0)[3], 0) << name << " has an opaque corner";
    }
}

// ---------------------------------------------------------------- atlases ---

// Every atlas fits the largest texture WebGL 1 phones take, and every image packed into one is its
// drawing pixel for pixel, with a ring around it that filters as the image's own clamped edge did
// (compared premultiplied: the colour of a transparent pixel never shows).
TEST(Atlases, HoldEachImageExactlyWithItsEdgeRepeatedAroundIt) {
    const fs::path work = kAssets.parent_path() / "assets_work";
    const auto index = engine::parseAtlasIndex(engine::kAtlasIndex, readFile(kAssets / engine::kAtlasIndex));
    ASSERT_GT(index.size(), 20u);
    std::map<std::string, Image> atlases;
    for (const auto& [name, place] : index) {
        SCOPED_TRACE(name);
        if (place.surrounded) continue;  // scenery in its own file, with art around it: not packed
        if (!atlases.count(place.atlas)) atlases[place.atlas] = loadFile(kAssets / place.atlas);
        const Image& atlas = atlases[place.atlas];
        ASSERT_TRUE(atlas.w > 0 && atlas.w <= 2048 && atlas.h <= 2048) << place.atlas;
        EXPECT_FALSE(fs::exists(kAssets / name)) << "a packed image is not shipped as a file too";
        Image source = loadFile(work / "images" / name);
        if (source.w == 0) source = loadFile(work / "frames" / name);
        ASSERT_GT(source.w, 0) << "no drawing of " << name;
        const int x0 = static_cast<int>(place.rect.origin.x), y0 = static_cast<int>(place.rect.origin.y);
        ASSERT_EQ(source.w, static_cast<int>(place.rect.size.width));
        ASSERT_EQ(source.h, static_cast<int>(place.rect.size.height));
        const Image ring = crop(atlas, x0 - 1, y0 - 1, source.w + 2, source.h + 2);
        int differing = 0;
        for (int y = -1; y <= source.h; ++y) {
            for (int x = -1; x <= source.w; ++x) {
                const uint8_t* want =
                    source.at(std::clamp(x, 0, source.w - 1), std::clamp(y, 0, source.h - 1));
                const uint8_t* got = ring.at(x + 1, y + 1);
                const bool inside = x >= 0 && y >= 0 && x < source.w && y < source.h;
                bool same = got[3] == want[3];
                for (int c = 0; c < 3 && same; ++c)
                    same = inside ? got[c] == want[c] : got[c] * got[3] == want[c] * want[3];
                differing += same ? 0 : 1;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

}  // namespace

// ------------------------------------------------------------------ icons ---

// The packages' icons (not loaded by the game): every size, square, opaque in the middle and
// transparent in the rounded corners.
TEST(Icons, EverySizeIsBuiltSquareWithRoundedCorners) {
    for (const int side : {48, 64, 128, 192, 256, 512}) {
        const std::string name = "icons/fletchway-" + std::to_string(side) + ".png";
        const Image img = loadImage(kAssets / name);
        ASSERT_EQ(img.w, side) << name;
        ASSERT_EQ(img.h, side) << name;
        EXPECT_EQ(img.at(0, 0)[3], 0) << name << " corner";
        EXPECT_EQ(img.at(side / 2, side / 2)[3], 255) << name << " middle";
    }
}

namespace {

// ---------------------------------------------------------------- image areas ---

// The areas the manifest gives each image hold what they say in the built files: every texel of an
// opaque area is fully opaque, and (outside the atlases, whose rings repeat their images' edges)
// every texel that is not fully transparent lies in a drawn area. The panels, buttons, sheets and
// large font pages that screens draw over scenery have opaque areas to hide it with.
TEST(ImageAreas, HoldWhatTheManifestSaysInTheBuiltImages) {
    const engine::Assets assets(kAssets.string());
    std::set<std::string> withOpaque;
    for (const engine::ManifestEntry& e : engine::readAssetManifest(assets)) {
        if (e.kind != "image" || (e.opaqueAreas.empty() && e.drawnAreas.empty())) continue;
        SCOPED_TRACE(e.name);
        const Image img = loadFile(kAssets / e.name);
        ASSERT_GT(img.w, 0);
        const auto inside = [](const engine::Rect& r, int x, int y) {
            return static_cast<float>(x) >= r.getMinX() && static_cast<float>(x) < r.getMaxX() &&
                   static_cast<float>(y) >= r.getMinY() && static_cast<float>(y) < r.getMaxY();
        };
        int notOpaque = 0, outsideDrawn = 0;
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                const uint8_t a = img.at(x, y)[3];
                for (const engine::Rect& r : e.opaqueAreas)
                    if (a != 255 && inside(r, x, y)) ++notOpaque;
                if (a != 0 && !e.drawnAreas.empty() && e.name.rfind("atlas-", 0) != 0 &&
                    std::none_of(e.drawnAreas.begin(), e.drawnAreas.end(),
                                 [&](const engine::Rect& r) { return inside(r, x, y); }))
                    ++outsideDrawn;
            }
        EXPECT_EQ(notOpaque, 0);
        EXPECT_EQ(outsideDrawn, 0);
        if (!e.opaqueAreas.empty()) withOpaque.insert(e.name);
    }
    for (const char* name :
         {"atlas-event.png", "atlas-menu.png", "atlas-archer.png", "AB128_0.png", "gamebackipad.png"})
        EXPECT_EQ(withOpaque.count(name), 1u) << name;
}

}  // namespace
