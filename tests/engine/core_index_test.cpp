// Actions and timers kept per node: many removals between two ticks keep the run order of the
// rest, counts stay right, and a stale or foreign action pointer passed to stopAction is harmless.
#include <string>
#include <vector>

#include "engine/core/action.h"
#include "tests/engine/core_fixture.h"

using namespace engine;

namespace {

class IndexTest : public coretest::CoreTest {
  protected:
    Scene* scene = nullptr;
    void SetUp() override {
        CoreTest::SetUp();
        scene = runScene();
    }
};

class Recorder : public Node {
  public:
    explicit Recorder(int id, std::vector<int>& log) : id_(id), log_(log) {}
    void Step(float) { log_.push_back(id_); }

  private:
    int id_;
    std::vector<int>& log_;
};

}  // namespace

TEST_F(IndexTest, ManyRemovalsBetweenTicksKeepTheOrderOfTheRest) {
    constexpr int kNodes = 300;
    std::vector<int> timerLog, actionLog;
    std::vector<Recorder*> nodes;
    for (int id = 0; id < kNodes; ++id) {
        Recorder* n = scene->addChild(std::make_unique<Recorder>(id, timerLog));
        n->schedule(&Recorder::Step);
        n->runAction(repeatForever(callFunc([&actionLog, id](Node*) { actionLog.push_back(id); })));
        nodes.push_back(n);
    }
    tick();
    ASSERT_EQ(timerLog.size(), static_cast<std::size_t>(kNodes));

    // Three in four go; of those left, every other one loses its actions only.
    std::vector<int> timersLeft, actionsLeft;
    for (int id = 0; id < kNodes; ++id) {
        Recorder* n = nodes[static_cast<std::size_t>(id)];
        if (id % 4 != 0) {
            n->removeFromParent();
            continue;
        }
        timersLeft.push_back(id);
        if (id % 8 == 4)
            n->stopAllActions();
        else
            actionsLeft.push_back(id);
    }
    EXPECT_EQ(director().scheduler().size(), timersLeft.size());
    EXPECT_EQ(nodes[4]->getNumberOfRunningActions(), 0);
    EXPECT_EQ(nodes[8]->getNumberOfRunningActions(), 1);

    // A timer scheduled now comes after every earlier one, an action added now after every action.
    nodes[0]->scheduleCallback(
        CallbackKey{}, [&timerLog](float) { timerLog.push_back(-1); }, 0.0f);
    nodes[4]->runAction(repeatForever(callFunc([&actionLog](Node*) { actionLog.push_back(-1); })));
    timersLeft.push_back(-1);
    actionsLeft.push_back(-1);

    for (int t = 0; t < 2; ++t) {
        timerLog.clear();
        actionLog.clear();
        tick();
        EXPECT_EQ(timerLog, timersLeft);
        EXPECT_EQ(actionLog, actionsLeft);
    }
}

TEST_F(IndexTest, StoppingAnEndedOrForeignActionChangesNothing) {
    Node* node = scene->addChild(std::make_unique<Node>());
    Node* other = scene->addChild(std::make_unique<Node>());
    Action* ended = node->runAction(delay(0.1f));
    Action* running = node->runAction(delay(10.0f));
    tick(10);  // the short one has ended and is gone
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    node->stopAction(ended);
    other->stopAction(running);  // not its action
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    node->stopAction(running);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}
