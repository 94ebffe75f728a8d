// What an upload leaves behind: images from files keep only their GPU copy (and come back from the
// file when needed again), alpha-only textures show as white coverage, edited rows of an in-memory
// texture go up again, and images decoded in advance are uploaded before any screen draws them.
#include <gtest/gtest.h>

#include <thread>

#include "engine/assets/assets.h"
#include "engine/assets/bitmap_font.h"
#include "engine/assets/content_hash.h"
#include "engine/core/director.h"
#include "engine/core/screen_overlay.h"
#include "engine/core/sprite.h"
#include "tests/engine/assets_fixture.h"
#include "tests/engine/render_fixture.h"

namespace {

using namespace rendertest;

const engine::Size kFrame(960, 640);
const engine::Size kDesign(480, 320);

// The colour at design point (x, y) after drawing `list`.
Rgba drawnAt(engine::OffscreenContext& ctx, const engine::DrawList& list, float x, float y) {
    ctx.renderer().draw(list, kFrame, kDesign);
    const auto img = ctx.renderer().readPixels(960, 640);
    return at(img, 960, static_cast<int>(x * 2), static_cast<int>((kDesign.height - y) * 2));
}

// The Director afresh, reading its images from `dir`; `sized` also gives it the frame and the
// design size the scene-change cases draw at.
engine::Director& directorReading(const assettest::TempFolder& dir, bool sized = false) {
    engine::Director& director = engine::Director::get();
    director.reset();
    if (sized) {
        director.setFrameSize(kFrame);
        director.setDesignResolution(kDesign);
    }
    director.setAssets(std::make_unique<engine::Assets>(dir.str()));
    return director;
}

TEST(RenderUpload, FileImagesKeepOnlyTheirGpuCopyAndReloadFromTheFile) {
    RENDER_TEST_CONTEXT(ctx);
    assettest::TempFolder dir;
    dir.writePng("a.png", 8, 8);
    engine::Assets assets(dir.str());
    auto a = assets.texture("a.png");
    const std::vector<std::uint8_t> decoded = a->pixels();
    // Pixel (1, 1) is (16, 16, 7) at alpha 254, drawn over black.
    const Rgba shown = drawnAt(*ctx, {quad(a.get(), 0, 0, 4, 4)}, 0.75f, 3.25f);
    EXPECT_NEAR(shown[0], 16, 1);
    EXPECT_NEAR(shown[1], 16, 1);
    EXPECT_TRUE(ctx->renderer().isOnGpu(*a));
    EXPECT_FALSE(a->holdsPixels()) << "the CPU copy goes once uploaded";
    EXPECT_EQ(drawnAt(*ctx, {quad(a.get(), 0, 0, 4, 4)}, 0.75f, 3.25f), shown) << "drawn from the GPU copy";
    EXPECT_EQ(a->pixels(), decoded) << "what a lost context needs comes back from the file";

    // In-memory pixels are their only copy: they stay.
    auto memory = solidTexture("m", {9, 9, 9, 255});
    (void)drawnAt(*ctx, {quad(memory.get(), 0, 0, 4, 4)}, 1, 1);
    EXPECT_TRUE(memory->holdsPixels());
}

TEST(RenderUpload, AlphaTexturesShowWhiteCoverageAndEditedRowsGoUpAgain) {
    RENDER_TEST_CONTEXT(ctx);
    // Top row full coverage, bottom row none.
    engine::Texture alpha("glyphs", 2, 2, {255, 255, 0, 0}, engine::PixelFormat::Alpha);
    const engine::Quad q = quad(&alpha, 0, 0, 40, 40, {255, 134, 13, 255});
    EXPECT_EQ(drawnAt(*ctx, {q}, 10, 35), (Rgba{255, 134, 13, 255})) << "covered: the tint";
    EXPECT_EQ(drawnAt(*ctx, {q}, 10, 5), (Rgba{0, 0, 0, 255})) << "uncovered: nothing";

    alpha.mutablePixels()[2] = 128;
    alpha.mutablePixels()[3] = 128;
    alpha.markChanged(1, 2);
    const Rgba half = drawnAt(*ctx, {q}, 10, 5);
    EXPECT_NEAR(half[0], 128, 1) << "the edited row was uploaded again";
    EXPECT_NEAR(half[1], 67, 1);
}

TEST(RenderUpload, TwoToneTexturesShowTheColoursOfTheirRgbaOriginal) {
    RENDER_TEST_CONTEXT(ctx);
    // Columns: navy, a blend, white, navy at alpha 100 (over black), in straight RGBA.
    const std::vector<std::uint8_t> rgba = {29,  53,  87,  255, 142, 154, 171, 255,
                                            255, 255, 255, 255, 29,  53,  87,  100};
    engine::Pixels packed = engine::compactPixels(rgba);
    ASSERT_EQ(packed.format, engine::PixelFormat::TwoTone);
    engine::Texture original("rgba", 4, 1, rgba);
    engine::Texture twoTone("two-tone", 4, 1, std::move(packed));
    for (float x : {5.0f, 15.0f, 25.0f, 35.0f}) {
        SCOPED_TRACE(x);
        const Rgba want = drawnAt(*ctx, {quad(&original, 0, 0, 40, 10)}, x, 5);
        const Rgba got = drawnAt(*ctx, {quad(&twoTone, 0, 0, 40, 10)}, x, 5);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1);
    }
}

TEST(RenderUpload, ImagesDecodedAheadGoUpBeforeAnyoneDrawsThemAndBrokenOnesAreLeft) {
    RENDER_TEST_CONTEXT(ctx);
    assettest::TempFolder dir;
    for (const char* name : {"a.png", "b.png", "c.png"}) dir.writePng(name, 4, 4);
    // A sound header over broken image data: found out only when decoded.
    std::string broken = dir.read("a.png");
    for (std::size_t i = broken.find("IDAT") + 4, n = 0; n < 8; ++i, ++n) broken[i] = '\xff';
    dir.write("broken.png", broken);

    engine::Director& director = directorReading(dir);
    engine::Assets& assets = director.assets();
    assets.setDecodeThreads(2);
    while (assets.prefetch(8)) ctx->renderer().uploadReadyTextures(1.0);
    int onGpu = 0, left = 0;
    assets.forEachTexture([&](const std::shared_ptr<const engine::Texture>& t) {
        if (ctx->renderer().isOnGpu(*t))
            ++onGpu;
        else if (t->name == "broken.png")
            ++left;
    });
    EXPECT_EQ(onGpu, 3);
    EXPECT_EQ(left, 1);
    // Drawing the broken one reports it.
    auto bad = assets.texture("broken.png");
    assettest::expectAssetError([&] { ctx->renderer().draw({quad(bad.get(), 0, 0, 4, 4)}, kFrame, kDesign); },
                                "broken.png", "not a valid PNG");
    director.reset();
}

// A large image goes up in row bands over several calls; it is drawn from the GPU only once whole,
// and a draw that needs it before then sends the remaining rows at once. The decoder runs one image
// ahead: the second is decoded once the first is taken for its upload.
TEST(RenderUpload, LargeImagesGoUpInRowBandsAndAreDrawnWhole) {
    RENDER_TEST_CONTEXT(ctx);
    assettest::TempFolder dir;
    // 512 x 300 RGBA with soft alpha: rows of 2 KiB, so bands of 128 rows: 128 + 128 + 44.
    for (const char* name : {"a-big.png", "b-big.png"}) dir.writePng(name, 512, 300);
    engine::Director& director = directorReading(dir);
    engine::Assets& assets = director.assets();
    assets.setDecodeThreads(1);
    auto a = assets.texture("a-big.png");
    auto b = assets.texture("b-big.png");
    while (!a->pixelsReady()) std::this_thread::yield();
    // The file's soft-alpha pixels come premultiplied from the decoder; the reference is the same
    // image in memory with straight alpha, premultiplied by the upload: both must draw alike.
    ASSERT_TRUE(a->decoded().premultiplied);
    const std::string file = dir.read("a-big.png");
    const auto reference =
        engine::decodePng("reference", std::vector<std::uint8_t>(file.begin(), file.end()));
    ASSERT_FALSE(reference->decoded().premultiplied);
    engine::Renderer& r = ctx->renderer();
    const auto frameOf = [&](const engine::Texture* t) {
        r.draw({quad(t, 0, 0, 480, 320)}, kFrame, kDesign);
        return r.readPixels(960, 640);
    };
    const std::vector<std::uint8_t> wanted = frameOf(reference.get());

    for (int band = 1; band <= 2; ++band) {
        r.uploadReadyTextures(0.0);
        EXPECT_FALSE(r.isOnGpu(*a)) << "after band " << band;
        EXPECT_TRUE(a->holdsPixels()) << "rows still to go are kept";
    }
    r.uploadReadyTextures(0.0);
    EXPECT_TRUE(r.isOnGpu(*a)) << "three bands make the image";
    EXPECT_FALSE(a->holdsPixels());
    EXPECT_FALSE(r.isOnGpu(*b)) << "a budget of nothing still uploads one band, no more";
    EXPECT_EQ(frameOf(a.get()), wanted);

    while (!b->pixelsReady()) std::this_thread::yield();
    r.uploadReadyTextures(0.0);
    EXPECT_FALSE(r.isOnGpu(*b));
    EXPECT_EQ(frameOf(b.get()), wanted) << "drawn half uploaded: the rest went up first";
    EXPECT_TRUE(r.isOnGpu(*b));
    director.reset();
}

// After a scene change only what the new scene uses stays resident: an image nobody holds and
// nobody has asked for since the new scene was asked for loses its GPU and CPU copies and comes
// back from its file when asked for again; an image held (by a node or anyone), one asked for when
// the new scene was built (a sheet whose frames show later) and the page of a font in use stay.
TEST(RenderUpload, UnusedImagesAreReleasedAndComeBackFromTheirFiles) {
    RENDER_TEST_CONTEXT(ctx);
    assettest::TempFolder dir;
    for (const char* name : {"held.png", "dropped.png", "asked.png"}) dir.writePng(name, 8, 8);
    assettest::writeTinyFont(dir);
    engine::Director& director = directorReading(dir);
    engine::Assets& assets = director.assets();
    director.runWithScene(std::make_unique<engine::Scene>());
    auto held = assets.texture("held.png");
    const engine::Texture* dropped = assets.texture("dropped.png").get();
    const engine::Texture* asked = assets.texture("asked.png").get();
    auto font = assets.bitmapFont("tiny.fnt");
    const engine::Texture* page = font->pages.at(0).get();
    engine::Renderer& r = ctx->renderer();
    const auto shown = [&](const engine::Texture* t) {
        return drawnAt(*ctx, {quad(t, 0, 0, 8, 8)}, 0.75f, 7.25f);
    };
    const Rgba droppedBefore = shown(dropped);
    for (const engine::Texture* t : {held.get(), asked, page}) (void)shown(t);
    // Tick 1 builds the next scene, which asks for asked.png again; tick 2 shows it.
    director.tick();
    (void)assets.texture("asked.png");
    director.replaceScene(std::make_unique<engine::Scene>());
    director.tick();

    r.releaseUnusedTextures();
    EXPECT_TRUE(r.isOnGpu(*held)) << "held outside the caches";
    EXPECT_TRUE(r.isOnGpu(*asked)) << "asked for by the new scene";
    EXPECT_TRUE(r.isOnGpu(*page)) << "the page of a font in use";
    EXPECT_FALSE(r.isOnGpu(*dropped));
    EXPECT_FALSE(dropped->holdsPixels());
    EXPECT_EQ(shown(dropped), droppedBefore) << "decoded from the file again";

    font.reset();
    director.tick();
    director.replaceScene(std::make_unique<engine::Scene>());
    director.tick();
    r.releaseUnusedTextures();
    EXPECT_FALSE(r.isOnGpu(*page)) << "nobody uses the font now";
    EXPECT_FALSE(r.isOnGpu(*asked)) << "not asked for by this scene";
    EXPECT_TRUE(r.isOnGpu(*held));
    director.reset();
}

// A scene change that waits for images frees the old scene's own images first (those the new scene
// neither draws nor asked for) when that frees more than a copy of the frame takes, and shows the
// old scene from that copy meanwhile, with the overlay drawn over it as it changes; shared images
// stay. Old images smaller than the copy stay until the change is over. Either way the waiting
// frames show the old scene's pixels, and the new scene shows once its images are there.
TEST(RenderUpload, AWaitingSceneChangeFreesTheOldScenesOwnImagesFirst) {
    RENDER_TEST_CONTEXT(ctx);
    struct Case {
        const char* what;
        int oldSide;  // old.png is oldSide x oldSide
        bool copied;
    };
    for (const Case& c : {Case{"old images larger than the frame", 1000, true},
                          Case{"old images smaller than the frame", 200, false}}) {
        SCOPED_TRACE(c.what);
        assettest::TempFolder dir;
        dir.writePng("old.png", c.oldSide, c.oldSide);
        for (const char* name : {"shared.png", "new.png"}) dir.writePng(name, 8, 8);
        engine::Director& director = directorReading(dir, true);
        engine::Assets& assets = director.assets();
        engine::Renderer& r = ctx->renderer();
        auto scene = std::make_unique<engine::Scene>();
        scene->addChild(engine::Sprite::createFromFile("old.png"))->setPosition(200, 150);
        scene->addChild(engine::Sprite::createFromFile("shared.png"))->setPosition(20, 20);
        director.runWithScene(std::move(scene));
        r.drawDirector();
        const std::vector<std::uint8_t> oldFrame = r.readPixels(960, 640);
        const engine::Texture* old = assets.texture("old.png").get();
        const engine::Texture* shared = assets.texture("shared.png").get();
        ASSERT_TRUE(r.isOnGpu(*old));
        director.tick();  // the next scene is built a tick after the old one

        // No budget: the new scene's image is not decoded, so the change waits.
        double budget = 0.0;
        director.setSceneReadiness([&](const engine::Scene& next) { return r.prepareScene(next, budget); });
        auto next = std::make_unique<engine::Scene>();
        next->addChild(engine::Sprite::createFromFile("shared.png"))->setPosition(20, 20);
        next->addChild(engine::Sprite::createFromFile("new.png"))->setPosition(100, 100);
        director.replaceScene(std::move(next));
        director.tick();
        ASSERT_TRUE(director.isSceneChangeHeld());
        EXPECT_EQ(r.showsSceneSnapshot(), c.copied);
        EXPECT_EQ(r.isOnGpu(*old), !c.copied);
        EXPECT_EQ(old->holdsPixels(), false);
        EXPECT_TRUE(r.isOnGpu(*shared));
        EXPECT_TRUE(r.drawDirectorIfChanged() || !c.copied) << "the copy is drawn in the scene's place";
        r.drawDirector();
        EXPECT_EQ(r.readPixels(960, 640), oldFrame) << "the old scene looks as it did";
        EXPECT_EQ(r.isOnGpu(*old), !c.copied) << "and was not uploaded again";

        director.overlay().show({}, engine::ScreenOverlay::Style::FullFrame);
        EXPECT_TRUE(r.drawDirectorIfChanged());
        const std::vector<std::uint8_t> dimmed = r.readPixels(960, 640);
        EXPECT_LT(at(dimmed, 960, 400, 300)[0] + 0, at(oldFrame, 960, 400, 300)[0] + 0) << "dimmed over it";
        director.overlay().hide();

        budget = 1.0;
        EXPECT_FALSE(director.sceneChangeWaits());
        EXPECT_TRUE(r.drawDirectorIfChanged());
        EXPECT_FALSE(r.showsSceneSnapshot());
        EXPECT_NE(r.readPixels(960, 640), oldFrame) << "the new scene shows";
        EXPECT_TRUE(r.isOnGpu(*assets.texture("new.png")));
        director.setSceneReadiness(nullptr);
        director.reset();
    }
}

// A scene's image that lies wholly under opaque images (a backdrop behind a scrolling world) is not
// waited for, decoded or uploaded; once a frame shows it, it is there. An image under a panel
// (an image with alpha whose listed opaque area covers it) goes away with the panel, so it is
// prepared as before.
TEST(RenderUpload, ImagesUnderSceneryAreLeftUntilAFrameShowsThem) {
    RENDER_TEST_CONTEXT(ctx);
    assettest::TempFolder dir;
    std::string manifest;
    // A solid w x h image of `rgb` at `alpha`, listed with `fields`.
    const auto image = [&](const std::string& name, int w, int h, std::array<std::uint8_t, 3> rgb,
                           std::uint8_t alpha, const std::string& fields) {
        std::vector<std::uint8_t> px;
        for (int i = 0; i < w * h; ++i) px.insert(px.end(), {rgb[0], rgb[1], rgb[2], alpha});
        ASSERT_NE(stbi_write_png((dir.path() / name).c_str(), w, h, 4, px.data(), w * 4), 0);
        const std::string png = dir.read(name);
        manifest += "image " + name +
                    " sha256=" + engine::sha256Hex(std::vector<std::uint8_t>(png.begin(), png.end())) +
                    " size=" + std::to_string(w) + "x" + std::to_string(h) + fields + "\n";
    };
    image("scenery.png", 480, 320, {40, 80, 200}, 255, " texels=rgb565");
    image("behind.png", 64, 64, {250, 20, 20}, 255, "");
    image("panel.png", 100, 100, {20, 250, 20}, 254, " opaque=0,0,100,100");
    image("underpanel.png", 16, 16, {250, 250, 20}, 255, "");
    dir.write("manifest.txt", manifest);
    engine::Director& director = directorReading(dir, true);
    engine::Assets& assets = director.assets();
    engine::Renderer& r = ctx->renderer();
    director.runWithScene(std::make_unique<engine::Scene>());
    r.drawDirector();
    director.setSceneReadiness([&](const engine::Scene& next) { return r.prepareScene(next, 1.0); });

    auto next = std::make_unique<engine::Scene>();
    next->addChild(engine::Sprite::createFromFile("behind.png"), -2)->setPosition(100, 100);
    engine::Node* scenery = next->addChild(engine::Sprite::createFromFile("scenery.png"), -1);
    scenery->setPosition(240, 160);
    next->addChild(engine::Sprite::createFromFile("underpanel.png"), 1)->setPosition(400, 250);
    engine::Node* panel = next->addChild(engine::Sprite::createFromFile("panel.png"), 2);
    panel->setPosition(400, 250);
    // Decoded and uploaded ahead, as a worker and a frame may do before the change is prepared.
    const engine::Texture& behind = *assets.texture("behind.png");
    assets.decodeAhead(behind);
    r.uploadReadyTextures(1.0);
    ASSERT_TRUE(r.isOnGpu(behind));
    director.replaceScene(std::move(next));
    director.tick();
    ASSERT_FALSE(director.isSceneChangeHeld()) << "the change waits for nothing it leaves";
    const engine::Texture& underPanel = *assets.texture("underpanel.png");
    EXPECT_FALSE(r.isOnGpu(behind));
    EXPECT_FALSE(behind.holdsPixels()) << "nor is it held in memory";
    EXPECT_TRUE(r.isOnGpu(*assets.texture("scenery.png")));
    EXPECT_TRUE(r.isOnGpu(underPanel)) << "what a panel hides is prepared as before";
    r.uploadReadyTextures(1.0);
    r.drawDirector();
    EXPECT_FALSE(r.isOnGpu(behind)) << "nor uploaded ahead, nor by a frame that hides it";
    EXPECT_GT(at(r.readPixels(960, 640), 960, 200, 440)[2], 150) << "the scenery shows";

    scenery->setPosition(240, 1000);  // the world scrolls away from it
    panel->setVisible(false);
    r.drawDirector();
    const std::vector<std::uint8_t> shown = r.readPixels(960, 640);
    EXPECT_TRUE(r.isOnGpu(behind));
    EXPECT_EQ(at(shown, 960, 200, 440), (Rgba{250, 20, 20, 255})) << "the frame that shows it draws it";
    EXPECT_EQ(at(shown, 960, 800, 140), (Rgba{250, 250, 20, 255}));
    director.setSceneReadiness(nullptr);
    director.reset();
}

}  // namespace
