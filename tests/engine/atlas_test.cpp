// Images the asset build packed into atlases: found by their own names, drawn from their rectangle
// of the atlas, sub-rectangles and sheet frames measured in the image as before, and a bad index
// reported by name. Scenery files that hold art around the image the game sees: the image is their
// middle, and only a bleeding sprite draws the rest.
#include <gtest/gtest.h>

#include "engine/assets/assets.h"
#include "engine/assets/texture.h"
#include "engine/core/director.h"
#include "engine/core/draw_list.h"
#include "engine/core/node.h"
#include "engine/core/sprite.h"
#include "tests/engine/assets_fixture.h"

namespace {

using assettest::expectAssetError;
using assettest::TempFolder;
using engine::Rect;

// atlas-a.png (16 x 8) holds "a.png" (4 x 2 at 1,1) and the sheet image "sheet.png" (8 x 4 at
// 8,2, frames f1 and f2 side by side); "own.png" is a file of its own.
const char* kIndex = R"({"atlases": {"atlas-a.png": {"a.png": {"x":1,"y":1,"w":4,"h":2},)"
                     R"( "sheet.png": {"x":8,"y":2,"w":8,"h":4}}}})";
// Frame rectangles count from the corner of "sheet.png", which itself starts at 8,2 in the atlas,
// so f1 lies at 8,2 and f2 at 12,2 there. No file called "sheet.png" is written, so the name can
// be found through the index alone.
const char* kSheet = R"({"frames": {"f1.png": {"frame": {"x":0,"y":0,"w":4,"h":4}},)"
                     R"( "f2.png": {"frame": {"x":4,"y":0,"w":4,"h":4}}}, "meta": {"image": "sheet.png"}})";

// Gives each test a new folder and a director whose assets read from it. The director is one
// object shared by the whole test program, so it is reset both before and after a test to keep
// scenes and assets from carrying over.
class AtlasTest : public ::testing::Test {
  protected:
    // The files are written before the assets object is made over the folder, so the index is in
    // place whenever the assets come to read it.
    void SetUp() override {
        dir.writePng("atlas-a.png", 16, 8);
        dir.writePng("own.png", 2, 2);
        dir.write("atlases.json", kIndex);
        dir.write("sheet.plist", kSheet);
        engine::Director::get().reset();
        engine::Director::get().setAssets(std::make_unique<engine::Assets>(dir.str()));
    }
    // Runs before the fixture's members are destroyed, so the director is reset while the folder
    // object still exists.
    void TearDown() override { engine::Director::get().reset(); }
    engine::Assets& assets() { return engine::Director::get().assets(); }
    // The director takes ownership of the scene. The plain pointer is taken before the move, which
    // leaves the unique_ptr null, and callers must not delete it.
    engine::Scene* runScene() {
        auto scene = std::make_unique<engine::Scene>();
        engine::Scene* raw = scene.get();
        engine::Director::get().runWithScene(std::move(scene));
        return raw;
    }
    // The quad's texture coordinates as pixels of its texture: left, top, right, bottom.
    static std::array<float, 4> texels(const engine::Quad& q) {
        // Corner 0 is bottom left, 1 bottom right and 3 top left, so the top edge is read from
        // corner 3 and the bottom edge from corner 0. A u of 1/16 in the 16-pixel atlas comes back
        // as 1.
        const float w = static_cast<float>(q.texture->width), h = static_cast<float>(q.texture->height);
        return {q.v[0].u * w, q.v[3].v * h, q.v[1].u * w, q.v[0].v * h};
    }
    TempFolder dir;
};

TEST_F(AtlasTest, AnImageIsItsRectangleOfTheSharedAtlasAndAFileOfItsOwnIsWhole) {
    const engine::SpriteFrame a = assets().image("a.png");
    EXPECT_EQ(a.texture, assets().texture("atlas-a.png"));
    EXPECT_EQ(a.rect, Rect(1, 1, 4, 2));
    EXPECT_EQ(assets().image("sheet.png").texture, a.texture) << "one texture, so one draw call";
    const engine::SpriteFrame own = assets().image("own.png");
    EXPECT_EQ(own.texture, assets().texture("own.png"));
    EXPECT_EQ(own.rect, Rect(0, 0, 2, 2));
    expectAssetError([&] { (void)assets().image("none.png"); }, "none.png", "file not found");
}

TEST_F(AtlasTest, ASpriteOfAPackedImageShowsItAndMeasuresSubRectanglesInTheImage) {
    engine::Scene* scene = runScene();
    engine::Sprite* s = scene->addChild(engine::Sprite::createFromFile("a.png"));
    EXPECT_EQ(s->getContentSize(), engine::Size(4, 2));
    EXPECT_EQ(s->getImageName(), "a.png");
    EXPECT_EQ(s->getTextureRect(), Rect(0, 0, 4, 2));
    engine::DrawList dl;
    engine::Director::get().buildDrawList(dl);
    ASSERT_EQ(dl.size(), 1u);
    EXPECT_EQ(dl[0].texture->name, "atlas-a.png");
    // The image starts at 1,1 and is 4 x 2, so it ends at 5,3.
    EXPECT_EQ(texels(dl[0]), (std::array<float, 4>{1, 1, 5, 3}));

    // The atlas offset 1,1 is added when drawing: 1+1, 1+1 gives the corner 2,2, and the 2 x 1
    // size ends it at 4,3. The getter still answers in image pixels.
    s->setTextureRect({1, 1, 2, 1});  // pixels of "a.png"
    EXPECT_EQ(s->getTextureRect(), Rect(1, 1, 2, 1));
    EXPECT_EQ(s->getContentSize(), engine::Size(2, 1));
    dl.clear();
    engine::Director::get().buildDrawList(dl);
    EXPECT_EQ(texels(dl[0]), (std::array<float, 4>{2, 2, 4, 3}));

    s->setImageFile("own.png");  // back to a file of its own: no offset left behind
    // An offset kept from "a.png" would shift this to 2,1,3,3, beyond the 2 x 2 file, instead of
    // 1,0,2,2.
    s->setTextureRect({1, 0, 1, 2});
    dl.clear();
    engine::Director::get().buildDrawList(dl);
    EXPECT_EQ(dl[0].texture->name, "own.png");
    EXPECT_EQ(texels(dl[0]), (std::array<float, 4>{1, 0, 2, 2}));
}

TEST_F(AtlasTest, FramesOfASheetWhoseImageWasPackedLieWhereThatImageDoes) {
    assets().addSpriteFrames("sheet.plist");
    const engine::SpriteFrame& f2 = assets().spriteFrame("f2.png");
    EXPECT_EQ(f2.texture, assets().texture("atlas-a.png"));
    // The frame's 4,0 plus the image's 8,2 in the atlas.
    EXPECT_EQ(f2.rect, Rect(12, 2, 4, 4));

    engine::Scene* scene = runScene();
    engine::Sprite* s = scene->addChild(engine::Sprite::createFromFrame("f2.png"));
    EXPECT_EQ(s->getImageName(), "f2.png");
    EXPECT_EQ(s->getTextureRect(), Rect(4, 0, 4, 4)) << "measured in the sheet's image";
    // The rectangle is counted from the sheet image's corner and not from f2's, so it lands on 8,2
    // to 12,4 in the atlas although the sprite was made from f2.
    s->setTextureRect({0, 0, 4, 2});  // the top half of f1, in the sheet's image
    engine::DrawList dl;
    engine::Director::get().buildDrawList(dl);
    ASSERT_EQ(dl.size(), 1u);
    EXPECT_EQ(texels(dl[0]), (std::array<float, 4>{8, 2, 12, 4}));

    // A sheet whose frames reach outside the packed image's rectangle (not the atlas) is refused.
    dir.write("big.plist",
              R"({"frames": {"g.png": {"frame": {"x":0,"y":0,"w":4,"h":3}}}, "meta": {"image": "a.png"}})");
    // The frame is 3 high and "a.png" only 2. It would still fit in the atlas, ending at row 4 of
    // 8, so only a check against the image's own rectangle catches it.
    expectAssetError([&] { assets().addSpriteFrames("big.plist"); }, "big.plist",
                     "outside its image \"a.png\" of 4x2");
}

TEST(AtlasIndex, AMalformedIndexIsAnAssetErrorNamingIt) {
    // The error must name `file` and contain `fault`. That name is the index for faults in its
    // contents, but the requested image when the atlas it points to cannot be loaded.
    struct Case {
        const char* what;
        const char* index;
        const char* file;
        const char* fault;
    };
    // The two range cases overrun the 16-pixel width: 14+4 is 18, and 4+16 is 20. "atlas-b.png" is
    // never written, so the duplicate has to be reported from the index alone.
    const Case cases[] = {
        {"not JSON", "{\"atlases\": ", "atlases.json", "not valid JSON"},
        {"no atlases", R"({"images": {}})", "atlases.json", "no \"atlases\" object"},
        {"fractional", R"({"atlases": {"atlas-a.png": {"a.png": {"x":0.5,"y":0,"w":1,"h":1}}}})",
         "atlases.json", "\"x\" must be a whole number"},
        {"missing field", R"({"atlases": {"atlas-a.png": {"a.png": {"x":0,"y":0,"w":1}}}})", "atlases.json",
         "\"h\" must be a number"},
        {"empty", R"({"atlases": {"atlas-a.png": {"a.png": {"x":0,"y":0,"w":0,"h":1}}}})", "atlases.json",
         "empty rectangle"},
        {"atlas outside the folder",
         R"({"atlases": {"../atlas-a.png": {"a.png": {"x":0,"y":0,"w":1,"h":1}}}})", "atlases.json",
         "not a file in the asset folder"},
        {"in two atlases",
         R"({"atlases": {"atlas-a.png": {"a.png": {"x":0,"y":0,"w":1,"h":1}},)"
         R"( "atlas-b.png": {"a.png": {"x":0,"y":0,"w":1,"h":1}}}})",
         "atlases.json", "listed in both"},
        {"outside its atlas", R"({"atlases": {"atlas-a.png": {"a.png": {"x":14,"y":0,"w":4,"h":1}}}})",
         "atlases.json", "lies outside its atlas \"atlas-a.png\" of 16x8"},
        {"atlas missing", R"({"atlases": {"atlas-z.png": {"a.png": {"x":0,"y":0,"w":1,"h":1}}}})", "a.png",
         "its atlas cannot be loaded: asset \"atlas-z.png\": file not found"},
        {"bleeds not an object", R"({"atlases": {}, "bleeds": []})", "atlases.json",
         "\"bleeds\" must be an object"},
        {"packed and surrounded",
         R"({"atlases": {"atlas-a.png": {"a.png": {"x":0,"y":0,"w":1,"h":1}}},)"
         R"( "bleeds": {"a.png": {"x":0,"y":0,"w":1,"h":1}}})",
         "atlases.json", "listed in both \"atlas-a.png\" and \"bleeds\""},
        {"image larger than its file",
         R"({"atlases": {}, "bleeds": {"atlas-a.png": {"x":4,"y":0,"w":16,"h":8}}})", "atlases.json",
         "lies outside its atlas \"atlas-a.png\" of 16x8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        dir.writePng("atlas-a.png", 16, 8);
        dir.write("atlases.json", c.index);
        // Built outside the expectation: a bad index must not throw here, but at the first request
        // for an image.
        engine::Assets assets(dir.str());
        // The last case lists only "atlas-a.png", under "bleeds", so that is the image to ask for;
        // the others ask for "a.png".
        const std::string image = std::string(c.index).find("\"bleeds\": {\"atlas-a") != std::string::npos
                                      ? "atlas-a.png"
                                      : "a.png";
        expectAssetError([&] { (void)assets.image(image); }, c.file, c.fault);
    }
}

// "scene.png" is 12 x 6; the image the game sees is its 4 x 4 middle at (3, 1), so the art around
// it reaches 3 px left, 5 right, 1 above and 1 below.
TEST(BleedArt, TheImageIsTheMiddleOfItsFileAndOnlyABleedingSpriteDrawsTheRest) {
    TempFolder dir;
    dir.writePng("scene.png", 12, 6);
    dir.write("atlases.json", R"({"atlases": {}, "bleeds": {"scene.png": {"x":3,"y":1,"w":4,"h":4}}})");
    engine::Director& director = engine::Director::get();
    director.reset();
    director.setAssets(std::make_unique<engine::Assets>(dir.str()));
    const engine::SpriteFrame frame = director.assets().image("scene.png");
    EXPECT_EQ(frame.rect, Rect(3, 1, 4, 4));
    // The frame carries both rectangles in pixels of the file: `rect` for the image, `bleed` for
    // everything that may be drawn.
    EXPECT_EQ(frame.bleed, Rect(0, 0, 12, 6));

    auto owned = std::make_unique<engine::Scene>();
    engine::Scene* scene = owned.get();
    director.runWithScene(std::move(owned));
    engine::Sprite* s = scene->addChild(engine::Sprite::createFromFile("scene.png"));
    // With the anchor at the corner, the position is the image's bottom left, so the image covers
    // 100,50 to 104,54.
    s->setAnchorPoint({0, 0});
    s->setPosition(100, 50);
    EXPECT_EQ(s->getContentSize(), engine::Size(4, 4));
    EXPECT_EQ(s->getTextureRect(), Rect(0, 0, 4, 4));
    // Quad corners (left, bottom, right, top) in the window, and its texels (left, top, right, bottom).
    auto drawn = [&] {
        engine::DrawList dl;
        director.buildDrawList(dl);
        EXPECT_EQ(dl.size(), 1u);
        // A failed EXPECT does not stop the lambda, so `at` is used to throw on an empty list
        // where `[]` would be undefined.
        const engine::Quad& q = dl.at(0);
        const float w = static_cast<float>(q.texture->width), h = static_cast<float>(q.texture->height);
        return std::pair{std::array<float, 4>{q.v[0].x, q.v[0].y, q.v[2].x, q.v[2].y},
                         std::array<float, 4>{q.v[0].u * w, q.v[3].v * h, q.v[1].u * w, q.v[0].v * h}};
    };
    using Box = std::array<float, 4>;
    struct Case {
        const char* what;
        bool bleeds, flipped;
        Box corners, texels;
    };
    // Bleeding widens the quad by the margins: 100-3, 50-1, 104+5, 54+1. Mirrored, the 5 px margin
    // goes left and the 3 px one right, giving 95 and 107, and the texels run from 12 down to 0.
    const Case cases[] = {
        {"clipped: the image only", false, false, {100, 50, 104, 54}, {3, 1, 7, 5}},
        {"bleeding: the whole file around it", true, false, {97, 49, 109, 55}, {0, 0, 12, 6}},
        {"bleeding and mirrored: the margins swap sides", true, true, {95, 49, 107, 55}, {12, 0, 0, 6}},
    };
    // One sprite serves all cases, so both flags are set every time and none is inherited from the
    // case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s->setBleeds(c.bleeds);
        s->setFlippedX(c.flipped);
        const auto [corners, texels] = drawn();
        EXPECT_EQ(corners, c.corners);
        EXPECT_EQ(texels, c.texels);
        EXPECT_EQ(s->getBoundingBox(), Rect(100, 50, 4, 4)) << "the rules see the image";
    }
    s->setFlippedX(false);
    // Bleeding is still on from the last case, yet no margin is drawn. The texels start at 3+1,
    // 1+1 in the file, and the quad shrinks to 2 x 2 at the same position.
    s->setTextureRect({1, 1, 2, 2});  // a rectangle asked for shows that rectangle only
    const auto [corners, texels] = drawn();
    EXPECT_EQ(corners, (Box{100, 50, 102, 52}));
    EXPECT_EQ(texels, (Box{4, 2, 6, 4}));
    // There is no fixture here to do it, and it must come before `dir` goes out of scope.
    director.reset();
}

}  // namespace
