// Actions: timing in ticks, sequences, relative actions, stopping, and frame animation.
#include <cmath>
#include <vector>

#include "engine/core/action.h"
#include "engine/core/sprite.h"
#include "tests/engine/core_fixture.h"

using namespace engine;

namespace {

// Runs actions on one plain node in a running scene and steps time by whole ticks of 1/60 s.
// Callbacks note the tick they ran in, so tests can check exact end times.
class ActionTest : public coretest::CoreTest {
  protected:
    // Both pointers are borrowed: the Director owns the scene and the scene owns the node. A test
    // that removes the node must not use the pointer afterwards.
    Scene* scene = nullptr;
    Node* node = nullptr;
    std::vector<std::uint64_t> callbackTicks;

    void SetUp() override {
        CoreTest::SetUp();
        scene = runScene();
        node = scene->addChild(std::make_unique<Node>());
    }
    // Builds an action that takes no time and appends the Director's tick count when it is
    // reached. Each use needs a new one, since sequence and runAction take ownership. The count
    // runs on through a test and does not restart with an action.
    std::unique_ptr<Action> recordTick() {
        return callFunc([this](Node*) { callbackTicks.push_back(director().getTickCount()); });
    }
};

using Ticks = std::vector<std::uint64_t>;

}  // namespace

// The handler runs inside tick 4, and that tick moves nothing: after 30 more the node is exactly
// half way, and the end falls on 4+60 = 64. An action started between ticks does advance on the
// next one, so it would end a tick earlier.
TEST_F(ActionTest, OneSecondActionStartedDuringTickNEndsAtNPlus60) {
    node->setTouchHandlers({[this](Vec2) {
                                node->runAction(sequence(moveTo(1.0f, {300, 200}), recordTick()));
                                return true;
                            },
                            nullptr, nullptr});
    tick(3);
    director().touchBegan({1, 1});
    tick();  // tick 4 starts the action
    tick(30);
    EXPECT_NEAR(node->getPositionX(), 150, 1e-3f);
    tick(29);
    EXPECT_TRUE(callbackTicks.empty());
    tick();
    EXPECT_EQ(callbackTicks, Ticks({64}));
    EXPECT_EQ(node->getPosition(), Vec2(300, 200));
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

TEST_F(ActionTest, SequenceLengthIsTheSumOfItsSteps) {
    auto seq = sequence(delay(0.25f), moveBy(0.5f, {10, 0}), delay(0.1f), recordTick());
    // Must be read before the move below, which leaves seq empty. 0.25 + 0.5 + 0.1 = 0.85 s, or 51
    // ticks; the callback adds nothing.
    EXPECT_NEAR(seq->getDuration(), 0.85, 1e-6);
    node->runAction(std::move(seq));
    tick(60);
    EXPECT_EQ(callbackTicks, Ticks({51}));

    // Leftover time passes from step to step: ten steps of 0.01 s take 0.1 s (6 ticks), not ten ticks.
    callbackTicks.clear();
    std::vector<std::unique_ptr<Action>> steps;
    for (int i = 0; i < 10; ++i) steps.push_back(delay(0.01f));
    steps.push_back(recordTick());
    node->runAction(sequence(std::move(steps)));
    tick(20);
    // The count stood at 60 when this sequence started, so six ticks give 66. Rounding each 0.01 s
    // step up to a full tick would give 70.
    EXPECT_EQ(callbackTicks, Ticks({66}));
}

TEST_F(ActionTest, TwoRelativeActionsAtOnceAddUp) {
    node->setPosition(10, 10);
    node->runAction(moveBy(1.0f, {100, 0}));
    node->runAction(moveBy(0.5f, {0, 50}));
    node->runAction(rotateBy(1.0f, 90));
    node->runAction(rotateBy(0.5f, -30));
    node->setScale(2);
    node->runAction(scaleBy(1.0f, 3.0f));  // 2 -> 6
    // Both scalings take the starting scale 2 as their base and add their shares: 2 + 4 - 1 = 5.
    // Multiplying one after the other would give 3.
    node->runAction(scaleBy(1.0f, 0.5f));  // adds 2 * (0.5 - 1) = -1
    tick(30);
    EXPECT_NEAR(node->getPositionX(), 60, 1e-3f);
    EXPECT_NEAR(node->getPositionY(), 60, 1e-3f);
    // Half a second in, the first turn has added 45 degrees and the second all of its -30, leaving
    // 15.
    EXPECT_NEAR(node->getRotation(), 15, 1e-3f);
    tick(30);
    EXPECT_NEAR(node->getPositionX(), 110, 1e-3f);
    EXPECT_NEAR(node->getPositionY(), 60, 1e-3f);
    EXPECT_NEAR(node->getRotation(), 60, 1e-3f);
    EXPECT_NEAR(node->getScale(), 5, 1e-4f);
    // A moveTo overrides; a relative move on top still adds its own part.
    node->runAction(moveTo(1.0f, {0, 60}));
    node->runAction(moveBy(1.0f, {0, 20}));
    tick(60);
    EXPECT_NEAR(node->getPositionX(), 0, 1e-3f);
}

TEST_F(ActionTest, AbsoluteActionsInterpolateLinearly) {
    node->setOpacity(200);
    node->setScale(1, 2);
    node->runAction(fadeOut(1.0f));
    node->runAction(scaleTo(0.5f, 3.0f, 4.0f));
    tick(15);
    // The fade starts from the node's own opacity of 200, not from full: a quarter of the way down
    // is 150. The scaling is half done by now, so x is 2 and y is 3.
    EXPECT_NEAR(node->getOpacity(), 150, 1);
    EXPECT_NEAR(node->getScaleX(), 2, 1e-4f);
    EXPECT_NEAR(node->getScaleY(), 3, 1e-4f);
    tick(45);
    EXPECT_EQ(node->getOpacity(), 0);
    EXPECT_FLOAT_EQ(node->getScaleX(), 3);
    EXPECT_FLOAT_EQ(node->getScaleY(), 4);
}

TEST_F(ActionTest, StoppingOrRemovingEndsActionsWithoutEndCallbacks) {
    // The node owns the action; the returned pointer serves as a handle for stopping this one
    // while the other sequence runs on.
    Action* a = node->runAction(sequence(delay(1.0f), recordTick()));
    node->runAction(sequence(delay(0.5f), recordTick()));
    Node* other = scene->addChild(std::make_unique<Node>());
    other->runAction(sequence(delay(1.0f), recordTick()));
    EXPECT_EQ(node->getNumberOfRunningActions(), 2);
    tick(10);
    node->stopAction(a);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    node->stopAllActions();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
    scene->removeChild(other);
    // Well past 60 ticks, when the longest of the three sequences would have reached its callback.
    tick(120);
    EXPECT_TRUE(callbackTicks.empty());
}

TEST_F(ActionTest, CallbackThatRemovesItsNodeEndsTheRestOfTheSequence) {
    bool after = false;
    Node* child = node->addChild(std::make_unique<Node>());
    node->runAction(sequence(delay(0.1f), callFunc([](Node* n) { n->removeFromParent(); }),
                             callFunc([&](Node*) { after = true; }), moveBy(1.0f, {5, 5})));
    // Keeps an endless action running below the node, so the removal takes out a subtree that is
    // itself busy.
    child->runAction(repeatForever(moveBy(0.1f, {1, 0})));
    tick(30);
    EXPECT_FALSE(after);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // The callback may also stop its node's actions, ending the sequence at that step.
    Node* n2 = scene->addChild(std::make_unique<Node>());
    // Here the sequence is stopped from within its own first step, while it is still being run.
    // The remaining steps must not follow, even though they take no time and could run in the same
    // tick.
    n2->runAction(
        sequence(callFunc([](Node* n) { n->stopAllActions(); }), callFunc([&](Node*) { after = true; })));
    tick(2);
    EXPECT_FALSE(after);
    EXPECT_EQ(n2->getNumberOfRunningActions(), 0);
}

TEST_F(ActionTest, RepeatForeverLoopsWithoutDrift) {
    int loops = 0;
    node->runAction(repeatForever(sequence(moveBy(0.5f, {10, 0}), callFunc([&](Node*) { ++loops; }))));
    tick(180);
    // 180 ticks are 3 s, which holds six rounds of 0.5 s at 10 units each. Losing the time left
    // over at the end of a round would show up as fewer rounds or a shorter distance.
    EXPECT_EQ(loops, 6);
    EXPECT_NEAR(node->getPositionX(), 60, 1e-3f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    // An instant inner action runs once per tick rather than hanging the tick.
    int calls = 0;
    // The inner action uses up no time, so looping until the tick's time is spent would never end.
    node->runAction(repeatForever(callFunc([&](Node*) { ++calls; })));
    tick(3);
    EXPECT_EQ(calls, 3);
}

TEST_F(ActionTest, FrameAnimationShowsEachFrameForItsDelay) {
    // The sheet has to be loaded before animate is called, because frame names are looked up when
    // the action is built.
    director().assets().addSpriteFrames("sheet.plist");
    Sprite* s = scene->addChild(Sprite::createFromFile("a.png"));
    s->runAction(animate(Animation{{"f1.png", "f2.png"}, 0.1f}));
    // No tick has passed yet: starting the action already shows the first frame. At 0.1 s a frame,
    // the change comes on the sixth tick, and the last frame stays once the action has ended.
    EXPECT_EQ(s->getImageName(), "f1.png");
    EXPECT_EQ(s->getContentSize(), Size(4, 4));
    tick(5);
    EXPECT_EQ(s->getImageName(), "f1.png");
    tick();
    EXPECT_EQ(s->getImageName(), "f2.png");
    EXPECT_EQ(s->getTextureRect(), Rect(4, 0, 4, 4));
    tick(10);
    EXPECT_EQ(s->getImageName(), "f2.png");
    EXPECT_EQ(s->getNumberOfRunningActions(), 0);

    s->runAction(repeatForever(animate(Animation{{"f1.png", "f2.png"}, 0.1f})));
    std::vector<std::string> shown;
    for (int i = 0; i < 4; ++i) {
        // Samples fall on ticks 6, 12, 18 and 24. A round lasts 12, and at tick 12 the first frame
        // is back at once, with no tick lost between rounds.
        tick(6);
        shown.push_back(s->getImageName());
    }
    EXPECT_EQ(shown, std::vector<std::string>({"f2.png", "f1.png", "f2.png", "f1.png"}));

    try {
        animate(Animation{{"f1.png", "missing.png"}, 0.1f});
        FAIL() << "an unknown frame must throw";
    } catch (const AssetError& e) {
        EXPECT_EQ(e.file(), "missing.png");
    }
}
