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
// Adds nothing to CoreTest; it gives these tests a suite name of their own.
class DirectorTest : public coretest::CoreTest {};
}  // namespace

TEST_F(DirectorTest, ResetGivesAFreshStateAndKeepsDecodedImagesForTheSameFolder) {
    Scene* scene = runScene();
    EXPECT_EQ(director().getRunningScene(), scene);  // the first scene runs at once
    // Kept just to compare addresses after the reset; it is never read through.
    const Texture* before = scene->addChild(Sprite::createFromFile("a.png"))->getTexture().get();
    director().pause();
    director().end();
    director().setDesignResolution({568, 320});
    // Leaves a key event behind as well, so the reset has pause, end, resolution, input and tick
    // count to undo.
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
    // Starts with three quads so that an empty result proves buildDrawList discards old contents
    // even with no scene running.
    DrawList out(3);
    director().buildDrawList(out);
    EXPECT_TRUE(out.empty());

    director().setAssets(std::make_unique<Assets>(coretest::fixtureFolder()));
    // A new Assets object on the same folder returns the same Texture, so decoded images outlive
    // both the old object and the reset.
    EXPECT_EQ(director().assets().texture("a.png").get(), before);
}

TEST_F(DirectorTest, RandomIsTheDefaultSequenceUnlessScripted) {
    setScriptedRandom({4, 8, 15});
    EXPECT_EQ(engine::random(), 4);
    EXPECT_EQ(engine::random(), 8);
    EXPECT_EQ(engine::random(), 15);
    EXPECT_EQ(engine::random(), 15);  // the last value repeats
    setRandomSource([] { return 42; });
    EXPECT_EQ(engine::random(), 42);
    resetRandomSource();
    // Back on the default sequence: two calls give its next two numbers.
    DefaultRandom probe;
    const int first = engine::random();
    const int second = engine::random();
    bool found = false;
    // Earlier draws may have left the default sequence at any point, so the pair is searched for
    // from its start. The second number is drawn from probe only after the first matches, and the
    // limit ends a hopeless search.
    for (int i = 0; i < 1000000 && !found; ++i) found = probe.next() == first && probe.next() == second;
    EXPECT_TRUE(found);
}

TEST(DefaultRandom, GivesTheNumbersOfAnUnseededGlibcRand) {
    DefaultRandom r;
    EXPECT_EQ(r.next(), 1804289383);
    EXPECT_EQ(r.next(), 846930886);
    EXPECT_EQ(r.next(), 1681692777);
#ifdef __GLIBC__
    std::srand(1);  // the state of a rand() never seeded
    // Skips the three numbers r has already given, so both generators are at the same place when
    // the long comparison begins.
    for (int i = 0; i < 3; ++i) (void)std::rand();
    for (int i = 0; i < 100000; ++i) ASSERT_EQ(r.next(), std::rand()) << "number " << i + 3;
#endif
}

TEST(Log, DebugLinesGoToStderrWithTheirTag) {
    // Capturing has to start before the line is logged; fetching the text below also ends the
    // capture.
    testing::internal::CaptureStderr();
    logDebug("Fletchway", "design 480x320");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "D/Fletchway: design 480x320\n");
}
