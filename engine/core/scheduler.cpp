#include "engine/core/scheduler.h"

#include <algorithm>
#include <optional>

#include "engine/core/dead_entries.h"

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
    std::uint64_t addedTick = 0;  // counted from the tick after this one
    std::uint64_t ticks = 0;      // ticks counted since scheduled or last fired
    std::uint64_t lastRun = 0;    // tick at which it was last considered
    bool dead = false;
    bool calling = false;
};

Scheduler::Entry* Scheduler::find(const Node* target, const CallbackKey& key) const {
    auto it = byTarget_.find(target);
    if (it == byTarget_.end()) return nullptr;
    for (Entry* e : it->second)
        if (e->key == key) return e;
    return nullptr;
}

void Scheduler::schedule(Node* target, const CallbackKey& key, std::function<void(float)> fn, float period) {
    if (!target || !fn) return;
    if (!(period >= 0.0f)) period = 0.0f;  // negative or NaN: every tick
    if (Entry* e = find(target, key)) {
        // Re-scheduling keeps the place and the count; only the period (and the function) change.
        e->period = period;
        if (e->calling)
            e->replacement = std::move(fn);
        else
            e->fn = std::move(fn);
        return;
    }
    auto e = std::make_shared<Entry>();
    e->target = target;
    e->key = key;
    e->fn = std::move(fn);
    e->period = period;
    e->addedTick = currentTick_;
    byTarget_[target].push_back(e.get());
    entries_.push_back(std::move(e));
}

void Scheduler::unschedule(Node* target, const CallbackKey& key) {
    auto it = byTarget_.find(target);
    if (it == byTarget_.end()) return;
    std::vector<Entry*>& own = it->second;
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (own[i]->key == key) {
            own[i]->dead = true;
            ++dead_;
            own.erase(own.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (own.empty()) byTarget_.erase(it);
    compactIfSparse();
}

bool Scheduler::isScheduled(const Node* target, const CallbackKey& key) const {
    return find(target, key) != nullptr;
}

void Scheduler::unscheduleAllFor(const Node* target) {
    auto it = byTarget_.find(target);
    if (it == byTarget_.end()) return;
    for (Entry* e : it->second) e->dead = true;
    dead_ += it->second.size();
    byTarget_.erase(it);
    compactIfSparse();
}

void Scheduler::compact() {
    if (dead_ == 0 || running_) return;
    detail::dropDeadEntries(entries_, dead_);
    dead_ = 0;
}

void Scheduler::compactIfSparse() {
    // Dropped at the end of the next run, or now once they outnumber the live ones.
    if (detail::deadOutnumberLive(dead_, entries_.size())) compact();
}

void Scheduler::run(std::uint64_t tick, double tickSeconds) {
    if (running_) return;
    currentTick_ = tick;
    running_ = true;
    // Entries added while this runs are appended beyond `count` and wait for the next tick.
    const std::size_t count = entries_.size();
    auto pass = [&](bool perTick) {
        for (std::size_t i = 0; i < count && i < entries_.size(); ++i) {
            Entry* e = entries_[i].get();
            if (e->dead || e->addedTick >= tick || e->lastRun == tick) continue;
            if ((e->period <= 0.0f) != perTick) continue;
            if (!e->target->isInRunningScene()) continue;
            e->lastRun = tick;
            ++e->ticks;
            const double elapsed = static_cast<double>(e->ticks) * tickSeconds;
            if (!perTick && elapsed < static_cast<double>(e->period) - kPeriodEpsilon) continue;
            e->ticks = 0;
            const std::shared_ptr<Entry> alive = entries_[i];  // survives a clear() from the callback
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
    byTarget_.clear();
    dead_ = 0;
    running_ = false;
}

std::size_t Scheduler::size() const {
    return entries_.size() - dead_;
}

}  // namespace engine
