// Checks of outside files before their decoders see them: the manifest's content hashes, PNG
// chunks, TrueType/OpenType tables, BMFont counts and line ends. Each damaged file is refused with
// an AssetError naming it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/asset_pack.h"
#include "engine/assets/assets.h"
#include "engine/assets/bitmap_font.h"
#include "engine/assets/content_hash.h"
#include "engine/assets/true_type_font.h"
#include "engine/assets/wav.h"
#include "engine/platform/host/assets_ahead.h"
#include "tests/engine/assets_fixture.h"

namespace {

using assettest::expectAssetError;
using assettest::TempFolder;
namespace fs = std::filesystem;

// Reads the whole file as raw bytes through stream buffer iterators, which skip no whitespace. A
// file that cannot be opened gives an empty vector and no error, so a caller that indexes into the
// result must check its size first.
std::vector<std::uint8_t> readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Reads a big-endian 32-bit value; `at + 3` must lie inside `b`, as nothing is checked here. The
// bytes are widened to uint32_t before the shift because a byte promotes to int, and a top byte of
// 0x80 or more shifted by 24 would not fit in one.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}
// Overwrites two bytes in place, high byte first, so the size and the other offsets stay as they
// were. Both bytes must already exist in `b`.
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v >> 8);
    b[at + 1] = static_cast<std::uint8_t>(v);
}

// Offset of a table in a font file, from its directory.
std::size_t tableOffset(const std::vector<std::uint8_t>& font, const std::string& tag) {
    // The table count is the big-endian 16-bit value at bytes 4 and 5 of the font header, so
    // `font` needs at least six bytes.
    const std::size_t count = (font[4] << 8) | font[5];
    // Directory records start at byte 12 and take 16 bytes each: the tag in the first 4, the
    // table's offset at +8. Record 2 thus starts at 44 and has its offset at 52.
    for (std::size_t i = 0; i < count; ++i)
        if (std::string(reinterpret_cast<const char*>(&font[12 + 16 * i]), 4) == tag)
            return be32(font, 12 + 16 * i + 8);
    // ADD_FAILURE marks the test as failed but does not stop it. The caller goes on with offset 0
    // and then edits the font header instead of a table.
    ADD_FAILURE() << "no table " << tag;
    return 0;
}

// Builds one PNG chunk as length, type, data and CRC, so the result is 12 bytes longer than
// `data`. The length counts the data alone.
std::vector<std::uint8_t> chunk(const std::string& type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    // The length goes out high byte first, the cast keeping the low 8 bits of each shift: 6 data
    // bytes give 0, 0, 0, 6.
    for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(data.size() >> shift));
    for (const char c : type) out.push_back(static_cast<std::uint8_t>(c));
    for (const std::uint8_t d : data) out.push_back(d);
    for (int i = 0; i < 4; ++i) out.push_back(0);  // CRC (not checked by the structure walk)
    return out;
}

// Builds damaged PNGs by joining hand-made chunks to a real header or by cutting a real file, then
// passes them straight to decodePng under the name that the error must carry.
TEST(AssetValidation, DamagedPngsAreRefusedBeforeDecoding) {
    TempFolder dir;
    dir.writePng("ok.png", 4, 4);
    const std::vector<std::uint8_t> good = readBytes(dir.path() / "ok.png");
    // The IHDR chunk of the good image, then a chosen tail.
    const std::vector<std::uint8_t> head(good.begin(), good.begin() + 33);
    // Starts from a copy of `head`, so the cases do not affect each other. `head` is 33 bytes: the
    // 8-byte signature and the IHDR chunk of 12 + 13 bytes.
    auto with = [&](std::vector<std::vector<std::uint8_t>> chunks) {
        std::vector<std::uint8_t> out = head;
        for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
        return out;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* fault;
    };
    // The last 12 bytes of a PNG are its empty IEND chunk, so dropping them leaves whole chunks
    // with no end mark. Keeping 40 bytes leaves 7 after IHDR, less than the 8 bytes of a chunk's
    // length and type. The two "toNe" cases differ: one has 5 data bytes instead of 6, the other
    // has 6 but stands after IDAT.
    const std::vector<Case> cases = {
        {"empty first IDAT", with({chunk("IDAT", {}), chunk("IDAT", {1, 2, 3}), chunk("IEND", {})}),
         "empty IDAT"},
        {"no IDAT", with({chunk("IEND", {})}), "no IDAT"},
        {"no IEND", std::vector<std::uint8_t>(good.begin(), good.end() - 12), "truncated"},
        {"chunk past the end", std::vector<std::uint8_t>(good.begin(), good.begin() + 40), "truncated"},
        {"short two-tone chunk",
         with({chunk("toNe", {1, 2, 3, 4, 5}), chunk("IDAT", {1}), chunk("IEND", {})}), "two-tone chunk"},
        {"two-tone chunk after the image",
         with({chunk("IDAT", {1}), chunk("toNe", {1, 2, 3, 4, 5, 6}), chunk("IEND", {})}), "two-tone chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectAssetError([&] { (void)engine::decodePng("bad.png", c.bytes); }, "bad.png", c.fault);
    }
    // The untouched file must still decode; otherwise the refusals above could come from a decoder
    // that refuses everything.
    EXPECT_EQ(engine::decodePng("ok.png", good)->width, 4);
}

// The fonts come from the build's output folder, so the tests that use this path need the assets
// to be built before they run.
const fs::path kBuiltAssets = fs::path(FLETCHWAY_BINARY_DIR) / "assets";

TEST(AssetValidation, TheGamesFontsPassAndDamagedCopiesAreRefused) {
    const std::vector<std::uint8_t> ttf = readBytes(kBuiltAssets / "scoreboard.ttf");  // glyf outlines
    const std::vector<std::uint8_t> otf = readBytes(kBuiltAssets / "abscib__.ttf");    // CFF outlines
    // These must be ASSERTs: readBytes gives an empty vector for a missing font, and the lambdas
    // below index into the font header without a check of their own.
    ASSERT_GT(ttf.size(), 1000u);
    ASSERT_GT(otf.size(), 1000u);
    // Both outline formats must load and lay out text with a width above 0 before the damaged
    // copies mean anything.
    for (const auto* font : {&ttf, &otf}) {
        const engine::TrueTypeFont loaded("font.ttf", *font);
        EXPECT_GT(loaded.layout("TEAM 0:59", 20, engine::TextAlign::Left, 1).size.width, 0);
    }

    // Takes the font by value, so the good bytes stay intact for the other cases. The table
    // directory at the front survives the cut and still points at tables in the lost half.
    auto halved = [](std::vector<std::uint8_t> b) {
        return std::vector<std::uint8_t>(b.begin(), b.begin() + b.size() / 2);
    };
    auto fewerGlyphs =
        [](std::vector<std::uint8_t> b) {  // the character map then names glyphs that do not exist
            // The glyph count is the 16-bit field after the 4-byte version of "maxp". With 3 only
            // glyphs 0 to 2 exist, while the character map is left as it was.
            put16(b, tableOffset(b, "maxp") + 4, 3);
            return b;
        };
    auto charStringsOutside = [](std::vector<std::uint8_t> b) {  // no CharStrings INDEX fits there
        // Table tags have four characters, so the trailing space is part of the name; without it
        // the lookup fails and returns 0.
        const std::size_t cff = tableOffset(b, "CFF ");
        // Keeps 64 bytes from the start of the table, so its header is still there to read but the
        // data that the header leads to is gone.
        b.resize(cff + 64);
        return b;
    };
    auto directoryOutside = [](std::vector<std::uint8_t> b) {
        // 0x7fff is 32767 records of 16 bytes, 524272 bytes of directory after the 12-byte header.
        put16(b, 4, 0x7fff);  // more table records than the file holds
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* fault;
    };
    // The faults are pieces of the message, matched by substring. The last two cases read small
    // fixture fonts from the source tree, not from the build folder.
    const std::vector<Case> cases = {
        {"half of a glyf font", halved(ttf), "lies outside the file"},
        {"half of a CFF font", halved(otf), "lies outside the file"},
        {"glyph count below the character map's", fewerGlyphs(ttf), "refers to glyph"},
        {"CFF cut after its header", charStringsOutside(otf), "damaged font"},
        {"table directory past the end", directoryOutside(ttf), "too short"},
        {"a hint mask past its charstring (found by fuzzing)",
         readBytes(fs::path(FLETCHWAY_SOURCE_DIR) / "tests/engine/fixtures/hintmask-past-end.otf"),
         "hint mask"},
        {"a GPOS pair set outside its table (found by fuzzing)",
         readBytes(fs::path(FLETCHWAY_SOURCE_DIR) / "tests/engine/fixtures/gpos-pair-set-past-end.otf"),
         "'GPOS'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The constructor itself must throw. "bad.ttf" is only the label passed in for the error
        // message; no such file is opened, and the CFF cases use it too.
        expectAssetError([&] { engine::TrueTypeFont("bad.ttf", c.bytes); }, "bad.ttf", c.fault);
    }
}

TEST(AssetValidation, TruncatedBitmapFontsAreRefused) {
    const std::string full = assettest::kTinyFnt;
    const std::size_t lastChar = full.find("char id=32");
    // Matches the kerning line and not "kernings count", which has an "s" before the space. Were
    // either text not found, find would give npos and substr(0, npos) would return the whole font,
    // uncut.
    const std::size_t kerning = full.find("kerning first");
    struct Case {
        const char* what;
        std::string text;
        const char* fault;
    };
    const std::vector<Case> cases = {
        {"cut after a whole char line", full.substr(0, lastChar), "\"chars count=3\" but 2 char lines"},
        {"cut inside a char line", full.substr(0, lastChar + 20), "line 7: the last line is cut short"},
        {"kerning line lost", full.substr(0, kerning), "\"kernings count=1\" but 0 kerning lines"},
        {"more chars than the count",
         full + "char id=67 x=0 y=0 width=1 height=1 xoffset=0 yoffset=0 xadvance=1 page=0\n",
         "\"chars count=3\" but 4 char lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectAssetError([&] { (void)engine::BitmapFont::parse("t.fnt", c.text); }, "t.fnt", c.fault);
    }
    // The complete text, with its CRLF line ends, has to parse; the cases above are this text with
    // a cut or an addition.
    EXPECT_NO_THROW((void)engine::BitmapFont::parse("t.fnt", full));
}

// A WAV file of PCM 16-bit mono samples.
std::string wav(std::size_t samples, std::uint16_t format = 1) {
    // Writes the low `n` bytes of `v`, lowest first, which is the byte order of RIFF files:
    // le(44100, 4) gives 44 AC 00 00.
    auto le = [](std::uint32_t v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    // Two bytes a sample. With 3 samples `data` is 6, the RIFF size is 42 and the file is 50 bytes
    // long, because the RIFF size leaves out its own first 8 bytes.
    const std::uint32_t data = static_cast<std::uint32_t>(samples * 2);
    // The byte rate 88200 is 44100 samples of 2 bytes. The data bytes are all 1, so each sample
    // reads as 0x0101, or 257. `format` changes the format tag alone and leaves the rest of the
    // header as for PCM.
    return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(format, 2) + le(1, 2) + le(44100, 4) +
           le(88200, 4) + le(2, 2) + le(16, 2) + "data" + le(data, 4) + std::string(data, '\x01');
}

// A mono IMA ADPCM WAV at 22.05 kHz of 6-byte blocks (5 samples each), with a fact chunk when
// `fact` is not 0; `blockAlign`, `perBlock` and `channels` may be set wrong.
std::string adpcmWav(const std::string& blocks, std::uint32_t fact, std::uint16_t perBlock = 5,
                     std::uint16_t channels = 1) {
    auto le = [](std::uint32_t v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    // A 6-byte block has a 4-byte header, which holds the first sample, and 2 bytes of 4-bit
    // codes, giving 1 + 4 = 5 samples. The byte rate follows: 22050 / 5 * 6 = 26460. The format
    // chunk has 20 bytes because 2 bytes of extra size and the 2-byte samples-per-block count
    // follow the usual 16.
    std::string chunks = "fmt " + le(20, 4) + le(0x11, 2) + le(channels, 2) + le(22050, 4) + le(26460, 4) +
                         le(6, 2) + le(4, 2) + le(2, 2) + le(perBlock, 2);
    if (fact != 0) chunks += "fact" + le(4, 4) + le(fact, 4);
    // The size is that of the bytes given, even when they end inside a block, and no pad byte is
    // added after an odd length.
    chunks += "data" + le(static_cast<std::uint32_t>(blocks.size()), 4) + blocks;
    return "RIFF" + le(static_cast<std::uint32_t>(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// IMA ADPCM decodes as SDL's decoder and the encoder of the asset build step it: each block starts
// from its header's sample and step index, codes low nibble first, the sample clamped to 16 bits,
// the step index to 0..88; a fact chunk cuts the padding of the last block.
TEST(AssetValidation, ImaAdpcmSoundsDecodeAndBadOnesAreRefused) {
    // Block 1: sample 0, index 0; codes 7, F, 0, 4. Block 2: sample -32000, index 88; codes F, 0, 0, 0.
    const std::string blocks =
        std::string("\x00\x00\x00\x00\xF7\x40", 6) + std::string("\x00\x83\x58\x00\x0F\x00", 6);
    // Worked from the blocks: step 7 with code 7 adds 0 + 7 + 3 + 1 = 11; the index rises to 8,
    // step 16, and code F takes off 2 + 16 + 8 + 4 = 30, giving -19. In block 2 code F at step
    // 32767 would fall far below -32768 and is clamped there; code 0 then adds 32767 / 8 = 4095,
    // giving -28673.
    const std::vector<std::int16_t> all = {0, 11, -19, -15, 19, -32000, -32768, -28673, -24949, -21564};
    auto decode = [](const std::string& file) {
        return engine::decodeWav("s.wav", std::vector<std::uint8_t>(file.begin(), file.end()));
    };
    const engine::PcmSound whole = decode(adpcmWav(blocks, 0));
    EXPECT_EQ(whole.samples, all);
    EXPECT_EQ(whole.rate, 22050);
    EXPECT_EQ(whole.channels, 1);
    // Two blocks hold 10 samples; a fact count of 7 keeps the 5 of the first block and 2 of the
    // second.
    EXPECT_EQ(decode(adpcmWav(blocks, 7)).samples, std::vector<std::int16_t>(all.begin(), all.begin() + 7));
    // With 11 bytes the second block has its header and one code byte, so it gives 1 + 2 = 3
    // samples and the total is 8.
    EXPECT_EQ(decode(adpcmWav(blocks.substr(0, 11), 0)).samples,
              std::vector<std::int16_t>(all.begin(), all.begin() + 8))
        << "a last block cut short keeps the samples it holds";
    EXPECT_EQ(decode(wav(3)).samples, std::vector<std::int16_t>(3, 0x0101)) << "16-bit PCM as it is";

    struct Case {
        const char* what;
        std::string file;
        const char* fault;
    };
    std::string badIndex = blocks;
    // Byte 2 of a block header is the step index, after the 16-bit sample. 89 is the first value
    // past the end of the step range.
    badIndex[2] = 89;
    // Keeping 8 bytes leaves 2 of the second block's 4 header bytes. In the last case the LIST
    // chunk ends at byte 21, the end of the file; stepping over a pad byte would lead to 22, so
    // the search for the next chunk must cope with a position past the end.
    const std::vector<Case> cases = {
        {"step index above 88", adpcmWav(badIndex, 0), "step index"},
        {"stereo", adpcmWav(blocks, 0, 5, 2), "no playable IMA ADPCM"},
        {"samples a block not matching the block size", adpcmWav(blocks, 0, 9), "no playable IMA ADPCM"},
        {"data ending inside a block header", adpcmWav(blocks.substr(0, 8), 0),
         "inside an IMA ADPCM block header"},
        {"a last chunk of odd length with no pad byte", std::string("RIFF\x0d\0\0\0WAVELIST\x01\0\0\0x", 21),
         "no format chunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectAssetError([&] { (void)decode(c.file); }, "s.wav", c.fault);
    }
}

// walk.png (8 x 4): two 4 x 4 frames side by side.
const char* const kWalkSheet =
    R"({"frames": {"walkman0.png": {"frame": {"x":0,"y":0,"w":4,"h":4}},)"
    R"( "walkman1.png": {"frame": {"x":4,"y":0,"w":4,"h":4}}}, "meta": {"image": "walk.png"}})";

// A way to break a pack, and the file and fault the launch check must then name ("" when sound).
struct Breakage {
    const char* what;
    // Edits files on disk. It can do so through a const TempFolder because write() and writePng()
    // are const: they change the folder, not the object.
    std::function<void(const TempFolder&)> breakIt;
    const char* file;
    const char* fault;
};

// For each case: a fresh pack written by `writePack`, broken by the case, checked at launch.
void expectLaunchCheck(const std::function<void(const TempFolder&)>& writePack,
                       const std::vector<Breakage>& cases) {
    for (const Breakage& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each pass and removed at its end, so the damage of one case cannot reach
        // the next.
        TempFolder dir;
        writePack(dir);
        // The damage must be done before the Assets object exists, so that nothing it holds can
        // date from the sound pack.
        c.breakIt(dir);
        const engine::Assets assets(dir.str());
        if (std::string(c.file).empty())
            EXPECT_NO_THROW(engine::checkAssetPack(assets));
        else
            expectAssetError([&] { engine::checkAssetPack(assets); }, c.file, c.fault);
    }
}

// A small pack with its manifest; each case breaks one file and the launch check names it.
TEST(AssetValidation, TheLaunchCheckNamesTheFirstBrokenFileOfThePack) {
    // The lambdas run one at a time, each on its own copy of the pack. In "truncated sound" the
    // header still promises 200 bytes of samples but only 36 are left: 80 bytes kept less the
    // 44-byte header. "Frame outside its image" shrinks walk.png to 4 pixels wide, while
    // walkman1.png spans x from 4 to 8.
    const std::vector<Breakage> cases = {
        {"nothing broken", [](const TempFolder&) {}, "", ""},
        {"sheet missing", [](const TempFolder& d) { fs::remove(d.path() / "walk.plist"); }, "walk.plist",
         "not found"},
        {"sheet with no frames",
         [](const TempFolder& d) {
             d.write("walk.plist", R"({"frames": {}, "meta": {"image": "walk.png"}})");
         },
         "walk.plist", "no frames"},
        {"sheet lacking a listed frame",
         [](const TempFolder& d) {
             // This sheet is valid by itself. The fault shows only against the manifest, whose
             // sheet line also asks for walkman1.png.
             d.write(
                 "walk.plist",
                 R"({"frames": {"walkman0.png": {"frame": {"x":0,"y":0,"w":4,"h":4}}}, "meta": {"image": "walk.png"}})");
         },
         "walk.plist", "no frame \"walkman1.png\""},
        {"frame outside its image", [](const TempFolder& d) { d.writePng("walk.png", 4, 4); }, "walk.plist",
         "outside its image"},
        {"image truncated",
         [](const TempFolder& d) { d.write("arrow.png", d.read("arrow.png").substr(0, 50)); }, "arrow.png",
         "truncated"},
        {"image damaged inside",
         [](const TempFolder& d) {
             std::string png = d.read("arrow.png");
             // The first chunk after the 33-byte head has its 8-byte length and type at 33 to 40,
             // so its data starts at 41. Flipping bits at 42 leaves the chunk lengths right, and a
             // walk over the chunks alone would not notice.
             png[42] = static_cast<char>(png[42] ^ 0x55);  // a byte of the image data
             d.write("arrow.png", png);
         },
         "arrow.png", "fails its checksum"},
        {"image of an absurd size",
         [](const TempFolder& d) {
             std::string png = d.read("arrow.png");
             // The big-endian width is at bytes 16 to 19, so byte 17 counts units of 65536. The
             // size must be refused from the header, since the file holds data for 4 x 4 pixels.
             png[17] = 0x01;  // width 4 -> 65540 pixels
             d.write("arrow.png", png);
         },
         "arrow.png", "too large"},
        {"font page missing", [](const TempFolder& d) { fs::remove(d.path() / "tiny_0.png"); }, "tiny.fnt",
         "not found"},
        {"empty sound", [](const TempFolder& d) { d.write("pop.wav", ""); }, "pop.wav",
         "no RIFF/WAVE header"},
        {"truncated sound", [](const TempFolder& d) { d.write("pop.wav", wav(100).substr(0, 80)); },
         "pop.wav", "truncated"},
        {"sound with no samples", [](const TempFolder& d) { d.write("pop.wav", wav(0)); }, "pop.wav",
         "no samples"},
        {"compressed sound", [](const TempFolder& d) { d.write("pop.wav", wav(10, 2)); }, "pop.wav",
         "not PCM"},
        {"vector font halved",
         [](const TempFolder& d) { d.write("scoreboard.ttf", d.read("scoreboard.ttf").substr(0, 1000)); },
         "scoreboard.ttf", "damaged font"},
        {"unknown kind in the manifest",
         [](const TempFolder& d) { d.write("manifest.txt", d.read("manifest.txt") + "movie intro.mp4\n"); },
         "manifest.txt", "unknown kind"},
        {"manifest missing", [](const TempFolder& d) { fs::remove(d.path() / "manifest.txt"); },
         "manifest.txt", "not found"},
    };
    // Writes the sound pack that the cases start from; the first case checks that it passes
    // unbroken.
    expectLaunchCheck(
        [](const TempFolder& dir) {
            dir.writePng("arrow.png", 4, 4);
            dir.writePng("walk.png", 8, 4);
            dir.write("walk.plist", kWalkSheet);
            // Writes the font page tiny_0.png too. The manifest does not list the page, so its
            // loss is reported under tiny.fnt, the file that needs it.
            assettest::writeTinyFont(dir);
            dir.write("pop.wav", wav(100));
            const std::vector<std::uint8_t> font = readBytes(kBuiltAssets / "scoreboard.ttf");
            dir.write("scoreboard.ttf", std::string(font.begin(), font.end()));
            // Each manifest line is a kind and a file name. The sheet line goes on with the frames
            // that the sheet must have, and the "#" line is a comment.
            dir.write(
                "manifest.txt",
                "# test pack\nimage arrow.png\nimage walk.png\nsheet walk.plist walkman0.png walkman1.png\n"
                "bitmap-font tiny.fnt\nvector-font scoreboard.ttf\nsound pop.wav\n");
        },
        cases);
}

// A pack whose small images went into an atlas: the launch check reads the atlas index, checks each
// atlas and each image's place in it, and checks a sheet whose image was packed against that place.
TEST(AssetValidation, TheLaunchCheckCoversTheAtlases) {
    // In the 8 x 8 atlas arrow.png takes the top left corner and walk.png the lower half. 4 + 4 =
    // 8 puts walk.png exactly on the bottom edge, which must still count as inside.
    const std::string index = R"({"atlases": {"atlas-a.png": {"arrow.png": {"x":0,"y":0,"w":4,"h":4},)"
                              R"( "walk.png": {"x":0,"y":4,"w":8,"h":4}}}})";
    // Faults in an atlas or in a place within it are reported under atlases.json. Cutting the
    // atlas to 6 rows leaves walk.png, which needs rows 4 to 7, partly outside.
    const std::vector<Breakage> cases = {
        {"nothing broken", [](const TempFolder&) {}, "", ""},
        {"index missing", [](const TempFolder& d) { fs::remove(d.path() / "atlases.json"); }, "atlases.json",
         "not found"},
        {"index not JSON", [](const TempFolder& d) { d.write("atlases.json", "{"); }, "atlases.json",
         "not valid JSON"},
        {"an image the manifest lists is not placed",
         [](const TempFolder& d) {
             d.write("atlases.json",
                     R"({"atlases": {"atlas-a.png": {"walk.png": {"x":0,"y":4,"w":8,"h":4}}}})");
         },
         "atlases.json", "places no image \"arrow.png\""},
        {"an image outside its atlas", [](const TempFolder& d) { d.writePng("atlas-a.png", 8, 6); },
         "atlases.json", "lies outside its atlas"},
        {"atlas damaged",
         [](const TempFolder& d) { d.write("atlas-a.png", d.read("atlas-a.png").substr(0, 50)); },
         "atlases.json", "its atlas cannot be loaded"},
        {"sheet frame outside its packed image",
         [](const TempFolder& d) {
             // walk.png is now 6 wide, which still fits the atlas, but walkman1.png spans x from 4
             // to 8. The sheet is therefore the file to name, not the index.
             d.write("atlases.json", R"({"atlases": {"atlas-a.png": {"arrow.png": {"x":0,"y":0,"w":4,"h":4},)"
                                     R"( "walk.png": {"x":0,"y":4,"w":6,"h":4}}}})");
         },
         "walk.plist", "outside its image"},
        {"index under another name",
         [](const TempFolder& d) {
             // other.json is never written, yet the expected fault is about the name, so the name
             // has to be checked before the file is looked for.
             d.write("manifest.txt", "atlas other.json arrow.png walk.png\nimage atlas-a.png\n");
         },
         "manifest.txt", "the atlas index is \"atlases.json\""},
    };
    expectLaunchCheck(
        [&](const TempFolder& dir) {
            // No arrow.png or walk.png is written: both exist only as places in the atlas, so the
            // check cannot fall back on separate files.
            dir.writePng("atlas-a.png", 8, 8);
            dir.write("atlases.json", index);
            dir.write("walk.plist", kWalkSheet);
            dir.write("manifest.txt",
                      "image atlas-a.png\natlas atlases.json arrow.png walk.png\n"
                      "sheet walk.plist walkman0.png walkman1.png\n");
        },
        cases);
}

// SHA-256 against the standard's examples: empty, one block, a message whose padding needs a second
// block, and one of many blocks.
TEST(ContentHash, Sha256MatchesTheStandardExamples) {
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
        EXPECT_EQ(engine::sha256Hex(bytes), c.digest) << c.text.size() << " bytes";
        EXPECT_TRUE(engine::isContentHash(c.digest));
    }
    EXPECT_FALSE(engine::isContentHash("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_FALSE(engine::isContentHash("ba7816bf"));
}

// A copy of the built pack's manifest and atlas index with some of its files, where `swaps` puts
// the bytes of one built file under another's name.
void writeBuiltFiles(const TempFolder& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    for (const char* name : {"manifest.txt", "atlases.json"}) {
        const std::vector<std::uint8_t> bytes = readBytes(kBuiltAssets / name);
        dir.write(name, std::string(bytes.begin(), bytes.end()));
    }
    for (const auto& [name, from] : files) {
        const std::vector<std::uint8_t> bytes = readBytes(kBuiltAssets / from);
        dir.write(name, std::string(bytes.begin(), bytes.end()));
    }
}

// A file swapped for another valid one of its kind, or damaged where its structure stays sound, is
// caught by its content hash when the game first reads it, before anything decodes it: the title's
// background replaced by the apple, the scoreboard's font by another font, a sound's sample
// changed. The launch check, which reads only the manifest, lets the pack start.
TEST(AssetValidation, ContentHashesCatchASwappedOrDamagedFileWhenItIsFirstRead) {
    const struct {
        const char* what;
        std::string file;  // the file the game asks for
        std::string from;  // the built file whose bytes are put there
        std::function<void(engine::Assets&)> read;
    } cases[] = {
        {"backgr.png replaced by apple.png", "backgr.png", "apple.png",
         [](engine::Assets& a) { (void)a.image("backgr.png"); }},
        {"scoreboard.ttf replaced by another font", "scoreboard.ttf", "abscib__.ttf",
         [](engine::Assets& a) { (void)a.trueTypeFont("scoreboard.ttf"); }},
        {"a sample of clicked.wav changed", "clicked.wav", "clicked.wav",
         [](engine::Assets& a) { (void)a.readFile("clicked.wav"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            TempFolder intact;
            writeBuiltFiles(intact, {{c.file, c.file}});
            engine::Assets assets(intact.str());
            EXPECT_NO_THROW(c.read(assets)) << "the file as built reads";
        }
        TempFolder dir;
        writeBuiltFiles(dir, {{c.file, c.from}});
        if (c.file == c.from) {
            std::string bytes = dir.read(c.file);
            bytes[bytes.size() - 2] = static_cast<char>(bytes[bytes.size() - 2] ^ 0x01);
            dir.write(c.file, bytes);
        }
        engine::Assets assets(dir.str());
        expectAssetError([&] { c.read(assets); }, c.file, "not the one the manifest lists");
    }
    // The whole built pack, with the background swapped, passes the launch check.
    TempFolder pack;
    for (const auto& entry : fs::directory_iterator(kBuiltAssets))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), pack.path() / entry.path().filename());
    fs::copy_file(kBuiltAssets / "apple.png", pack.path() / "backgr.png",
                  fs::copy_options::overwrite_existing);
    const engine::Assets swapped(pack.str());
    EXPECT_NO_THROW(engine::checkAssetPackAtLaunch(swapped));
    expectAssetError([&] { engine::checkAssetPack(swapped); }, "backgr.png",
                     "not the one the manifest lists");
}

// The launch check reads only the manifest: it names a file that is missing, a line with no
// content hash and a malformed hash.
TEST(AssetValidation, TheLaunchCheckNeedsTheManifestsHashesAndEveryFile) {
    const std::string hash = engine::sha256Hex(std::vector<std::uint8_t>{'x'});
    const struct {
        const char* what;
        std::string manifest;
        const char* file;  // "" when it passes
        const char* fault;
    } cases[] = {
        {"sound", "sound a.wav sha256=" + hash + "\n", "", ""},
        {"a file missing", "sound a.wav sha256=" + hash + "\nsound b.wav sha256=" + hash + "\n", "b.wav",
         "not found"},
        {"no hash", "sound a.wav\n", "manifest.txt", "no content hash for \"a.wav\""},
        {"a malformed hash", "sound a.wav sha256=" + hash.substr(1) + "\n", "manifest.txt",
         "is not a content hash"},
        {"in a bundle", "sound a.wav sha256=" + hash + " bundle=title\n", "", ""},
        {"a bundle with no name", "sound a.wav sha256=" + hash + " bundle=\n", "manifest.txt",
         "names no bundle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        dir.write("a.wav", "x");
        dir.write("manifest.txt", c.manifest);
        const engine::Assets assets(dir.str());
        if (std::string(c.file).empty())
            EXPECT_NO_THROW(engine::checkAssetPackAtLaunch(assets));
        else
            expectAssetError([&] { engine::checkAssetPackAtLaunch(assets); }, c.file, c.fault);
    }
}

// Files that arrive after the launch (the page's bundles): a listed file not there yet passes the
// launch check, is laid out at the size the manifest gives, is not decoded, and reads once it is
// there. Without that mode a missing file stops the launch.
TEST(AssetValidation, AFileStillToArriveIsLaidOutAtItsListedSizeAndReadOnceThere) {
    TempFolder dir;
    dir.writePng("walk.png", 8, 4);
    const std::string png = dir.read("walk.png");
    dir.write("manifest.txt", "image walk.png sha256=" +
                                  engine::sha256Hex(std::vector<std::uint8_t>(png.begin(), png.end())) +
                                  " size=8x4\n");
    fs::remove(dir.path() / "walk.png");
    {
        const engine::Assets missing(dir.str());
        expectAssetError([&] { engine::checkAssetPackAtLaunch(missing); }, "walk.png", "not found");
    }
    engine::Assets assets(dir.str());
    assets.setFilesArriveLater(true);
    EXPECT_NO_THROW(engine::checkAssetPackAtLaunch(assets));
    EXPECT_FALSE(assets.hasArrived("walk.png"));
    EXPECT_TRUE(assets.hasArrived("unlisted.png")) << "only listed files are awaited";
    const engine::SpriteFrame frame = assets.image("walk.png");
    EXPECT_EQ(frame.texture->width, 8);
    EXPECT_EQ(frame.texture->height, 4);
    assets.decodeAhead(*frame.texture);
    EXPECT_FALSE(frame.texture->pixelsReady());
    EXPECT_FALSE(frame.texture->decodeFailed());

    dir.write("walk.png", png);
    EXPECT_TRUE(assets.hasArrived("walk.png"));
    assets.decodeAhead(*frame.texture);
    EXPECT_TRUE(frame.texture->pixelsReady());
    EXPECT_EQ(frame.texture->decoded().bytes.size(), 8u * 4u * 4u);
    // What arrives is checked like any file: another picture under its name is refused.
    TempFolder other;
    other.write("manifest.txt", dir.read("manifest.txt"));
    engine::Assets later(other.str());
    later.setFilesArriveLater(true);
    const engine::SpriteFrame waiting = later.image("walk.png");
    other.writePng("walk.png", 8, 4);
    std::string changed = other.read("walk.png");
    changed[changed.size() - 20] = static_cast<char>(changed[changed.size() - 20] ^ 0x10);
    other.write("walk.png", changed);
    expectAssetError([&] { (void)waiting.texture->decoded(); }, "walk.png", "not the one the manifest lists");
}

// A folder whose manifest puts big.png, small.png and swapped.png (whose file is not the one
// listed) in the launch bundle and other.png in another.
void writeBundledPack(const TempFolder& dir) {
    dir.writePng("big.png", 8, 8);
    dir.writePng("small.png", 2, 2);
    dir.writePng("other.png", 4, 4);
    dir.writePng("swapped.png", 2, 2);
    const auto line = [&](const std::string& name, const std::string& size, const std::string& bundle) {
        return "image " + name + " sha256=" + engine::sha256Hex(readBytes(dir.path() / name)) +
               " size=" + size + " bundle=" + bundle + "\n";
    };
    std::string manifest = line("big.png", "8x8", "title") + line("small.png", "2x2", "title") +
                           line("other.png", "4x4", "menus") + line("swapped.png", "2x2", "title");
    dir.write("manifest.txt", manifest);
    dir.writePng("swapped.png", 3, 3);
}

// The launch bundle's images are read, checked and decoding before anyone asks for them; images
// of other bundles are left alone; a file that does not match the manifest is left for the screen
// that asks for it, which gets the error naming it.
TEST(AssetBundles, TheLaunchBundleStartsDecodingAndLeavesBadFilesToWhoeverAsks) {
    TempFolder dir;
    writeBundledPack(dir);
    engine::Assets reference(dir.str());
    for (int threads : {0, 1}) {
        SCOPED_TRACE(threads);
        engine::Assets assets(dir.str());
        assets.setDecodeThreads(threads);
        EXPECT_EQ(assets.prefetchBundle(engine::kLaunchBundle), 2u);
        std::vector<std::shared_ptr<const engine::Texture>> started;
        assets.forEachTexture([&](const std::shared_ptr<const engine::Texture>& t) { started.push_back(t); });
        ASSERT_EQ(started.size(), 2u);
        EXPECT_EQ(started[0]->name, "big.png");
        EXPECT_EQ(started[1]->name, "small.png");
        EXPECT_EQ(assets.texture("big.png"), started[0]) << "the screen finds the image already started";
        EXPECT_EQ(started[0]->pixels(), reference.texture("big.png")->pixels());
        EXPECT_EQ(assets.prefetchBundle(engine::kLaunchBundle), 0u) << "each image is started once";
        expectAssetError([&] { (void)assets.texture("swapped.png"); }, "swapped.png",
                         "not the one the manifest lists");
        EXPECT_EQ(assets.prefetchBundle("no such bundle"), 0u);
    }
}

// A shell may start the launch bundle a few images at a time (the browser: one a step); the
// images still come largest first, each once, and the count says when none is left.
TEST(AssetBundles, TheLaunchBundleCanBeStartedAnImageAtATime) {
    TempFolder dir;
    writeBundledPack(dir);
    engine::Assets assets(dir.str());
    std::vector<std::size_t> startedPerStep;
    std::vector<std::string> loaded;
    for (int step = 0; step < 4; ++step) {
        startedPerStep.push_back(assets.prefetchBundle(engine::kLaunchBundle, 1));
        assets.forEachTexture([&](const std::shared_ptr<const engine::Texture>& t) {
            if (std::find(loaded.begin(), loaded.end(), t->name) == loaded.end()) loaded.push_back(t->name);
        });
    }
    EXPECT_EQ(startedPerStep, (std::vector<std::size_t>{1, 1, 0, 0}));
    EXPECT_EQ(loaded, (std::vector<std::string>{"big.png", "small.png"}));
}

// The atlas index and the bitmap fonts can be read ahead, a file a call: a screen built later
// finds them without reading them; a damaged one is left for whoever asks, who gets its error.
TEST(AssetBundles, TheIndexAndFontsCanBeReadAheadAFileAtATime) {
    TempFolder dir;
    dir.writePng("atlas-a.png", 8, 8);
    dir.write("atlases.json", R"({"atlases": {"atlas-a.png": {"arrow.png": {"x":0,"y":0,"w":4,"h":4}}}})");
    assettest::writeTinyFont(dir);
    assettest::writeTinyFont(dir, "bad-");
    dir.write("bad-tiny.fnt", "not a font");
    std::string manifest;
    for (const char* line : {"image atlas-a.png", "atlas atlases.json arrow.png", "bitmap-font tiny.fnt",
                             "image tiny_0.png", "bitmap-font bad-tiny.fnt", "image bad-tiny_0.png"})
        manifest += std::string(line) + "\n";
    dir.write("manifest.txt", manifest);
    engine::Assets assets(dir.str());
    std::vector<std::size_t> takenPerCall;
    for (int call = 0; call < 4; ++call) takenPerCall.push_back(assets.prefetchIndexes(1));
    EXPECT_EQ(takenPerCall, (std::vector<std::size_t>{1, 1, 1, 0}));
    fs::remove(dir.path() / "atlases.json");
    fs::remove(dir.path() / "tiny.fnt");
    EXPECT_EQ(assets.image("arrow.png").rect.size.width, 4) << "the index was read ahead";
    EXPECT_NE(assets.bitmapFont("tiny.fnt"), nullptr) << "the font was read ahead";
    expectAssetError([&] { (void)assets.bitmapFont("bad-tiny.fnt"); }, "bad-tiny.fnt", "");
}

// The manifest is read and parsed once: the launch check, the content hashes and the lookups that
// follow all use that reading.
TEST(AssetManifest, IsReadOnceForEveryUse) {
    TempFolder dir;
    writeBundledPack(dir);
    engine::Assets assets(dir.str());
    engine::checkAssetPackAtLaunch(assets);
    dir.write("manifest.txt", "not a manifest\n");  // a second reading would refuse this
    EXPECT_NO_THROW(engine::checkAssetPackAtLaunch(assets));
    EXPECT_EQ(assets.contentHash("big.png"), engine::sha256Hex(readBytes(dir.path() / "big.png")));
    ASSERT_EQ(assets.manifest().size(), 4u);
    EXPECT_EQ(assets.manifest()[2].bundle, "menus");
}

// Opened on a thread of its own at launch, the pack is handed over with its launch images started;
// what opening it threw (no asset folder, a listed file missing) is thrown by take(), word for
// word as opening it there would have.
TEST(AssetBundles, OpenedAheadThePackComesWithItsLaunchImagesOrWithItsError) {
    TempFolder dir;
    writeBundledPack(dir);
    engine::LaunchOptions options;
    options.assetsDir = dir.str();
    {
        engine::AssetsAhead ahead(options, 1);
        std::unique_ptr<engine::Assets> assets = ahead.take();
        ASSERT_NE(assets, nullptr);
        std::vector<std::string> started;
        assets->forEachTexture(
            [&](const std::shared_ptr<const engine::Texture>& t) { started.push_back(t->name); });
        EXPECT_EQ(started, (std::vector<std::string>{"big.png", "small.png"}));
        EXPECT_EQ(assets->decodeThreads(), 1);
        EXPECT_EQ(ahead.take(), nullptr) << "handed over once";
    }
    const auto errorOf = [](const std::function<void()>& open) -> std::string {
        try {
            open();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    };
    fs::remove(dir.path() / "other.png");
    engine::LaunchOptions noFolder;
    noFolder.assetsDir = (dir.path() / "gone").string();
    for (const engine::LaunchOptions& broken : {options, noFolder}) {
        SCOPED_TRACE(broken.assetsDir);
        const std::string expected = errorOf([&] { (void)engine::openAssets(broken); });
        EXPECT_NE(expected, "no error");
        engine::AssetsAhead ahead(broken, 1);
        for (int call = 0; call < 2; ++call) EXPECT_EQ(errorOf([&] { (void)ahead.take(); }), expected);
    }
    // Never taken (the window did not open): dropped with its decodes.
    { engine::AssetsAhead(options, 1); }
}

// An image's opaque and drawn areas come from its manifest line onto its texture; a malformed list
// or one reaching outside the image names the manifest.
TEST(AssetValidation, AnImagesAreasComeFromItsManifestLine) {
    const struct {
        const char* what;
        std::string fields;
        const char* fault;  // "" when it loads
    } cases[] = {
        {"both", " opaque=1,1,6,2/0,0,2,2 drawn=0,0,8,4", ""},
        {"none", "", ""},
        {"an empty rectangle", " opaque=1,1,0,2", "is not a list of rectangles"},
        {"three numbers", " drawn=0,0,8", "is not a list of rectangles"},
        {"a sign", " drawn=-1,0,8,4", "is not a list of rectangles"},
        {"nothing listed", " opaque=", "is not a list of rectangles"},
        {"outside the image", " drawn=0,0,9,4", "reach outside its 8x4 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        dir.writePng("walk.png", 8, 4);
        const std::string png = dir.read("walk.png");
        dir.write("manifest.txt", "image walk.png sha256=" +
                                      engine::sha256Hex(std::vector<std::uint8_t>(png.begin(), png.end())) +
                                      " size=8x4" + c.fields + "\n");
        engine::Assets assets(dir.str());
        if (std::string(c.fault).empty()) {
            const engine::SpriteFrame frame = assets.image("walk.png");
            if (c.fields.empty()) {
                EXPECT_TRUE(frame.texture->opaqueAreas.empty());
                EXPECT_TRUE(frame.texture->drawnAreas.empty());
            } else {
                EXPECT_EQ(frame.texture->opaqueAreas,
                          (std::vector<engine::Rect>{engine::Rect(1, 1, 6, 2), engine::Rect(0, 0, 2, 2)}));
                EXPECT_EQ(frame.texture->drawnAreas, std::vector<engine::Rect>{engine::Rect(0, 0, 8, 4)});
            }
        } else {
            expectAssetError([&] { (void)assets.image("walk.png"); }, "manifest.txt", c.fault);
        }
    }
}

}  // namespace
