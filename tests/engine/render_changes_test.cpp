// Draw only what changed: a screen at rest draws nothing, and every change that shows draws again.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/core/action.h"
#include "engine/core/director.h"
#include "engine/core/sprite.h"
#include "tests/engine/render_fixture.h"

namespace {

using namespace rendertest;

struct RestingScene {
    std::shared_ptr<engine::Texture> red = solidTexture("red", {255, 0, 0, 255}, 8, 8);
    std::shared_ptr<engine::Texture> blue = solidTexture("blue", {0, 0, 255, 255}, 8, 8);
    TestSprite* sprite = nullptr;
    engine::Node* hidden = nullptr;

    std::shared_ptr<engine::Texture> ground = solidTexture("ground", {0, 160, 0, 255}, 8, 8);

    RestingScene() {
        engine::Director& d = engine::Director::get();
        d.reset();
        d.setFrameSize(engine::Size(480, 320));
        auto scene = std::make_unique<engine::Scene>();
        // The sprite's opaque middle cuts the ground under it into pieces: a change to either
        // still draws.
        red->opaqueAreas = {engine::Rect(1, 1, 6, 6)};
        auto under = std::make_unique<TestSprite>(ground);
        under->setAnchorPoint({0, 0});
        under->setScale(60, 40);
        scene->addChild(std::move(under));
        sprite = scene->addChild(std::make_unique<TestSprite>(red));
        sprite->setScale(4);
        sprite->setPosition(100, 100);
        hidden = scene->addChild(std::make_unique<TestSprite>(blue));
        hidden->setVisible(false);
        d.runWithScene(std::move(scene));
    }
    ~RestingScene() { engine::Director::get().reset(); }
};

TEST(RenderChanges, ARestingScreenDrawsOnceAndEveryVisibleChangeDrawsAgain) {
    RENDER_TEST_CONTEXT(ctx);
    RestingScene s;
    engine::Renderer& r = ctx->renderer();
    engine::Director& d = engine::Director::get();
    r.forgetDrawnFrame();
    ASSERT_TRUE(r.drawDirectorIfChanged()) << "the first frame draws";
    for (int i = 0; i < 5; ++i) {
        d.tick();
        EXPECT_FALSE(r.drawDirectorIfChanged()) << "tick " << i;
    }

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"moved", [&] { s.sprite->setPositionX(101); }},
        {"tinted",
         [&] {
             s.sprite->setColor({0, 255, 0});
         }},
        {"faded", [&] { s.sprite->setOpacity(128); }},
        {"rotated", [&] { s.sprite->setRotation(10); }},
        {"shown", [&] { s.hidden->setVisible(true); }},
        {"bleeding", [&] { s.sprite->setBleeds(true); }},
        {"image changed", [&] { s.sprite->show(s.blue); }},
        {"pixels edited in memory",
         [&] {
             s.blue->mutablePixels()[0] = 0;
             s.blue->markChanged(0, 1);
         }},
        {"frame resized", [&] { d.setFrameSize(engine::Size(400, 320)); }},
        {"design changed", [&] { d.setDesignResolution(engine::Size(400, 320)); }},
        {"forgotten", [&] { r.forgetDrawnFrame(); }},
    };
    for (const Change& c : changes) {
        c.apply();
        EXPECT_TRUE(r.drawDirectorIfChanged()) << c.what;
        EXPECT_FALSE(r.drawDirectorIfChanged()) << c.what << ", then at rest";
    }

    // An action draws while it shows something and stops drawing when it has ended.
    s.sprite->runAction(engine::moveBy(2.0f / 60.0f, {4, 0}));  // two steps
    int drawn = 0;
    for (int i = 0; i < 4; ++i) {
        d.tick();
        if (r.drawDirectorIfChanged()) ++drawn;
    }
    EXPECT_EQ(drawn, 2);

    // Something drawn outside the query (a plain draw) is not taken for the scene's frame.
    r.draw({}, engine::Size(400, 320), engine::Size(400, 320));
    EXPECT_TRUE(r.drawDirectorIfChanged());
}

TEST(RenderChanges, DrawDirectorAlwaysDrawsAndCountsAsTheLastFrame) {
    RENDER_TEST_CONTEXT(ctx);
    RestingScene s;
    engine::Renderer& r = ctx->renderer();
    const std::uint64_t before = r.framesDrawn();
    r.drawDirector();
    r.drawDirector();  // a screenshot draws on demand, changed or not
    EXPECT_EQ(r.framesDrawn(), before + 2);
    EXPECT_FALSE(r.drawDirectorIfChanged());
    EXPECT_EQ(r.framesDrawn(), before + 2);
}

// A texture destroyed and another made in its place may get the same address: the new one draws.
TEST(RenderChanges, ANewImageAtAnOldAddressDrawsAgain) {
    RENDER_TEST_CONTEXT(ctx);
    engine::Renderer& r = ctx->renderer();
    engine::Director& d = engine::Director::get();
    d.reset();
    d.setFrameSize(engine::Size(480, 320));
    auto scene = std::make_unique<engine::Scene>();
    engine::Scene* root = scene.get();
    d.runWithScene(std::move(scene));
    int redrawn = 0;
    for (int i = 0; i < 20; ++i) {
        root->removeAllChildren();
        d.tick();
        auto tex = solidTexture("t" + std::to_string(i), {static_cast<std::uint8_t>(i * 10), 0, 0, 255});
        root->addChild(std::make_unique<TestSprite>(std::move(tex)));
        if (r.drawDirectorIfChanged()) ++redrawn;
    }
    EXPECT_EQ(redrawn, 20);
    d.reset();
}

}  // namespace
