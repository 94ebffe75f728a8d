#include "engine/core/scheduler.h"

#include <algorithm>
#include <optional>

namespace engine {

namespace {
// Periods are compared against whole ticks with this tolerance, so 90 ticks of 1/60 s make 1.5 s.
constexpr double kPeriodEpsilon = 1e-6;
}  // namespace

struct Scheduler::Entry {
    Node* target = nullptr;
    CallbackKey key;
    std::function<void(float)> fn;
    std::optional<std::function<void(float)>> replacement;  // set when re-scheduled while running
    float period = 0.0f;
    std::uint64_t sequence = 0;   // order of first scheduling
    std::uint64_t addedTick = 0;  // counted from the tick after this one
    std::uint64_t ticks = 0;      // ticks counted since scheduled or last fired
    std::uint64_t lastRun = 0;    // tick at which it was last considered
    bool dead = false;
    bool calling = false;
};

void Scheduler::schedule(Node* target, const CallbackKey& key, std::function<void(float)> fn, float period) {
    if (!target || !fn) return;
    if (!(period >= 0.0f)) period = 0.0f;  // negative or NaN: every tick
    for (auto& e : entries_) {
        if (!e->dead && e->target == target && e->key == key) {
            // Re-scheduling keeps the place and the count; only the period (and the function) change.
            e->period = period;
            if (e->calling)
                e->replacement = std::move(fn);
            else
                e->fn = std::move(fn);
            return;
        }
    }
    auto e = std::make_shared<Entry>();
    e->target = target;
    e->key = key;
    e->fn = std::move(fn);
    e->period = period;
    e->sequence = sequence_++;
    e->addedTick = currentTick_;
    entries_.push_back(std::move(e));
}

void Scheduler::unschedule(Node* target, const CallbackKey& key) {
    for (auto& e : entries_) {
        if (!e->dead && e->target == target && e->key == key) {
            e->dead = true;
            hasDead_ = true;
            break;
        }
    }
    compact();
}

bool Scheduler::isScheduled(const Node* target, const CallbackKey& key) const {
    for (const auto& e : entries_)
        if (!e->dead && e->target == target && e->key == key) return true;
    return false;
}

void Scheduler::unscheduleAllFor(const Node* target) {
    for (auto& e : entries_) {
        if (!e->dead && e->target == target) {
            e->dead = true;
            hasDead_ = true;
        }
    }
    compact();
}

void Scheduler::unscheduleAllFor(const std::vector<const Node*>& sortedTargets) {
    if (sortedTargets.empty()) return;
    for (auto& e : entries_) {
        if (!e->dead && std::binary_search(sortedTargets.begin(), sortedTargets.end(),
                                           static_cast<const Node*>(e->target))) {
            e->dead = true;
            hasDead_ = true;
        }
    }
    compact();
}

void Scheduler::compact() {
    if (!hasDead_ || running_) return;
    std::vector<std::shared_ptr<Entry>> dead;
    auto keep =
        std::stable_partition(entries_.begin(), entries_.end(), [](const auto& e) { return !e->dead; });
    for (auto it = keep; it != entries_.end(); ++it) dead.push_back(std::move(*it));
    entries_.erase(keep, entries_.end());
    hasDead_ = false;
}

void Scheduler::run(std::uint64_t tick, double tickSeconds,
                    const std::function<bool(const Node*)>& isActive) {
    if (running_) return;
    currentTick_ = tick;
    running_ = true;
    // Entries added while this runs are appended beyond `count` and wait for the next tick.
    const std::size_t count = entries_.size();
    auto pass = [&](bool perTick) {
        for (std::size_t i = 0; i < count && i < entries_.size(); ++i) {
            std::shared_ptr<Entry> e = entries_[i];  // stays alive even if cleared meanwhile
            if (e->dead || e->addedTick >= tick || e->lastRun == tick) continue;
            if ((e->period <= 0.0f) != perTick) continue;
            if (isActive && !isActive(e->target)) continue;
            e->lastRun = tick;
            ++e->ticks;
            const double elapsed = static_cast<double>(e->ticks) * tickSeconds;
            if (!perTick && elapsed < static_cast<double>(e->period) - kPeriodEpsilon) continue;
            e->ticks = 0;
            e->calling = true;
            try {
                e->fn(static_cast<float>(elapsed));
            } catch (...) {
                // A callback threw (say, a missing asset): leave the scheduler usable.
                e->calling = false;
                e->replacement.reset();
                running_ = false;
                throw;
            }
            e->calling = false;
            if (e->replacement) {
                e->fn = std::move(*e->replacement);
                e->replacement.reset();
            }
        }
    };
    // Per-tick callbacks first, then periodic ones, each group in the order first scheduled.
    // entries_ is kept in that order (new entries are appended, re-scheduling keeps the place).
    pass(true);
    pass(false);
    running_ = false;
    compact();
}

void Scheduler::clear() {
    std::vector<std::shared_ptr<Entry>> old;
    old.swap(entries_);
    hasDead_ = false;
    running_ = false;
}

std::size_t Scheduler::size() const {
    std::size_t n = 0;
    for (const auto& e : entries_)
        if (!e->dead) ++n;
    return n;
}

}  // namespace engine
