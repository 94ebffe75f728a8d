// Timers: cadence counted in whole ticks, re-scheduling, cancelling while the scheduler runs,
// ordering, and which nodes get advanced.
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/core_fixture.h"

using namespace engine;

namespace {

// Drives a layer's timers through the Director and checks on which tick each callback ran and what
// elapsed time it was given. A Timers node logs its callbacks with the Director's tick count, and
// the tests advance time with tick() and read the log back by name or by tick. The expected
// numbers rest on 60 ticks a second and on a count of 0 when a test starts, so an added tick()
// shifts later expectations.
struct Call {
    std::string name;
    std::uint64_t tick;
    float elapsed;
};

class Timers : public Layer {
  public:
    std::vector<Call> calls;
    Timers* other = nullptr;

    void record(const char* name, float dt) {
        (other ? other : this)->calls.push_back({name, Director::get().getTickCount(), dt});
    }
    void OneShot(float dt) {
        // Cancels from inside its own callback, so the scheduler has to cope with an entry that
        // goes away while it is being run.
        unschedule(&Timers::OneShot);
        record("oneShot", dt);
    }
    void Every(float dt) { record("every", dt); }
    void A(float dt) { record("a", dt); }
    void B(float dt) { record("b", dt); }
    void C(float dt) { record("c", dt); }
    // Acts on absolute tick 3 and has to be scheduled ahead of B: B has then run on ticks 1 and 2,
    // and is cancelled before its turn on tick 3.
    void CancelB(float dt) {
        record("cancelB", dt);
        if (Director::get().getTickCount() == 3) {
            unschedule(&Timers::B);
            schedule(&Timers::C);
        }
    }
    void update(float dt) override { record("update", dt); }

    std::vector<std::uint64_t> ticksOf(const std::string& name) const {
        std::vector<std::uint64_t> out;
        for (const Call& c : calls)
            if (c.name == name) out.push_back(c.tick);
        return out;
    }
    std::vector<std::string> namesAt(std::uint64_t tick) const {
        std::vector<std::string> out;
        for (const Call& c : calls)
            if (c.tick == tick) out.push_back(c.name);
        return out;
    }
};

class SchedulerTest : public coretest::CoreTest {
  protected:
    Timers* layer = nullptr;
    void SetUp() override {
        CoreTest::SetUp();
        layer = runScene()->addChild(std::make_unique<Timers>());
    }
};

using Ticks = std::vector<std::uint64_t>;

}  // namespace

TEST_F(SchedulerTest, OneShotOf1point5SecondsFires90TicksLaterAndCancelsItself) {
    tick(5);
    // 1.5 s is 90 ticks, and tick 6 is the first one counted, so it fires on 5 + 90 = 95.
    layer->schedule(&Timers::OneShot, 1.5f);  // between ticks 5 and 6
    tick(300);
    EXPECT_EQ(layer->ticksOf("oneShot"), Ticks({95}));
    EXPECT_NEAR(layer->calls[0].elapsed, 1.5f, 1e-4f);
    EXPECT_FALSE(layer->isScheduled(&Timers::OneShot));

    // Scheduled from a touch handler during tick N: fires at N + 90.
    layer->calls.clear();
    layer->setTouchHandlers({[this](Vec2) {
                                 layer->schedule(&Timers::OneShot, 1.5f);
                                 return true;
                             },
                             nullptr, nullptr});
    director().touchBegan({10, 10});
    tick();
    // n is 306. If the tick that delivered the touch were counted too, the timer would fire at n +
    // 89.
    const std::uint64_t n = director().getTickCount();
    tick(200);
    EXPECT_EQ(layer->ticksOf("oneShot"), Ticks({n + 90}));
}

TEST_F(SchedulerTest, EveryOneSecondFiresEverySixtyTicks) {
    layer->schedule(&Timers::Every, 1.0f);
    tick(250);
    EXPECT_EQ(layer->ticksOf("every"), Ticks({60, 120, 180, 240}));
    for (const Call& c : layer->calls) EXPECT_NEAR(c.elapsed, 1.0f, 1e-4f);
    // Periods that are not a whole number of ticks fire on the first tick past them.
    layer->calls.clear();
    // Cancelling first drops the 10 ticks counted since the firing at 240, which scheduling alone
    // would keep. The new count starts at 250. The fraction is not carried over: exact multiples
    // of 6.6 would put the third firing at 270, not 271.
    layer->unschedule(&Timers::Every);
    layer->schedule(&Timers::Every, 0.11f);  // 6.6 ticks -> every 7
    tick(21);
    EXPECT_EQ(layer->ticksOf("every"), Ticks({257, 264, 271}));
}

TEST_F(SchedulerTest, ReschedulingKeepsPlaceAndCountAndChangesPeriod) {
    layer->schedule(&Timers::A, 1.0f);
    layer->schedule(&Timers::B, 1.0f);
    tick(30);
    layer->schedule(&Timers::A, 1.0f);  // same period: nothing changes
    tick(30);
    EXPECT_EQ(layer->namesAt(60), std::vector<std::string>({"a", "b"}));
    layer->schedule(&Timers::A, 2.0f);  // counted from its last firing at tick 60
    tick(30);
    // The 2 s period would have fired at 60 + 120 = 180. With 0.75 s, or 45 ticks, the firings are
    // 105 and 150, and the next one, 195, lies past the end of the run.
    layer->schedule(&Timers::A, 0.75f);  // 30 ticks already counted: fires 15 ticks later
    tick(90);
    EXPECT_EQ(layer->ticksOf("a"), Ticks({60, 105, 150}));
    EXPECT_EQ(layer->ticksOf("b"), Ticks({60, 120, 180}));
}

TEST_F(SchedulerTest, CancellingAnotherAndSchedulingNewWhileIterating) {
    layer->schedule(&Timers::CancelB);
    layer->schedule(&Timers::B);
    tick(5);
    EXPECT_EQ(layer->ticksOf("b"), Ticks({1, 2}));  // cancelled by CancelB at tick 3
    EXPECT_EQ(layer->ticksOf("c"), Ticks({4, 5}));  // scheduled during tick 3, runs from 4
    EXPECT_EQ(layer->ticksOf("cancelB"), Ticks({1, 2, 3, 4, 5}));
}

TEST_F(SchedulerTest, PerTickCallbacksRunBeforePeriodicOnesInSchedulingOrder) {
    layer->schedule(&Timers::A, 0.5f);
    layer->schedule(&Timers::B);
    layer->scheduleUpdate();
    tick(30);
    EXPECT_EQ(layer->namesAt(30), std::vector<std::string>({"b", "update", "a"}));
    EXPECT_NEAR(layer->calls[0].elapsed, 1.0f / 60, 1e-6f);
    layer->unscheduleUpdate();
    tick();
    EXPECT_EQ(layer->namesAt(31), std::vector<std::string>({"b"}));
}

TEST_F(SchedulerTest, OnlyNodesInTheRunningSceneAdvanceAndPauseStopsTime) {
    auto detached = std::make_unique<Timers>();
    detached->schedule(&Timers::Every, 1.0f);
    tick(100);
    EXPECT_TRUE(detached->calls.empty());
    Timers* attached = layer->addChild(std::move(detached));
    // The 100 ticks before attaching do not count, so the full 60 start at tick 100 and tick 159
    // is still silent.
    tick(59);
    EXPECT_TRUE(attached->calls.empty());
    tick();
    EXPECT_EQ(attached->ticksOf("every"), Ticks({160}));

    // Paused ticks do nothing; the timer goes on where it stood.
    tick(30);
    director().pause();
    tick(100);
    EXPECT_EQ(director().getTickCount(), 190u);
    director().resume();
    tick(30);
    EXPECT_EQ(attached->ticksOf("every"), Ticks({160, 220}));
}

TEST_F(SchedulerTest, RemovedNodeStopsItsTimersWithoutFiring) {
    Timers* child = layer->addChild(std::make_unique<Timers>());
    child->other = layer;  // the child's calls are recorded in the layer, which outlives it
    child->schedule(&Timers::Every, 1.0f);
    child->scheduleUpdate();
    tick(10);
    // Shows that the child's calls do reach the layer; otherwise the empty log at the end would
    // prove nothing.
    ASSERT_EQ(layer->ticksOf("update").size(), 10u);
    layer->calls.clear();
    const std::size_t before = director().scheduler().size();
    layer->removeChild(child);  // child is destroyed at the end of the next tick
    // Both entries, Every and update, leave the scheduler at removal, before the tick that
    // destroys the child.
    EXPECT_EQ(director().scheduler().size(), before - 2);
    tick(100);
    EXPECT_TRUE(layer->calls.empty());
}

TEST_F(SchedulerTest, CallbackThatThrowsLeavesLaterTicksWorking) {
    layer->schedule(&Timers::Every, 1.0f);
    layer->scheduleCallback(
        CallbackKey{}, [](float) { throw AssetError("gone.png", "file not found"); }, 0.5f);
    tick(29);
    EXPECT_THROW(tick(), AssetError);
    layer->unscheduleCallback(CallbackKey{});
    // Runs ticks 31 to 60. Every fires on 60, so the tick that threw still counted towards its
    // period.
    tick(30);
    EXPECT_EQ(layer->ticksOf("every"), Ticks({60}));
}
