// Scheduler: per-tick and periodic callbacks of nodes, and the actions they run.
//
// Game code uses Node::schedule / unschedule / runAction; the Director owns one Scheduler and
// one ActionManager and advances them once per tick. Rules:
// - A callback of period p fires on the first tick at which the time since it was scheduled (or
//   last fired) is >= p (1e-6 s tolerance), counted in whole ticks: 1.5 s is exactly 90 ticks,
//   "every 1.0 s" fires every 60 ticks. It receives that elapsed time. Period 0 fires every tick.
// - Per-tick callbacks (period 0) run before periodic ones; within each group, in the order they
//   were first scheduled. Re-scheduling an existing callback changes only its period (it keeps
//   its place and its elapsed time).
// - A callback may cancel itself or others, or schedule new ones, while the scheduler runs;
//   cancelled ones do not run again, new ones start counting with the next tick.
// - Only callbacks and actions of nodes in the running scene are advanced.
//
// Storage: both keep their entries by value in one contiguous array in the order they run, so a
// tick walks memory in order instead of chasing one heap block per entry. A node holds the index
// of its newest entry and every entry the index of its node's previous one, so scheduling,
// cancelling or looking up one callback, and stopping one action or all actions of a node, cost
// O(entries of that node), whatever the size of the scene, with no lookup table. Cancelled
// entries are marked and dropped in one sweep at the end of the next run (or earlier, once they
// outnumber the live ones). Every entry carries a copy of its node's running-scene flag, updated
// as the node joins or leaves, so a run reads its own array and touches only the nodes whose
// actions or callbacks it runs. While a run is under way the array only grows at its end (entries
// added then wait for the next tick), so every index stays valid until the sweep.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/node.h"

namespace engine {

class Action;

class Scheduler {
  public:
    void schedule(Node* target, const CallbackKey& key, std::function<void(float)> fn, float period);
    void unschedule(Node* target, const CallbackKey& key);
    bool isScheduled(const Node* target, const CallbackKey& key) const;
    void unscheduleAllFor(Node* target);
    // Called as `target` joins or leaves the running scene: its callbacks run only while it is in.
    void setRunning(const Node* target, bool running);
    // Marks the start of tick `tick`: callbacks scheduled from now on are first counted at the
    // next tick. The Director calls it before delivering input.
    void beginTick(std::uint64_t tick) { currentTick_ = tick; }
    // Runs the callbacks due at tick `tick` (ticks are `tickSeconds` long) of nodes in the running
    // scene.
    void run(std::uint64_t tick, double tickSeconds);
    void clear();
    // Number of live (not cancelled) callbacks.
    std::size_t size() const;

  private:
    // What a run reads for every callback, kept small; the rest is in `calls_`, at the same index.
    struct Timer {
        Node* target = nullptr;
        std::uint64_t addedTick = 0;  // counted from the tick after this one
        std::uint64_t ticks = 0;      // ticks counted since scheduled or last fired
        std::uint64_t lastRun = 0;    // tick at which it was last considered
        float period = 0.0f;
        std::uint32_t previousOfNode = kNoEntry;  // the node's entry scheduled before this one
        bool dead = false;
        bool running = false;  // the node is in the running scene (a copy of its flag)
    };
    struct Call {
        CallbackKey key;
        // Empty while the callback runs (it is called from a local copy), so that re-scheduling it
        // from inside stores the new function here without touching the running one.
        std::function<void(float)> fn;
    };
    std::uint32_t find(const Node* target, const CallbackKey& key) const;
    void unlink(std::uint32_t index);
    void markDead(std::uint32_t index);
    void compact();
    void compactIfSparse();
    bool runPass(std::uint64_t tick, double tickSeconds, bool perTick, std::size_t count);
    std::vector<Timer> timers_;         // order of first scheduling
    std::vector<Call> calls_;           // parallel to timers_
    std::vector<std::uint32_t> moved_;  // scratch of compact(): old index -> new index
    std::size_t dead_ = 0;              // cancelled, still in timers_
    std::uint64_t currentTick_ = 0;
    std::uint64_t generation_ = 0;  // counts clear(), so a run notices one made by a callback
    bool running_ = false;
};

class ActionManager {
  public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;
    Action* add(Node* target, std::unique_ptr<Action> action);
    // Stops `action` if it is one of `target`'s running actions (the pointer is only compared, so
    // an action that already ended may be passed).
    void remove(Node* target, const Action* action);
    void removeAllFor(Node* target);
    // Called as `target` joins or leaves the running scene: its actions step only while it is in.
    void setRunning(const Node* target, bool running);
    // Marks the start of tick `tick`: actions added from now on take their first step at the
    // next tick. The Director calls it before delivering input.
    void beginTick(std::uint64_t tick) { currentTick_ = tick; }
    int countFor(const Node* target) const;
    // Steps the actions of nodes in the running scene.
    void run(std::uint64_t tick, double tickSeconds);
    void clear();
    // Number of running (not stopped) actions.
    std::size_t size() const { return entries_.size() - dead_; }

  private:
    struct Entry {
        Node* target = nullptr;
        std::unique_ptr<Action> action;
        std::uint64_t addedTick = 0;
        std::uint32_t previousOfNode = kNoEntry;  // the node's action added before this one
        bool dead = false;
        bool running = false;  // the node is in the running scene (a copy of its flag)
    };
    static void prefetchFor(const Entry& e);
    void unlink(std::uint32_t index);
    void markDead(std::uint32_t index);
    void retire(std::uint32_t index);  // takes a live entry out of its node's list and marks it dead
    void compact();
    void compactIfSparse();
    std::vector<Entry> entries_;        // order of adding
    std::vector<std::uint32_t> moved_;  // scratch of compact(): old index -> new index
    // Entries cleared while a run steps one of them: destroyed once the run is over.
    std::vector<Entry> clearedWhileRunning_;
    std::size_t dead_ = 0;  // stopped, still in entries_
    std::uint64_t currentTick_ = 0;
    std::uint64_t generation_ = 0;  // counts clear(), so a run notices one made by an action
    bool running_ = false;
    std::uint32_t stepping_ = kNoEntry;
};

}  // namespace engine
