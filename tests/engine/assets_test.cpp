// Asset lookup, PNG decoding, the texture cache, sheets, fonts and their error messages.
#include "engine/assets/assets.h"

#include <gtest/gtest.h>

#include "engine/assets/bitmap_font.h"
#include "engine/assets/texture.h"
#include "engine/assets/true_type_font.h"
#include "tests/engine/assets_fixture.h"

namespace {

using assettest::expectAssetError;
using assettest::TempFolder;
using engine::AssetError;
using engine::Assets;

// Two frames for a 4x4 image: f1 takes rows 0 to 3 of the left half, and f2 starts at (2,1) and
// ends at column 2+2=4 and row 1+3=4. Both touch the bottom edge, so the sheet just fits a height
// of 4 and fails a height of 3. The text is JSON although the tests store it under a .plist name.
const char* kSheet =
    R"({"frames": {"f1.png": {"frame": {"x":0,"y":0,"w":2,"h":4}, "rotated": false},)"
    R"( "f2.png": {"frame": {"x":2,"y":1,"w":2,"h":3}}}, "meta": {"image": "sheet.png", "size": {"w":4,"h":4}}})";

TEST(AssetTexture, DecodesCachesAndNumbersTextures) {
    TempFolder dir;
    dir.writePng("a.png", 4, 4);
    dir.writePng("sub/b.png", 3, 2);
    Assets assets(dir.str());

    auto a = assets.texture("a.png");
    ASSERT_EQ(a->width, 4);
    ASSERT_EQ(a->height, 4);
    // 4 x 4 pixels at 4 bytes each make 64 bytes.
    ASSERT_EQ(a->pixels().size(), 64u);
    // Pixel (x=2, y=1), rows top first.
    const std::uint8_t* p = &a->pixels()[(1 * 4 + 2) * 4];
    // writePng() makes pixel (2,1) as 2*16=32, 1*16=16, 7 and 255-2=253. Because x and y give
    // different values, swapped axes or rows read bottom first would show up.
    EXPECT_EQ(p[0], 32);
    EXPECT_EQ(p[1], 16);
    EXPECT_EQ(p[2], 7);
    EXPECT_EQ(p[3], 253);
    EXPECT_EQ(a->name, "a.png");

    // This compares the shared pointers, not the pixels, so a second decode that gave equal bytes
    // would still fail.
    EXPECT_EQ(assets.texture("a.png"), a) << "loaded once and cached";
    auto b = assets.texture("sub/b.png");
    EXPECT_EQ(b->width, 3);
    EXPECT_NE(a->id, b->id);
    EXPECT_TRUE(assets.exists("sub/b.png"));
    EXPECT_FALSE(assets.exists("c.png"));
    EXPECT_FALSE(assets.exists("sub")) << "a folder is not an asset";
}

// The size is known at once; the pixels come from the decoder's threads (or, with none, when first
// asked for), are freed by releasePixels() and decoded again from the file after that.
TEST(AssetTexture, DecodesOnWorkersAndReloadsFromTheFileAfterRelease) {
    TempFolder dir;
    dir.writePng("a.png", 4, 4);
    dir.writePng("b.png", 3, 2);
    Assets reference(dir.str());
    // The expected bytes are copied out of a separate Assets, so they do not depend on the cache
    // or thread setting of the instances checked below.
    const std::vector<std::uint8_t> expected = reference.texture("a.png")->pixels();
    for (int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        // A new Assets for each thread count starts with an empty cache; sharing one would hand
        // the second pass the texture made in the first.
        Assets assets(dir.str());
        assets.setDecodeThreads(threads);
        auto a = assets.texture("a.png");
        EXPECT_EQ(a->width, 4);
        EXPECT_EQ(a->height, 4);
        EXPECT_TRUE(a->isFromFile());
        EXPECT_EQ(a->pixels(), expected);
        a->releasePixels();
        // Releasing leaves the texture object in place without pixels, and nothing decodes them
        // again until pixels() is called. The last check of the loop shows that the cache still
        // returns the same object afterwards.
        EXPECT_FALSE(a->holdsPixels());
        EXPECT_FALSE(a->pixelsReady());
        EXPECT_EQ(a->pixels(), expected) << "decoded again from the file";
        EXPECT_EQ(assets.texture("a.png"), a);
    }
    // In-memory pixels are the only copy: release keeps them.
    const engine::Texture memory("m", 1, 1, {1, 2, 3, 4});
    memory.releasePixels();
    EXPECT_EQ(memory.pixels(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// prefetch() decodes the folder's other images in the background, a bounded number at a time.
TEST(AssetTexture, PrefetchDecodesTheRestOfTheFolderAFewAtATime) {
    TempFolder dir;
    for (const char* name : {"a.png", "b.png", "c.png", "sub/d.png"}) dir.writePng(name, 2, 2);
    // A file that is not a PNG sits among the good ones, so prefetch() has to pass over it without
    // throwing and without ending the walk through the folder.
    dir.write("broken.png", "not a png");
    Assets assets(dir.str());
    assets.setDecodeThreads(1);
    auto a = assets.texture("a.png");
    // The result is true while there is still work to come, which is what the loop further down
    // relies on to finish.
    EXPECT_TRUE(assets.prefetch(2));
    std::vector<std::string> started;
    assets.forEachTexture(
        [&](const std::shared_ptr<const engine::Texture>& t) { started.push_back(t->name); });
    // a.png was asked for directly and does not use up the limit of 2, so two more start beside
    // it: 1 + 2 = 3.
    EXPECT_EQ(started.size(), 3u) << "a.png plus two prefetched";
    // Until those two are uploaded (their pixels released) no more start.
    EXPECT_TRUE(assets.prefetch(2));
    started.clear();
    assets.forEachTexture([&](const std::shared_ptr<const engine::Texture>& t) {
        // The name is noted before the pixels are released, so this one walk both counts what the
        // second prefetch() left, still 3, and makes room for the next images.
        started.push_back(t->name);
        if (t != a) t->releasePixels();
    });
    EXPECT_EQ(started.size(), 3u);
    // Each pass starts at most two more images and then frees them. Without the release inside the
    // loop prefetch() would keep returning true while starting nothing, and the loop would not
    // end.
    while (assets.prefetch(2)) {
        assets.forEachTexture([&](const std::shared_ptr<const engine::Texture>& t) {
            if (t != a) t->releasePixels();
        });
    }
    started.clear();
    assets.forEachTexture(
        [&](const std::shared_ptr<const engine::Texture>& t) { started.push_back(t->name); });
    // The lists are compared as sequences, so the order in which forEachTexture() visits the
    // textures matters as well as their names.
    EXPECT_EQ(started, (std::vector<std::string>{"a.png", "b.png", "c.png", "sub/d.png"}))
        << "every good image, the broken one left to whoever asks for it";
    expectAssetError([&] { assets.texture("broken.png"); }, "broken.png", "not a valid PNG");
}

// A PNG whose header is sound but whose image data is not fails when its pixels are decoded.
TEST(AssetTexture, BadImageDataFailsWhenDecodedAndKeepsFailing) {
    TempFolder dir;
    dir.writePng("good.png", 8, 8);
    std::string bytes = dir.read("good.png");
    // The four letters are the chunk's type and its data begins right after them, hence the +4
    // below. The chunk's length and type stay intact; only the first 8 data bytes are overwritten,
    // which ruins the start of the compressed stream.
    const std::size_t data = bytes.find("IDAT");
    ASSERT_NE(data, std::string::npos);
    for (std::size_t i = data + 4; i < data + 12 && i < bytes.size(); ++i) bytes[i] = '\xff';
    dir.write("bad.png", bytes);
    Assets assets(dir.str());
    assets.setDecodeThreads(1);
    // This succeeds because only the header is needed for the size. The damage comes to light in
    // pixels(), and the error must reach the thread that calls it even when a worker did the
    // decoding.
    auto bad = assets.texture("bad.png");
    EXPECT_EQ(bad->width, 8);
    // The second attempt checks that a failed decode is remembered or repeated as an error, rather
    // than leaving a texture that hands out empty pixels.
    for (int attempt = 0; attempt < 2; ++attempt)
        expectAssetError([&] { (void)bad->pixels(); }, "bad.png", "not a valid PNG");
}

// Images whose every colour lies between two (a font page: white fill, navy outline, the soft
// edges between) keep 2 bytes a pixel; anything else stays RGBA as decoded.
TEST(AssetTexture, TwoToneImagesKeepTwoBytesAPixel) {
    using engine::PixelFormat;
    const std::uint8_t navy[3] = {29, 53, 87};
    // Moves channel c from navy towards white by t/255, with +127 to round to the nearest step.
    // For red at t=128: (226*128 + 127)/255 = 113, and 29 + 113 = 142.
    auto blend = [&](int c, int t) {
        return static_cast<std::uint8_t>(navy[c] + ((255 - navy[c]) * t + 127) / 255);
    };
    // Opaque navy and white, a half-way edge, a soft navy shadow, and a clear pixel.
    std::vector<std::uint8_t> page = {navy[0], navy[1], navy[2], 255, 255, 255, 255, 255};
    // The clear pixel is black, which does not lie between navy and white. The page must still
    // count as two-tone, so the colour of a pixel with alpha 0 has to be ignored.
    page.insert(page.end(), {blend(0, 128), blend(1, 128), blend(2, 128), 255, navy[0], navy[1], navy[2], 90,
                             0, 0, 0, 0});
    struct Case {
        const char* what;
        std::vector<std::uint8_t> rgba;
        PixelFormat expected;
    };
    std::vector<std::uint8_t> threeColours = page;
    threeColours.insert(threeColours.end(), {255, 0, 0, 255});  // red is on no line from navy to white
    // The expected formats show the order of choice. Two tones win where they fit, even with one
    // colour at several alphas. An image with more colours drops to three bytes a pixel only if it
    // is opaque throughout; the page with red added has alphas of 90 and 0, so it stays RGBA. With
    // no opaque pixel at all it also stays RGBA.
    const std::vector<Case> cases = {
        {"font page", page, PixelFormat::TwoTone},
        {"a third colour", threeColours, PixelFormat::Rgba},
        {"nothing opaque", {10, 20, 30, 100, 0, 0, 0, 0}, PixelFormat::Rgba},
        {"one colour, soft edges", {9, 8, 7, 255, 9, 8, 7, 40}, PixelFormat::TwoTone},
        {"opaque, three colours", {29, 53, 87, 255, 255, 255, 255, 255, 255, 0, 0, 255}, PixelFormat::Rgb},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const engine::Pixels packed = engine::compactPixels(c.rgba);
        ASSERT_EQ(packed.format, c.expected);
        if (packed.format == PixelFormat::Rgba) {
            EXPECT_EQ(packed.bytes, c.rgba);
            continue;
        }
        if (packed.format == PixelFormat::Rgb) {
            std::vector<std::uint8_t> rgb;
            // The expected Rgb bytes are the input without each fourth byte, since alpha is 255
            // throughout and carries nothing.
            for (std::size_t i = 0; i < c.rgba.size(); i += 4)
                rgb.insert(rgb.end(), {c.rgba[i], c.rgba[i + 1], c.rgba[i + 2]});
            EXPECT_EQ(packed.bytes, rgb);
            continue;
        }
        ASSERT_EQ(packed.bytes.size(), c.rgba.size() / 2);
        // Every pixel's premultiplied colour comes back within one step.
        for (std::size_t i = 0; i < c.rgba.size() / 4; ++i) {
            // The first byte of a pair is the tone already multiplied by alpha, the second is
            // alpha itself. That is why the formula below scales the low colour by alpha but uses
            // toneA as it is.
            const int toneA = packed.bytes[i * 2], a = packed.bytes[i * 2 + 1];
            EXPECT_EQ(a, c.rgba[i * 4 + 3]);
            for (std::size_t ch = 0; ch < 3; ++ch) {
                const double made =
                    packed.low[ch] * a / 255.0 + (packed.high[ch] - packed.low[ch]) * toneA / 255.0;
                // For the half-way edge, red is 29 + 226*128/255 = 142.4 against 142. For the
                // clear pixel the right side is 0, so toneA must be 0 or 1: a value of 2 would
                // already give 226*2/255 = 1.8.
                EXPECT_NEAR(made, c.rgba[i * 4 + ch] * a / 255.0, 1.5) << "pixel " << i << " channel " << ch;
            }
        }
    }
    const engine::Pixels pagePacked = engine::compactPixels(page);
    // The loop above would also accept the two colours swapped with the tones inverted, so their
    // order is checked separately: low is navy and high is white.
    EXPECT_EQ(pagePacked.low, (std::array<std::uint8_t, 3>{29, 53, 87}));
    EXPECT_EQ(pagePacked.high, (std::array<std::uint8_t, 3>{255, 255, 255}));
}

// A font page stored two-tone (grey+alpha tones and a "toNe" chunk with the two colours) comes
// back as the same two-tone pixels the engine would make of its RGBA form, and as those colours
// where RGBA is asked for. The game's own pages are stored that way.
TEST(AssetTexture, TwoTonePngsDecodeToTheirTonesAndColours) {
    using engine::PixelFormat;
    // Tone, alpha: navy, white, a half-way edge, a soft navy shadow, a clear pixel.
    const std::vector<std::uint8_t> toned = {0, 255, 255, 255, 128, 255, 0, 90, 0, 0};
    int size = 0;
    // One row of 5 pixels with 2 channels, grey and alpha, gives the row stride of 10 bytes.
    unsigned char* encoded = stbi_write_png_to_mem(toned.data(), 10, 5, 1, 2, &size);
    ASSERT_NE(encoded, nullptr);
    // The bytes are copied so that the writer's own buffer can be freed at once with the matching
    // STBIW_FREE.
    std::vector<std::uint8_t> png(encoded, encoded + size);
    STBIW_FREE(encoded);
    // A PNG chunk built by hand: a big-endian length of 6, the type, the low colour (29,53,87),
    // the high colour (255,255,255), and four zero bytes in the place of the CRC. The lower-case
    // first letter marks it as one that other readers may skip.
    const std::vector<std::uint8_t> chunk = {0,  0,  0,   6,   't', 'o', 'N', 'e', 29,
                                             53, 87, 255, 255, 255, 0,   0,   0,   0};
    // The signature takes 8 bytes and IHDR 4+4+13+4 = 25, so offset 33 is the first place between
    // chunks where this one can go.
    png.insert(png.begin() + 33, chunk.begin(), chunk.end());  // after IHDR
    TempFolder dir;
    dir.write("page.png", std::string(png.begin(), png.end()));
    Assets assets(dir.str());

    // The shared pointer is gone at the end of this statement, so the reference holds only as long
    // as assets keeps the texture and its pixels.
    const engine::Pixels& pixels = assets.texture("page.png")->decoded();
    ASSERT_EQ(pixels.format, PixelFormat::TwoTone);
    EXPECT_EQ(pixels.bytes, (std::vector<std::uint8_t>{0, 255, 255, 255, 128, 255, 0, 90, 0, 0}));
    EXPECT_EQ(pixels.low, (std::array<std::uint8_t, 3>{29, 53, 87}));
    EXPECT_EQ(pixels.high, (std::array<std::uint8_t, 3>{255, 255, 255}));

    const std::vector<std::uint8_t> rgba = engine::decodePngRgba("page.png", png);
    // The edge comes back as 29 + 226*128/255 = 142, 53 + 202*128/255 = 154 and 87 + 168*128/255 =
    // 171. The clear pixel takes the low colour with alpha 0, not black.
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{29,  53,  87, 255, 255, 255, 255, 255, 142, 154,
                                               171, 255, 29, 53,  87,  90,  29,  53,  87,  0}));
    const engine::Pixels compacted = engine::compactPixels(rgba);
    EXPECT_EQ(compacted.bytes, pixels.bytes) << "the same pixels as the RGBA form would give";

    // These pages are read from the build folder, so they must have been put there before this
    // test runs; a missing one makes texture() throw.
    Assets game((std::filesystem::path(FLETCHWAY_BINARY_DIR) / "assets").string());
    for (const char* page : {"AB128_0.png", "AB64_0.png", "Absc75_0.png", "Absc50_0.png"}) {
        SCOPED_TRACE(page);
        const engine::Pixels& built = game.texture(page)->decoded();
        EXPECT_EQ(built.format, PixelFormat::TwoTone);
        EXPECT_EQ(built.low, (std::array<std::uint8_t, 3>{29, 53, 87}));
        EXPECT_EQ(built.high, (std::array<std::uint8_t, 3>{255, 255, 255}));
    }
}

TEST(AssetTexture, DestroyedHookGetsTheId) {
    std::vector<std::uint64_t> destroyed;
    // The hook is shared by all textures, and the lambda refers to a local vector, so it must not
    // outlive this test.
    engine::Texture::destroyedHook() = [&](std::uint64_t id) { destroyed.push_back(id); };
    std::uint64_t id = 0;
    {
        engine::Texture t("t", 1, 1, {0, 0, 0, 0});
        // The id is copied out because the texture is destroyed at the end of this block, which is
        // what fires the hook.
        id = t.id;
    }
    // Cleared before the checks, because a failing ASSERT_EQ returns from the test at once and
    // would leave the hook pointing at a dead vector.
    engine::Texture::destroyedHook() = nullptr;
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0], id);
}

TEST(AssetSheet, RegistersFramesOnTheSharedTexture) {
    TempFolder dir;
    dir.writePng("sheet.png", 4, 4);
    dir.write("sheet.plist", kSheet);
    Assets assets(dir.str());
    EXPECT_FALSE(assets.hasSpriteFrame("f1.png"));
    assets.addSpriteFrames("sheet.plist");
    assets.addSpriteFrames("sheet.plist");  // a second load is a no-op
    ASSERT_TRUE(assets.hasSpriteFrame("f2.png"));
    const engine::SpriteFrame& f2 = assets.spriteFrame("f2.png");
    EXPECT_EQ(f2.name, "f2.png");
    EXPECT_EQ(f2.rect, engine::Rect(2, 1, 2, 3));
    // The sheet's image goes through the same cache as a direct request, so both frames and
    // texture() share one object.
    EXPECT_EQ(f2.texture, assets.texture("sheet.png"));
    EXPECT_EQ(assets.spriteFrame("f1.png").texture, f2.texture);
    // For a missing frame the error carries the frame's name where other errors carry the file's.
    expectAssetError([&] { (void)assets.spriteFrame("f3.png"); }, "f3.png", "no sprite frame");
}

TEST(AssetSheet, ParsesFromText) {
    // No file is involved: the text is passed in, and checkFramesInside() takes the image size as
    // plain numbers. That lets the same sheet be tried against 4x4, where frames ending at row 4
    // fit, and 4x3, where they do not.
    const engine::SpriteSheetData sheet = engine::parseSpriteSheet("s.plist", kSheet);
    EXPECT_EQ(sheet.image, "sheet.png");
    ASSERT_EQ(sheet.frames.size(), 2u);
    EXPECT_EQ(sheet.frames[0].first, "f1.png");
    EXPECT_EQ(sheet.frames[0].second, engine::Rect(0, 0, 2, 4));
    EXPECT_NO_THROW(engine::checkFramesInside("s.plist", sheet, 4, 4));
    EXPECT_THROW(engine::checkFramesInside("s.plist", sheet, 4, 3), AssetError);
}

TEST(AssetName, RejectsNamesLeavingTheFolder) {
    TempFolder dir;
    dir.writePng("sub/ok.png", 1, 1);
    dir.writePng("outside.png", 1, 1);
    // The asset folder is the inner one, and outside.png really exists one level up. A refusal
    // therefore comes from the name, not from a missing file.
    Assets assets((dir.path() / "sub").string());
    EXPECT_NO_THROW(assets.readFile("ok.png"));
    EXPECT_NO_THROW(assets.readFile("./ok.png"));
    for (const std::string name :
         {"../outside.png", "/etc/passwd", "a/../../outside.png", "..", "", "..\\x.png"}) {
        // exists() answers false for a bad name while readFile() throws, so callers may probe with
        // any string.
        EXPECT_FALSE(engine::isSafeAssetName(name)) << name;
        EXPECT_FALSE(assets.exists(name)) << name;
        expectAssetError([&] { assets.readFile(name); }, name, "not a valid asset name");
    }
    // Two dots are refused only as a whole path part; inside a file name they are allowed.
    EXPECT_TRUE(engine::isSafeAssetName("fonts/a..b.png"));
}

// Every kind of bad file gives an AssetError that names the file (the one asked for) and the fault.
TEST(AssetErrors, NameTheFileAndTheFault) {
    TempFolder dir;
    dir.writePng("page.png", 16, 8);
    dir.writePng("small.png", 4, 4);
    dir.write("garbage.png", "this is not a png at all");
    dir.write("empty.png", "");
    // 40 bytes hold the signature and IHDR (33 bytes) and 7 bytes of the next chunk, so the image
    // data is missing altogether. Unlike damaged data, this already fails in texture().
    dir.write("truncated.png", dir.read("page.png").substr(0, 40));
    dir.write("notjson.plist", "{\"frames\": {");
    dir.write("array.plist", "[1, 2]");
    dir.write("nometa.plist", R"({"frames": {}})");
    // The frame runs from column 2 to 2+4 = 6 in an image 4 wide.
    dir.write(
        "outside.plist",
        R"({"frames": {"big.png": {"frame": {"x":2,"y":0,"w":4,"h":4}}}, "meta": {"image": "small.png"}})");
    dir.write(
        "negative.plist",
        R"({"frames": {"n.png": {"frame": {"x":-1,"y":0,"w":4,"h":4}}}, "meta": {"image": "small.png"}})");
    dir.write(
        "rotated.plist",
        R"({"frames": {"r.png": {"frame": {"x":0,"y":0,"w":4,"h":4}, "rotated": true}}, "meta": {"image": "small.png"}})");
    dir.write("noimage.plist", R"({"frames": {}, "meta": {"image": "gone.png"}})");
    dir.write("escape.plist", R"({"frames": {}, "meta": {"image": "../small.png"}})");
    const std::string common = "common lineHeight=10 base=8 pages=1\npage id=0 file=\"page.png\"\n";
    dir.write("nocommon.fnt", "info face=\"x\"\nchar id=65 x=0 y=0 width=1 height=1\n");
    dir.write("badnumber.fnt", common + "char id=65 x=zero y=0 width=1 height=1 xadvance=1\n");
    dir.write("unterminated.fnt", "common lineHeight=10\npage id=0 file=\"page.png\n");
    dir.write("nochars.fnt", common);
    dir.write("nopagefile.fnt",
              "common lineHeight=10 base=8 pages=1\npage id=0 file=\"missing.png\"\nchar id=65\n");
    // 12 + 6 = 18 passes the right edge of the page, which is 16 wide.
    dir.write("glyphoutside.fnt", common + "char id=65 x=12 y=0 width=6 height=4 xadvance=6\n");
    dir.write("wrongpage.fnt", common + "char id=65 x=0 y=0 width=1 height=1 page=1\n");
    // The number has 20 digits and is too big for 64 bits, so it must be reported like a malformed
    // one, not wrapped or cut.
    dir.write("huge.fnt", common + "char id=65 x=99999999999999999999 y=0 width=1 height=1\n");
    dir.write("binary.fnt", std::string("BMF\x03\x01\x02", 6));
    // 200 bytes get past the length check and fail on their content; the 3 bytes of short.ttf fail
    // on length.
    dir.write("bad.ttf", std::string(200, 'x'));
    dir.write("short.ttf", "ttf");
    Assets assets(dir.str());

    struct Case {
        std::string file;
        std::string fault;
        std::function<void()> load;
    };
    // The first field is the file the caller asked for, even where the fault lies in another one:
    // noimage.plist is named as the culprit while the text also mentions gone.png.
    const std::vector<Case> cases = {
        {"nothere.png", "file not found in " + dir.str(), [&] { assets.texture("nothere.png"); }},
        {"nothere.plist", "file not found", [&] { assets.addSpriteFrames("nothere.plist"); }},
        {"nothere.fnt", "file not found", [&] { assets.bitmapFont("nothere.fnt"); }},
        {"nothere.ttf", "file not found", [&] { assets.trueTypeFont("nothere.ttf"); }},
        {"garbage.png", "not a valid PNG", [&] { assets.texture("garbage.png"); }},
        {"empty.png", "empty file", [&] { assets.texture("empty.png"); }},
        {"truncated.png", "not a valid PNG", [&] { assets.texture("truncated.png"); }},
        {"notjson.plist", "not valid JSON", [&] { assets.addSpriteFrames("notjson.plist"); }},
        {"array.plist", "JSON object", [&] { assets.addSpriteFrames("array.plist"); }},
        {"nometa.plist", "meta", [&] { assets.addSpriteFrames("nometa.plist"); }},
        {"outside.plist", "frame \"big.png\" (2,0 4x4) lies outside its image \"small.png\" of 4x4",
         [&] { assets.addSpriteFrames("outside.plist"); }},
        {"negative.plist", "frame \"n.png\": \"x\" must be a whole number",
         [&] { assets.addSpriteFrames("negative.plist"); }},
        {"rotated.plist", "rotated frames are not supported",
         [&] { assets.addSpriteFrames("rotated.plist"); }},
        {"noimage.plist", "asset \"gone.png\": file not found",
         [&] { assets.addSpriteFrames("noimage.plist"); }},
        {"escape.plist", "outside the asset folder", [&] { assets.addSpriteFrames("escape.plist"); }},
        {"nocommon.fnt", "no \"common\" line", [&] { assets.bitmapFont("nocommon.fnt"); }},
        {"badnumber.fnt", "line 3: \"x\" must be a whole number",
         [&] { assets.bitmapFont("badnumber.fnt"); }},
        {"unterminated.fnt", "line 2: unterminated", [&] { assets.bitmapFont("unterminated.fnt"); }},
        {"nochars.fnt", "no \"char\" lines", [&] { assets.bitmapFont("nochars.fnt"); }},
        {"nopagefile.fnt", "asset \"missing.png\": file not found",
         [&] { assets.bitmapFont("nopagefile.fnt"); }},
        {"glyphoutside.fnt", "char 65 lies outside its page", [&] { assets.bitmapFont("glyphoutside.fnt"); }},
        {"wrongpage.fnt", "char 65 is on page 1", [&] { assets.bitmapFont("wrongpage.fnt"); }},
        {"huge.fnt", "line 3: \"x\" must be a whole number", [&] { assets.bitmapFont("huge.fnt"); }},
        {"binary.fnt", "binary BMFont", [&] { assets.bitmapFont("binary.fnt"); }},
        {"bad.ttf", "not a", [&] { assets.trueTypeFont("bad.ttf"); }},
        {"short.ttf", "too short", [&] { assets.trueTypeFont("short.ttf"); }},
    };
    // All the loads run on one Assets, so an earlier failure must not change the outcome of a
    // later one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        expectAssetError(c.load, c.file, c.fault);
    }
    // A failed sheet registers none of its frames.
    EXPECT_FALSE(assets.hasSpriteFrame("big.png"));
}

TEST(AssetFont, LoadsPagesBesideTheFontFile) {
    TempFolder dir;
    assettest::writeTinyFont(dir, "fonts/");
    Assets assets(dir.str());
    auto font = assets.bitmapFont("fonts/tiny.fnt");
    EXPECT_EQ(assets.bitmapFont("fonts/tiny.fnt"), font) << "cached";
    EXPECT_EQ(font->lineHeight(), 10);
    EXPECT_EQ(font->base(), 8);
    // The font keeps the page name as written, without a folder; the texture is then looked up
    // beside the font file, as fonts/tiny_0.png.
    ASSERT_EQ(font->pageFiles(), std::vector<std::string>{"tiny_0.png"});
    ASSERT_EQ(font->pages.size(), 1u);
    EXPECT_EQ(font->pages[0], assets.texture("fonts/tiny_0.png"));
    const engine::BitmapGlyph* a = font->glyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 6);
    EXPECT_EQ(a->yoffset, 2);
    EXPECT_EQ(a->xadvance, 8);
    // A character the font lacks gives a null pointer, so callers must check before using a glyph.
    EXPECT_EQ(font->glyph('Z'), nullptr);
    EXPECT_EQ(font->kerning('A', 'B'), -2);
    // Kerning depends on the order of the pair, and a pair that is not listed counts as 0.
    EXPECT_EQ(font->kerning('B', 'A'), 0);
}

// Each bad byte becomes its own U+FFFD: 80 gives one, C0 AF two and E2 82 two, which with the A
// makes six results. The literal is split before the A because A is a hex digit and would
// otherwise be read as part of the \x80 escape.
TEST(AssetUtf8, DecodesAndReplacesBadBytes) {
    EXPECT_EQ(engine::decodeUtf8("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAF"),
              (std::vector<char32_t>{U'A', 0xE9, 0x20AC, 0x1F3AF}));
    // A stray continuation byte, a truncated sequence at the end, and an overlong form.
    EXPECT_EQ(engine::decodeUtf8("\x80"
                                 "A\xC0\xAF"
                                 "\xE2\x82"),
              (std::vector<char32_t>{0xFFFD, U'A', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}));
}

}  // namespace
