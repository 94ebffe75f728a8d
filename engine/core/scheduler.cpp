#include "engine/core/scheduler.h"

#include "engine/core/dead_entries.h"

namespace engine {

namespace {
// Periods are compared against whole ticks with this tolerance, so 90 ticks of 1/60 s make 1.5 s.
constexpr double kPeriodEpsilon = 1e-6;
}  // namespace

std::uint32_t Scheduler::find(const Node* target, const CallbackKey& key) const {
    for (std::uint32_t i = target->newestTimer_; i != kNoEntry; i = timers_[i].previousOfNode)
        if (calls_[i].key == key) return i;
    return kNoEntry;
}

void Scheduler::schedule(Node* target, const CallbackKey& key, std::function<void(float)> fn, float period) {
    if (!target || !fn) return;
    if (!(period >= 0.0f)) period = 0.0f;  // negative or NaN: every tick
    if (const std::uint32_t i = find(target, key); i != kNoEntry) {
        // Re-scheduling keeps the place and the count; only the period (and the function) change.
        // A callback re-scheduled from inside itself finds its slot empty and the new function
        // takes the place of the running one once it returns.
        timers_[i].period = period;
        calls_[i].fn = std::move(fn);
        return;
    }
    const auto index = static_cast<std::uint32_t>(timers_.size());
    Timer t;
    t.target = target;
    t.addedTick = currentTick_;
    t.period = period;
    t.previousOfNode = target->newestTimer_;
    t.running = target->isInRunningScene();
    timers_.push_back(t);
    calls_.push_back(Call{key, std::move(fn)});
    target->newestTimer_ = index;
}

void Scheduler::unlink(std::uint32_t index) {
    detail::unlinkFromNode(timers_, timers_[index].target->newestTimer_, index);
}

void Scheduler::markDead(std::uint32_t index) {
    timers_[index].dead = true;
    timers_[index].previousOfNode = kNoEntry;
    ++dead_;
}

void Scheduler::unschedule(Node* target, const CallbackKey& key) {
    if (!target) return;
    const std::uint32_t i = find(target, key);
    if (i == kNoEntry) return;
    unlink(i);
    markDead(i);
    compactIfSparse();
}

bool Scheduler::isScheduled(const Node* target, const CallbackKey& key) const {
    return target && find(target, key) != kNoEntry;
}

void Scheduler::unscheduleAllFor(Node* target) {
    if (!target || target->newestTimer_ == kNoEntry) return;
    std::uint32_t i = target->newestTimer_;
    target->newestTimer_ = kNoEntry;
    while (i != kNoEntry) {
        const std::uint32_t previous = timers_[i].previousOfNode;
        markDead(i);
        i = previous;
    }
    compactIfSparse();
}

void Scheduler::setRunning(const Node* target, bool running) {
    for (std::uint32_t i = target->newestTimer_; i != kNoEntry; i = timers_[i].previousOfNode)
        timers_[i].running = running;
}

void Scheduler::compact() {
    if (dead_ == 0 || running_) return;
    // One pass in order: live entries move down, their links and their nodes' newest index are
    // renumbered (a link always leads to an older entry, renumbered earlier in the pass).
    moved_.resize(timers_.size());
    std::vector<Call> dead;
    dead.reserve(dead_);
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < timers_.size(); ++i) {
        if (timers_[i].dead) {
            dead.push_back(std::move(calls_[i]));
            continue;
        }
        Timer& t = timers_[i];
        if (t.previousOfNode != kNoEntry) t.previousOfNode = moved_[t.previousOfNode];
        t.target->newestTimer_ = kept;  // the node's newest entry comes last and writes last
        moved_[i] = kept;
        if (kept != i) {
            timers_[kept] = t;
            calls_[kept] = std::move(calls_[i]);
        }
        ++kept;
    }
    timers_.resize(kept);
    calls_.resize(kept);
    dead_ = 0;
    // `dead` goes last, with the lists whole: destroying a callback may run captures that
    // schedule or cancel.
}

void Scheduler::compactIfSparse() {
    // Dropped at the end of the next run, or now once they outnumber the live ones.
    if (detail::deadOutnumberLive(dead_, timers_.size())) compact();
}

bool Scheduler::runPass(std::uint64_t tick, double tickSeconds, bool perTick, std::size_t count) {
    const std::uint64_t generation = generation_;
    for (std::size_t i = 0; i < count; ++i) {
        Timer& t = timers_[i];
        if (t.dead || !t.running || t.addedTick >= tick || t.lastRun == tick) continue;
        if ((t.period <= 0.0f) != perTick) continue;
        t.lastRun = tick;
        ++t.ticks;
        const double elapsed = static_cast<double>(t.ticks) * tickSeconds;
        if (!perTick && elapsed < static_cast<double>(t.period) - kPeriodEpsilon) continue;
        t.ticks = 0;
        // Called from a local: the callback may schedule (the arrays may grow and move), cancel
        // itself or clear the scheduler while it runs.
        std::function<void(float)> fn;
        fn.swap(calls_[i].fn);
        try {
            fn(static_cast<float>(elapsed));
        } catch (...) {
            // A callback threw (say, a missing asset): leave the scheduler usable, with the
            // callback as it was.
            if (generation == generation_ && !timers_[i].dead) calls_[i].fn.swap(fn);
            running_ = false;
            throw;
        }
        if (generation != generation_) return false;  // cleared by the callback
        if (!timers_[i].dead && !calls_[i].fn) calls_[i].fn.swap(fn);
    }
    return true;
}

void Scheduler::run(std::uint64_t tick, double tickSeconds) {
    if (running_) return;
    currentTick_ = tick;
    running_ = true;
    // Entries added while this runs are appended beyond `count` and wait for the next tick.
    const std::size_t count = timers_.size();
    // Per-tick callbacks first, then periodic ones, each group in the order first scheduled.
    // timers_ is kept in that order (new entries are appended, re-scheduling keeps the place).
    if (runPass(tick, tickSeconds, true, count)) runPass(tick, tickSeconds, false, count);
    running_ = false;
    compact();
}

void Scheduler::clear() {
    for (const Timer& t : timers_)
        if (!t.dead) t.target->newestTimer_ = kNoEntry;
    std::vector<Timer> oldTimers;
    std::vector<Call> oldCalls;
    oldTimers.swap(timers_);
    oldCalls.swap(calls_);
    dead_ = 0;
    ++generation_;
    // A run under way stops at once (its callback returns to a scheduler it no longer knows).
    running_ = false;
}

std::size_t Scheduler::size() const {
    return timers_.size() - dead_;
}

}  // namespace engine
