// Actions and timers kept per node: many removals between two ticks keep the run order of the
// rest, counts stay right, and a stale or foreign action pointer passed to stopAction is harmless.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/action.h"
#include "tests/engine/core_fixture.h"

using namespace engine;

namespace {

// Checks the order in which actions and timers run while entries are added, replaced and removed,
// both between ticks and from inside a running callback. Nodes are owned by the scene and held
// here as raw pointers, and their callbacks append to logs that are compared after each tick. The
// expected results rest on a few rules: entries run in the order they were added, actions run
// before timers within a tick, and an entry added to a list while that list is running waits for
// the next tick. The last test puts these rules into a table of scenarios, each run on a freshly
// reset Director.
class IndexTest : public coretest::CoreTest {
  protected:
    Scene* scene = nullptr;
    void SetUp() override {
        CoreTest::SetUp();
        scene = runScene();
    }
};

// Keeps the log by reference and touches it only in Step, so the scene must not tick once the
// test's vectors are gone.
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
        // Each callback captures `id` by value because it outlives the loop iteration, and
        // `actionLog` by reference because all nodes share it.
        n->runAction(repeatForever(callFunc([&actionLog, id](Node*) { actionLog.push_back(id); })));
        nodes.push_back(n);
    }
    tick();
    ASSERT_EQ(timerLog.size(), static_cast<std::size_t>(kNodes));

    // Three in four go; of those left, every other one loses its actions only.
    std::vector<int> timersLeft, actionsLeft;
    // Of 300 nodes, the 75 whose id is a multiple of 4 stay and keep their timers. Of those, 37
    // (4, 12, ... 292) lose their action and 38 (0, 8, ... 296) keep it. The two lists are filled
    // in id order, which is also the order of adding.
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
    // No tick has run since the removals, so the counts must already leave out the removed
    // entries.
    EXPECT_EQ(director().scheduler().size(), timersLeft.size());
    EXPECT_EQ(nodes[4]->getNumberOfRunningActions(), 0);
    EXPECT_EQ(nodes[8]->getNumberOfRunningActions(), 1);

    // A timer scheduled now comes after every earlier one, an action added now after every action.
    nodes[0]->scheduleCallback(
        CallbackKey{}, [&timerLog](float) { timerLog.push_back(-1); }, 0.0f);
    // Node 4 had an action before, yet its new one goes to the end: the place follows the time of
    // adding, not the node.
    nodes[4]->runAction(repeatForever(callFunc([&actionLog](Node*) { actionLog.push_back(-1); })));
    timersLeft.push_back(-1);
    actionsLeft.push_back(-1);

    // The second tick shows that the order also holds after a full pass over the lists with their
    // removed entries.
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
    // The fade in the draw list test takes 30 ticks for 0.5 s, so the 10 ticks below last about
    // 0.17 s: past the end of this delay and far from the end of the 10 s one.
    Action* ended = node->runAction(delay(0.1f));
    Action* running = node->runAction(delay(10.0f));
    tick(10);  // the short one has ended and is gone
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    // `ended` is passed only as an address to look for; the test never reads through it, and
    // stopAction must find no match.
    node->stopAction(ended);
    other->stopAction(running);  // not its action
    EXPECT_EQ(node->getNumberOfRunningActions(), 1);
    node->stopAction(running);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

namespace {

// What each entry ran, tick by tick, in the order it ran.
struct Reentry {
    Scene* scene = nullptr;
    std::vector<std::string> log;
    Node* add() { return scene->addChild(std::make_unique<Node>()); }
    // The callback captures `this`, so the Reentry must stay in place for as long as ticks can run
    // it. `what` is copied because the callback outlives this call.
    std::unique_ptr<Action> say(std::string what) {
        return callFunc([this, what](Node*) { log.push_back(what); });
    }
    std::function<void(float)> sayEvery(std::string what) {
        return [this, what](float) { log.push_back(what); };
    }
};

// Spreads `n` over two bytes, low byte first, so values from 0 to 65535 give different keys: 300
// becomes 44 and 1.
CallbackKey keyOf(int n) {
    CallbackKey key;
    key.bytes[0] = static_cast<unsigned char>(n);
    key.bytes[1] = static_cast<unsigned char>(n >> 8);
    return key;
}

struct ReentryCase {
    const char* name;
    std::function<void(Reentry&)> setUp;
    // Each string is one tick's log joined with spaces; an empty string means that nothing was
    // logged in that tick.
    std::vector<std::string> ticks;  // what ran at ticks 1, 2, ...
};

}  // namespace

// Entries added, removed, re-scheduled or cleared while the action manager or the scheduler runs:
// enough new entries to move the arrays, the running one's own entry, a node leaving or joining
// the running scene in mid-tick, and a sweep that renumbers the entries between ticks.
TEST_F(IndexTest, EntriesChangedWhileRunningKeepTheTickOrder) {
    const std::vector<ReentryCase> cases = {
        {"an action starts a hundred actions while it steps",
         [](Reentry& r) {
             // `later` is the first node but gets its actions last, so they run in tick 2. Only
             // the first and last of the hundred log, which shows that both ends of the batch
             // arrived in order.
             Node* later = r.add();
             r.add()->runAction(sequence(
                 r.say("a1"), callFunc([&r, later](Node*) {
                     for (int i = 0; i < 100; ++i)
                         later->runAction(i == 0 || i == 99 ? r.say("b" + std::to_string(i)) : delay(1.0f));
                 }),
                 r.say("a2")));
             r.add()->runAction(r.say("c"));
         },
         {"a1 a2 c", "b0 b99", ""}},
        {"a timer schedules a hundred timers and re-schedules itself",
         [](Reentry& r) {
             Node* t = r.add();
             Node* u = r.add();
             t->scheduleCallback(
                 keyOf(0),
                 [&r, t, u](float) {
                     r.log.push_back("t");
                     for (int i = 1; i <= 100; ++i)
                         u->scheduleCallback(
                             keyOf(i),
                             i == 1 || i == 100 ? r.sayEvery("u" + std::to_string(i)) : [](float) {}, 0.0f);
                     // Scheduling under a key that is still in use replaces the callback in place,
                     // so "t'" keeps its turn before "v".
                     t->scheduleCallback(keyOf(0), r.sayEvery("t'"), 0.0f);
                 },
                 0.0f);
             r.add()->scheduleCallback(keyOf(0), r.sayEvery("v"), 0.0f);
         },
         {"t v", "t' v u1 u100", "t' v u1 u100"}},
        {"a timer cancels itself and schedules itself again",
         [](Reentry& r) {
             Node* t = r.add();
             t->scheduleCallback(
                 keyOf(0),
                 [&r, t](float) {
                     r.log.push_back("t");
                     // Cancelling first gives up the entry's place, so "t2" runs after "v", unlike
                     // the plain re-schedule in the case above.
                     t->unscheduleCallback(keyOf(0));
                     t->scheduleCallback(keyOf(0), r.sayEvery("t2"), 0.0f);
                 },
                 0.0f);
             r.add()->scheduleCallback(keyOf(0), r.sayEvery("v"), 0.0f);
         },
         {"t v", "v t2", "v t2"}},
        {"an action removes a later node, its actions and its timer",
         [](Reentry& r) {
             Node* a = r.add();
             Node* b = r.add();
             a->runAction(callFunc([&r, b](Node*) {
                 r.log.push_back("a");
                 b->removeFromParent();
             }));
             // Both entries of `b` would come later in tick 1, the action after that of `a` and
             // the timer after all actions, so neither may log even once.
             b->runAction(repeatForever(r.say("b")));
             b->scheduleCallback(keyOf(0), r.sayEvery("bt"), 0.0f);
             r.add()->runAction(repeatForever(r.say("c")));
         },
         {"a c", "c", "c"}},
        {"an action clears the action manager while it steps",
         [](Reentry& r) {
             Node* c = r.add();
             r.add()->runAction(sequence(callFunc([&r, c](Node*) {
                                             r.log.push_back("a1");
                                             // Clearing drops the rest of the running sequence
                                             // ("a2") and the waiting "b". The action added after
                                             // it belongs to the emptied manager and runs in tick
                                             // 2.
                                             Director::get().actionManager().clear();
                                             c->runAction(r.say("c"));
                                         }),
                                         r.say("a2")));
             r.add()->runAction(r.say("b"));
         },
         {"a1", "c", ""}},
        {"a node with actions and a timer in its subtree joins the scene in mid-tick",
         [](Reentry& r) {
             auto outside = std::make_unique<Node>();
             Node* child = outside->addChild(std::make_unique<Node>());
             outside->runAction(repeatForever(r.say("d")));
             child->runAction(repeatForever(r.say("g")));
             child->scheduleCallback(keyOf(0), r.sayEvery("gt"), 0.0f);
             // Ownership is released into a raw pointer that the callback hands to the scene. The
             // callback must therefore run exactly once, or two owners would hold the same node.
             Node* joining = outside.release();
             // The subtree joins during the action pass, so "d" and "g" wait for tick 2, while the
             // timer "gt" still runs in tick 1 because timers come after actions.
             r.add()->runAction(callFunc([&r, joining](Node*) {
                 r.log.push_back("a");
                 r.scene->addChild(std::unique_ptr<Node>(joining));
             }));
         },
         {"a gt", "d g gt", "d g gt"}},
        {"one action stopped after a sweep renumbered the entries",
         [](Reentry& r) {
             std::vector<Node*> nodes;
             std::vector<Action*> actions;
             for (int i = 0; i < 100; ++i) {
                 nodes.push_back(r.add());
                 actions.push_back(
                     nodes.back()->runAction(repeatForever(i < 96 ? delay(1.0f) : r.say(std::to_string(i)))));
             }
             r.add()->scheduleCallback(
                 keyOf(0),
                 [&r, nodes, actions](float) {
                     // As timers run after actions, 97 still logs in tick 2 and is missing from
                     // tick 3. Tick 1 removes nodes 0 to 89, so later ticks may use only pointers
                     // from 90 up; 98 is checked to show that its neighbour was not stopped
                     // instead.
                     const std::uint64_t tick = Director::get().getTickCount();
                     if (tick == 1)
                         for (int i = 0; i < 90; ++i) nodes[static_cast<std::size_t>(i)]->removeFromParent();
                     if (tick == 2) {
                         nodes[97]->stopAction(actions[97]);
                         r.log.push_back("stopped " + std::to_string(nodes[97]->getNumberOfRunningActions()) +
                                         " " + std::to_string(nodes[98]->getNumberOfRunningActions()));
                     }
                 },
                 0.0f);
         },
         {"96 97 98 99", "96 97 98 99 stopped 0 1", "96 98 99"}},
    };
    for (const ReentryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset also ends the scene started in SetUp, so from here on only `r.scene` may be
        // used. It restarts the tick count too, which the last case relies on.
        director().reset();
        Reentry r;
        r.scene = runScene();
        c.setUp(r);
        for (const std::string& expected : c.ticks) {
            r.log.clear();
            tick();
            std::string ran;
            for (const std::string& s : r.log) ran += (ran.empty() ? "" : " ") + s;
            EXPECT_EQ(ran, expected);
        }
    }
}
