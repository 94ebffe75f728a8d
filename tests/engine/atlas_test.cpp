// Images the asset build packed into atlases: found by their own names, drawn from their rectangle
// of the atlas, sub-rectangles and sheet frames measured in the image as before, and a bad index
// reported by name.
#include <gtest/gtest.h>

#include "engine/assets/assets.h"
#include "engine/assets/texture.h"
#include "engine/core/director.h"
#include "engine/core/node.h"
#include "engine/core/sprite.h"
#include "engine/render/draw_list.h"
#include "tests/engine/assets_fixture.h"

namespace {

using assettest::expectAssetError;
using assettest::TempFolder;
using engine::Rect;

// atlas-a.png (16 x 8) holds "a.png" (4 x 2 at 1,1) and the sheet image "sheet.png" (8 x 4 at
// 8,2, frames f1 and f2 side by side); "own.png" is a file of its own.
const char* kIndex = R"({"atlases": {"atlas-a.png": {"a.png": {"x":1,"y":1,"w":4,"h":2},)"
                     R"( "sheet.png": {"x":8,"y":2,"w":8,"h":4}}}})";
// Frame rectangles count from the top left of sheet.png, not of the atlas. With the image packed
// at (8,2), f2 at (4,0) therefore lies at (8+4, 2+0) = (12,2) of atlas-a.png.
const char* kSheet = R"({"frames": {"f1.png": {"frame": {"x":0,"y":0,"w":4,"h":4}},)"
                     R"( "f2.png": {"frame": {"x":4,"y":0,"w":4,"h":4}}}, "meta": {"image": "sheet.png"}})";

// Gives each test a fresh asset folder and a Director reset to its starting state, with its assets
// taken from that folder. The Director is shared by the whole process, so it is reset on both
// sides of a test.
class AtlasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.writePng("atlas-a.png", 16, 8);
        dir.writePng("own.png", 2, 2);
        dir.write("atlases.json", kIndex);
        dir.write("sheet.plist", kSheet);
        // The reset has to come before setAssets, because it puts back a default Assets object for
        // the folder "assets" and would throw away one installed earlier.
        engine::Director::get().reset();
        engine::Director::get().setAssets(std::make_unique<engine::Assets>(dir.str()));
    }
    // Runs before the member dir is destroyed, so the Director drops its scene and its Assets
    // while the folder object they were built from still exists.
    void TearDown() override { engine::Director::get().reset(); }
    engine::Assets& assets() { return engine::Director::get().assets(); }
    // The raw pointer is taken before the move leaves the unique_ptr empty. The Director owns the
    // scene from then on, so the pointer must not be used after a reset.
    engine::Scene* runScene() {
        auto scene = std::make_unique<engine::Scene>();
        engine::Scene* raw = scene.get();
        engine::Director::get().runWithScene(std::move(scene));
        return raw;
    }
    // The quad's texture coordinates as pixels of its texture: left, top, right, bottom.
    static std::array<float, 4> texels(const engine::Quad& q) {
        // Corner 0 supplies left and bottom, corner 1 right and corner 3 top. The textures used
        // here are 16x8 and 2x2, powers of two, so scaling back gives whole pixels and the tests
        // can compare floats exactly.
        const float w = static_cast<float>(q.texture->width), h = static_cast<float>(q.texture->height);
        return {q.v[0].u * w, q.v[3].v * h, q.v[1].u * w, q.v[0].v * h};
    }
    TempFolder dir;
};

TEST_F(AtlasTest, AnImageIsItsRectangleOfTheSharedAtlasAndAFileOfItsOwnIsWhole) {
    const engine::SpriteFrame a = assets().image("a.png");
    EXPECT_EQ(a.texture, assets().texture("atlas-a.png"));
    EXPECT_EQ(a.rect, Rect(1, 1, 4, 2));
    // Compares the texture handles, so both images must share one loaded object, not two equal
    // copies of the atlas.
    EXPECT_EQ(assets().image("sheet.png").texture, a.texture) << "one texture, so one draw call";
    const engine::SpriteFrame own = assets().image("own.png");
    EXPECT_EQ(own.texture, assets().texture("own.png"));
    EXPECT_EQ(own.rect, Rect(0, 0, 2, 2));
    // A name found neither in the index nor as a file is reported under the name that was asked
    // for, with no mention of an atlas.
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
    // The image lies at (1,1) and is 4x2, so its right edge is 1+4 = 5 and its bottom edge 1+2 =
    // 3.
    EXPECT_EQ(texels(dl[0]), (std::array<float, 4>{1, 1, 5, 3}));

    // The image's offset in the atlas is added when drawing: (1,1) in the image becomes (2,2) in
    // the atlas, and the 2x1 size puts the far corner at (4,3). The getter still answers in image
    // pixels.
    s->setTextureRect({1, 1, 2, 1});  // pixels of "a.png"
    EXPECT_EQ(s->getTextureRect(), Rect(1, 1, 2, 1));
    EXPECT_EQ(s->getContentSize(), engine::Size(2, 1));
    dl.clear();
    engine::Director::get().buildDrawList(dl);
    EXPECT_EQ(texels(dl[0]), (std::array<float, 4>{2, 2, 4, 3}));

    s->setImageFile("own.png");  // back to a file of its own: no offset left behind
    // If the old offset (1,1) were still applied, this rectangle would start at (2,1), outside the
    // 2x2 texture. The expected quad starts at (1,0) and ends at (2,2).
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
    EXPECT_EQ(f2.rect, Rect(12, 2, 4, 4));

    engine::Scene* scene = runScene();
    engine::Sprite* s = scene->addChild(engine::Sprite::createFromFrame("f2.png"));
    EXPECT_EQ(s->getImageName(), "f2.png");
    EXPECT_EQ(s->getTextureRect(), Rect(4, 0, 4, 4)) << "measured in the sheet's image";
    // The rectangle counts from the image's corner and not from the frame being shown, so a sprite
    // made from f2 can move to f1. In the atlas it covers (8,2) to (12,4).
    s->setTextureRect({0, 0, 4, 2});  // the top half of f1, in the sheet's image
    engine::DrawList dl;
    engine::Director::get().buildDrawList(dl);
    ASSERT_EQ(dl.size(), 1u);
    EXPECT_EQ(texels(dl[0]), (std::array<float, 4>{8, 2, 12, 4}));

    // A sheet whose frames reach outside the packed image's rectangle (not the atlas) is refused.
    dir.write("big.plist",
              R"({"frames": {"g.png": {"frame": {"x":0,"y":0,"w":4,"h":3}}}, "meta": {"image": "a.png"}})");
    // The frame is 3 high in an image 2 high. Placed at (1,1) it would end at y = 4, well inside
    // the atlas's 8, so a check against the atlas alone would let it through and show pixels of a
    // neighbour.
    expectAssetError([&] { assets().addSpriteFrames("big.plist"); }, "big.plist",
                     "outside its image \"a.png\" of 4x2");
}

TEST(AtlasIndex, AMalformedIndexIsAnAssetErrorNamingIt) {
    struct Case {
        const char* what;
        const char* index;
        // The file the error must name: the index for a fault in the index itself, but the
        // requested image when the index reads well and its atlas cannot be loaded.
        const char* file;
        const char* fault;
    };
    // Nearly every case breaks one rule. In "outside its atlas" the right edge is 14+4 = 18, past
    // the width of 16. In "in two atlases" atlas-b.png does not exist on disk, yet the duplicate
    // is what gets reported, so that check must come before the loading of atlas-b.png.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        dir.writePng("atlas-a.png", 16, 8);
        dir.write("atlases.json", c.index);
        // Stands outside expectAssetError on purpose: constructing Assets must not throw on a bad
        // index. The fault has to surface when an image is asked for.
        engine::Assets assets(dir.str());
        expectAssetError([&] { (void)assets.image("a.png"); }, c.file, c.fault);
    }
}

}  // namespace
