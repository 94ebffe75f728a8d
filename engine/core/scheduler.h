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
// Cost: both keep their entries in one list in the order they run and an index by node, so
// scheduling, cancelling or looking up one callback, and stopping one action or all actions of a
// node, cost O(entries of that node), whatever the size of the scene. Cancelled entries are dropped
// from the list at the end of the next run (or earlier, once they outnumber the live ones).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/node.h"

namespace engine {

class Action;

class Scheduler {
  public:
    void schedule(Node* target, const CallbackKey& key, std::function<void(float)> fn, float period);
    void unschedule(Node* target, const CallbackKey& key);
    bool isScheduled(const Node* target, const CallbackKey& key) const;
    void unscheduleAllFor(const Node* target);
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
    struct Entry;
    Entry* find(const Node* target, const CallbackKey& key) const;
    void compact();
    void compactIfSparse();
    std::vector<std::shared_ptr<Entry>> entries_;                    // order of first scheduling
    std::unordered_map<const Node*, std::vector<Entry*>> byTarget_;  // live entries of each node
    std::size_t dead_ = 0;                                           // cancelled, still in entries_
    std::uint64_t currentTick_ = 0;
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
    void remove(const Node* target, const Action* action);
    void removeAllFor(const Node* target);
    // Marks the start of tick `tick`: actions added from now on take their first step at the
    // next tick. The Director calls it before delivering input.
    void beginTick(std::uint64_t tick) { currentTick_ = tick; }
    int countFor(const Node* target) const;
    // Steps the actions of nodes in the running scene.
    void run(std::uint64_t tick, double tickSeconds);
    void clear();

  private:
    struct Entry;
    void markDead(Entry& e);
    void retire(Entry& e);  // takes a live entry out of the index and marks it dead
    void compact();
    void compactIfSparse();
    std::vector<std::unique_ptr<Entry>> entries_;                    // order of adding
    std::unordered_map<const Node*, std::vector<Entry*>> byTarget_;  // live entries of each node
    std::size_t dead_ = 0;                                           // stopped, still in entries_
    std::uint64_t currentTick_ = 0;
    bool running_ = false;
    Entry* stepping_ = nullptr;
};

}  // namespace engine
