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
    void unscheduleAllFor(const Node* target);
    // Runs the callbacks due at tick `tick` (ticks are `tickSeconds` long) for targets accepted by
    // `isActive`.
    void run(std::uint64_t tick, double tickSeconds, const std::function<bool(const Node*)>& isActive);
    void clear();
    std::size_t size() const;

private:
    struct Entry;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::uint64_t currentTick_ = 0;
    std::uint64_t sequence_ = 0;
};

class ActionManager {
public:
    Action* add(Node* target, std::unique_ptr<Action> action);
    void remove(Action* action);
    void removeAllFor(const Node* target);
    int countFor(const Node* target) const;
    void run(std::uint64_t tick, double tickSeconds, const std::function<bool(const Node*)>& isActive);
    void clear();

private:
    struct Entry;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::uint64_t currentTick_ = 0;
};

}  // namespace engine
