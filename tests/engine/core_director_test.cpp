// The Director's own rules: reset, first scene, asset reuse across resets, and the random source.
#include <cstdlib>

#include "engine/audio/sound_player.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/sprite.h"
#include "engine/store/key_value_store.h"
#include "tests/engine/core_fixture.h"

using namespace engine;

namespace {
class DirectorTest : public coretest::CoreTest {};
}  // namespace

TEST_F(DirectorTest, ResetGivesAFreshStateAndKeepsDecodedImagesForTheSameFolder) {
    Scene* scene = runScene();
    EXPECT_EQ(director().getRunningScene(), scene);  // the first scene runs at once
    const Texture* before = scene->addChild(Sprite::createFromFile("a.png"))->getTexture().get();
    director().pause();
    director().end();
    director().setDesignResolution({568, 320});
    director().keyReleased(kKeyBack);
    tick();

    director().reset();
    EXPECT_EQ(director().getRunningScene(), nullptr);
    EXPECT_EQ(director().getTickCount(), 0u);
    EXPECT_FALSE(director().isPaused());
    EXPECT_FALSE(director().hasEnded());
    EXPECT_EQ(director().getWinSize(), Size(480, 320));
    EXPECT_EQ(director().getFrameSize(), Size(960, 640));
    EXPECT_EQ(director().assets().folder(), "assets");
    EXPECT_NE(dynamic_cast<RecordingSoundPlayer*>(&director().sound()), nullptr);
    EXPECT_NE(dynamic_cast<MemoryStore*>(&director().store()), nullptr);
    DrawList out(3);
    director().buildDrawList(out);
    EXPECT_TRUE(out.empty());

    director().setAssets(std::make_unique<Assets>(coretest::fixtureFolder()));
    EXPECT_EQ(director().assets().texture("a.png").get(), before);
}

TEST_F(DirectorTest, RandomIsStdRandUnlessScripted) {
    setScriptedRandom({4, 8, 15});
    EXPECT_EQ(engine::random(), 4);
    EXPECT_EQ(engine::random(), 8);
    EXPECT_EQ(engine::random(), 15);
    EXPECT_EQ(engine::random(), 15);  // the last value repeats
    setRandomSource([] { return 42; });
    EXPECT_EQ(engine::random(), 42);
    resetRandomSource();
    std::srand(7);
    const int a = engine::random(), b = engine::random();
    std::srand(7);
    EXPECT_EQ(a, std::rand());
    EXPECT_EQ(b, std::rand());
}

TEST(Log, DebugLinesGoToStderrWithTheirTag) {
    testing::internal::CaptureStderr();
    logDebug("Fletchway", "design 480x320");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "D/Fletchway: design 480x320\n");
}
