// The draw list leaves out what would change no pixel: nodes at opacity 0 add no quads, while
// their children still draw with their own opacity where their parent's transform puts them.
#include "engine/core/action.h"
#include "engine/core/sprite.h"
#include "tests/engine/core_fixture.h"

using namespace engine;

namespace {

class DrawListTest : public coretest::CoreTest {
  protected:
    Scene* scene = nullptr;
    void SetUp() override {
        CoreTest::SetUp();
        scene = runScene();
    }
};

}  // namespace

TEST_F(DrawListTest, TransparentNodesAddNoQuadsWhileTheirChildrenDraw) {
    // A faded-out sprite stays in the scene but adds nothing once it reaches opacity 0.
    Sprite* fading = scene->addChild(Sprite::createFromFile("a.png"));
    fading->runAction(fadeOut(0.5f));
    tick(29);
    ASSERT_EQ(drawList().size(), 1u);
    EXPECT_GT(drawList()[0].v[0].a, 0);
    tick();
    EXPECT_EQ(fading->getOpacity(), 0);
    EXPECT_EQ(fading->getParent(), scene);
    EXPECT_TRUE(drawList().empty());

    // The children of a transparent node draw with their own opacity, moved by its transform.
    Sprite* parent = scene->addChild(Sprite::createFromFile("wide.png"));
    parent->setPosition(100, 50);
    parent->setRotation(90);
    parent->setOpacity(0);
    Sprite* below = parent->addChild(Sprite::createFromFile("a.png"), -1);
    Sprite* above = parent->addChild(Sprite::createFromFile("a.png"), 1);
    below->setColor({1, 0, 0});
    above->setColor({2, 0, 0});
    above->setPosition(10, 0);
    above->setOpacity(1);
    const DrawList list = drawList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].v[0].r, 1);
    EXPECT_EQ(list[1].v[0].r, 2);
    EXPECT_EQ(list[1].v[0].a, 1);
    const Vec2 corner = above->convertToWorldSpace({0, 0});
    EXPECT_NEAR(list[1].v[0].x, corner.x, 1e-4f);
    EXPECT_NEAR(list[1].v[0].y, corner.y, 1e-4f);
}
