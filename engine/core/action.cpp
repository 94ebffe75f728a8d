#include "engine/core/action.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <new>

#include "engine/assets/assets.h"
#include "engine/core/dead_entries.h"
#include "engine/core/director.h"
#include "engine/core/node.h"
#include "engine/core/scheduler.h"
#include "engine/core/sprite.h"

namespace engine {

namespace {

// Tolerance on accumulated tick time (durations come in as float): sixty steps of 1/60 s
// complete a 1 s action, fifty-one complete 0.85 s.
constexpr double kTimeEpsilon = 1e-6;

// Set while the ActionManager steps an action that gets stopped from inside its own step
// (a callFunc that stops its node's actions or removes the node). Composite actions check it
// after each inner step and stop at once, so nothing after the stop runs.
bool g_stepCancelled = false;

// Where actions live. A tick steps actions in the order they were started, and a node's actions
// (a repeat holding a sequence holding moves) are made one right after the other, so blocks are
// handed out in order from large chunks: the actions of one node, and of nodes started one after
// the other, lie side by side, and stepping them reads memory as one stream instead of one scattered
// heap block per action. A freed block is kept for the next action of its size. Actions are made
// and destroyed on the engine's thread only. The sanitizer build takes every block from the
// global heap, so that a use after free of an action is still caught.
class ActionMemory {
  public:
    static ActionMemory& get() {
        // Never destroyed: actions held by static objects may be destroyed at exit, after it.
        static auto* memory = new ActionMemory();
        return *memory;
    }
    void* allocate(std::size_t bytes) {
        if (!pooled(bytes)) return ::operator new(bytes);
        const std::size_t size = rounded(bytes);
        FreeBlock*& free = free_[size / kGrain];
        if (free) {
            FreeBlock* block = free;
            free = block->next;
            return block;
        }
        if (left_ < size) {
            chunks_.push_back(std::make_unique<std::byte[]>(kChunkBytes));
            next_ = chunks_.back().get();
            left_ = kChunkBytes;
        }
        void* block = next_;
        next_ += size;
        left_ -= size;
        return block;
    }
    void release(void* p, std::size_t bytes) {
        if (!p) return;
        if (!pooled(bytes)) {
            ::operator delete(p);
            return;
        }
        auto* block = static_cast<FreeBlock*>(p);
        FreeBlock*& free = free_[rounded(bytes) / kGrain];
        block->next = free;
        free = block;
    }

  private:
    static constexpr std::size_t kGrain = alignof(std::max_align_t);
    static constexpr std::size_t kLargest = 512;
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    struct FreeBlock {
        FreeBlock* next;
    };
    static bool pooled(std::size_t bytes) {
#if defined(__SANITIZE_ADDRESS__)
        (void)bytes;
        return false;
#else
        return bytes <= kLargest;
#endif
    }
    static std::size_t rounded(std::size_t bytes) {
        return bytes == 0 ? kGrain : (bytes + kGrain - 1) / kGrain * kGrain;
    }
    std::array<FreeBlock*, kLargest / kGrain + 1> free_{};
    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
};

// Lets containers inside actions (a sequence's steps) take their storage beside the actions.
template <class T>
struct ActionAllocator {
    using value_type = T;
    ActionAllocator() = default;
    template <class U>
    explicit ActionAllocator(const ActionAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(ActionMemory::get().allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { ActionMemory::get().release(p, n * sizeof(T)); }
    bool operator==(const ActionAllocator&) const { return true; }
};

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

class MoveTo : public IntervalAction {
  public:
    MoveTo(double d, Vec2 to) : IntervalAction(d), to_(to) {}
    void start(Node* target) override {
        IntervalAction::start(target);
        // Read at start and not in the constructor, because a move inside a sequence begins only
        // after the earlier steps have moved the node.
        from_ = target->getPosition();
    }

  protected:
    void update(float t) override { target_->setPosition(lerp(from_.x, to_.x, t), lerp(from_.y, to_.y, t)); }

  private:
    Vec2 to_, from_;
};

class MoveBy : public IntervalAction {
  public:
    MoveBy(double d, Vec2 delta) : IntervalAction(d), delta_(delta) {}
    void start(Node* target) override {
        IntervalAction::start(target);
        applied_ = {0, 0};
    }

  protected:
    void update(float t) override {
        const Vec2 now = delta_ * t;
        // Only the difference to the last step is added, so other moves made in between survive.
        // With a delta of 100, t = 0.25 adds 25 and t = 0.5 adds the next 25.
        target_->setPosition(target_->getPosition() + (now - applied_));
        applied_ = now;
    }

  private:
    Vec2 delta_, applied_;
};

class ScaleTo : public IntervalAction {
  public:
    ScaleTo(double d, float sx, float sy) : IntervalAction(d), toX_(sx), toY_(sy) {}
    void start(Node* target) override {
        IntervalAction::start(target);
        fromX_ = target->getScaleX();
        fromY_ = target->getScaleY();
    }

  protected:
    void update(float t) override { target_->setScale(lerp(fromX_, toX_, t), lerp(fromY_, toY_, t)); }

  private:
    float toX_, toY_, fromX_ = 1, fromY_ = 1;
};

// Grows the scale from s to s * factor; as a relative action it adds only the change since its
// previous step, so it combines with other scale changes made at the same time.
class ScaleBy : public IntervalAction {
  public:
    ScaleBy(double d, float factor) : IntervalAction(d), factor_(factor) {}
    void start(Node* target) override {
        IntervalAction::start(target);
        startX_ = target->getScaleX();
        startY_ = target->getScaleY();
        prevT_ = 0;
    }

  protected:
    void update(float t) override {
        const float dt = t - prevT_;
        prevT_ = t;
        // The growth is measured against the scale at start, not the current one. From scale 2
        // with factor 1.5 the whole action adds 1.0, so going from t = 0.25 to t = 0.5 adds 0.25.
        target_->setScale(target_->getScaleX() + startX_ * (factor_ - 1.0f) * dt,
                          target_->getScaleY() + startY_ * (factor_ - 1.0f) * dt);
    }

  private:
    float factor_, startX_ = 1, startY_ = 1, prevT_ = 0;
};

class RotateBy : public IntervalAction {
  public:
    RotateBy(double d, float deg) : IntervalAction(d), deg_(deg) {}
    void start(Node* target) override {
        IntervalAction::start(target);
        // Without this reset a restarted action would first step from t = 1 back to a small t and
        // turn the node backwards.
        prevT_ = 0;
    }

  protected:
    void update(float t) override {
        target_->setRotation(target_->getRotation() + deg_ * (t - prevT_));
        prevT_ = t;
    }

  private:
    float deg_, prevT_ = 0;
};

class FadeOut : public IntervalAction {
  public:
    explicit FadeOut(double d) : IntervalAction(d) {}
    void start(Node* target) override {
        IntervalAction::start(target);
        from_ = target->getOpacity();
    }

  protected:
    void update(float t) override {
        // Scales the opacity found at start, so a node at 200 has 150 at t = 0.25. The clamp keeps
        // the rounded value within the 8-bit range before the cast.
        const float o = std::clamp(static_cast<float>(from_) * (1.0f - t), 0.0f, 255.0f);
        target_->setOpacity(static_cast<std::uint8_t>(std::lround(o)));
    }

  private:
    std::uint8_t from_ = 255;
};

// Changes nothing on the node; IntervalAction::step does the timing and returns the overshoot, so
// a sequence loses no time across a delay.
class Delay : public IntervalAction {
  public:
    explicit Delay(double d) : IntervalAction(d) {}

  protected:
    void update(float) override {}
};

class CallFunc : public Action {
  public:
    explicit CallFunc(std::function<void(Node*)> fn) : fn_(std::move(fn)) {}
    void start(Node* target) override {
        Action::start(target);
        done_ = false;
    }
    double step(double dt) override {
        if (!done_) {
            // Set before the call, so the action already counts as done while the callback runs or
            // if it throws.
            done_ = true;
            if (fn_) fn_(target_);
        }
        // A call takes no time, so the whole dt goes on to the next step of a sequence within the
        // same tick.
        return dt;
    }
    bool isDone() const override { return done_; }
    double getDuration() const override { return 0.0; }

  private:
    std::function<void(Node*)> fn_;
    bool done_ = false;
};

class Sequence : public Action {
  public:
    explicit Sequence(std::vector<std::unique_ptr<Action>> steps) {
        steps_.reserve(steps.size());
        for (auto& s : steps) {
            if (!s) continue;
            duration_ += s->getDuration();
            steps_.push_back(std::move(s));
        }
    }
    void start(Node* target) override {
        Action::start(target);
        index_ = 0;
        if (!steps_.empty()) steps_[0]->start(target);
    }
    double step(double dt) override {
        double remaining = dt;
        while (index_ < steps_.size()) {
            remaining = steps_[index_]->step(remaining);
            if (g_stepCancelled) return 0.0;
            if (!steps_[index_]->isDone()) return 0.0;
            ++index_;
            if (index_ < steps_.size()) steps_[index_]->start(target_);
        }
        return remaining;
    }
    bool isDone() const override { return index_ >= steps_.size(); }
    double getDuration() const override { return duration_; }

  private:
    std::vector<std::unique_ptr<Action>, ActionAllocator<std::unique_ptr<Action>>> steps_;
    std::size_t index_ = 0;
    double duration_ = 0.0;
};

class RepeatForever : public Action {
  public:
    explicit RepeatForever(std::unique_ptr<Action> inner) : inner_(std::move(inner)) {}
    void start(Node* target) override {
        Action::start(target);
        if (inner_) inner_->start(target);
    }
    double step(double dt) override {
        if (!inner_) return 0.0;
        double remaining = dt;
        // An inner action of no duration runs once per tick instead of looping for ever.
        const bool instant = inner_->getDuration() <= kTimeEpsilon;
        // Carries leftover time across rounds to keep the loop from drifting. An inner action of
        // 0.25 s given 0.6 s finishes twice, leaving 0.35 and then 0.1, and the third round ends
        // 0.1 s in.
        for (;;) {
            remaining = inner_->step(remaining);
            if (g_stepCancelled || !inner_->isDone()) return 0.0;
            // Restarted before the time check, so the inner action is ready for the next tick even
            // when no time is left over.
            inner_->start(target_);
            if (instant || remaining <= kTimeEpsilon) return 0.0;
        }
    }
    bool isDone() const override { return false; }
    // A sequence that contains this action therefore has an infinite duration too, and never gets
    // past it.
    double getDuration() const override { return std::numeric_limits<double>::infinity(); }

  private:
    std::unique_ptr<Action> inner_;
};

class Animate : public IntervalAction {
  public:
    // The base is initialised before the member, so frames.size() is read while the vector is
    // still full, before the move empties it.
    Animate(std::vector<SpriteFrame> frames, double delayPerFrame)
        : IntervalAction(delayPerFrame * static_cast<double>(frames.size())), frames_(std::move(frames)) {}
    // The first frame shows at once, so every frame, the first included, stays for its delay.
    void start(Node* target) override {
        IntervalAction::start(target);
        // No index equals -1, so the update below sets the first frame even on a restart.
        shown_ = -1;
        update(0.0f);
    }

  protected:
    void update(float t) override {
        auto* sprite = dynamic_cast<Sprite*>(target_);
        // On a target that is not a Sprite the time still runs and the action still ends, but no
        // picture changes.
        if (!sprite || frames_.empty()) return;
        const int n = static_cast<int>(frames_.size());
        // Frame i shows from t = i / n on; the epsilon keeps float rounding from showing a frame
        // one tick late.
        int index = static_cast<int>(std::floor(static_cast<double>(t) * n + 1e-4));
        // At t = 1 the formula gives n, one past the end; the clamp holds the last frame. With 4
        // frames, t = 0.5 gives index 2.
        index = std::clamp(index, 0, n - 1);
        if (index != shown_) {
            shown_ = index;
            sprite->setFrame(frames_[static_cast<std::size_t>(index)]);
        }
    }

  private:
    std::vector<SpriteFrame> frames_;
    int shown_ = -1;
};

// NaN fails the comparison as well, so negative and NaN durations both become 0 and the action
// completes on its first step.
double nonNegative(float d) {
    return d > 0.0f ? static_cast<double>(d) : 0.0;
}

}  // namespace

void IntervalAction::start(Node* target) {
    Action::start(target);
    elapsed_ = 0.0;
    done_ = false;
}

double IntervalAction::step(double dt) {
    if (done_) return dt;
    elapsed_ += dt;
    // This branch also catches a duration of 0 before the division below could divide by it. The
    // final update gets exactly 1, whatever the overshoot.
    if (elapsed_ >= duration_ - kTimeEpsilon) {
        done_ = true;
        update(1.0f);
        // A 0.25 s action at 0.2 s given 0.1 s returns 0.05. The max is needed because the
        // tolerance can end an action slightly early, making the difference negative.
        return std::max(0.0, elapsed_ - duration_);
    }
    update(static_cast<float>(elapsed_ / duration_));
    return 0.0;
}

std::unique_ptr<Action> moveTo(float duration, Vec2 position) {
    return std::make_unique<MoveTo>(nonNegative(duration), position);
}
std::unique_ptr<Action> moveBy(float duration, Vec2 delta) {
    return std::make_unique<MoveBy>(nonNegative(duration), delta);
}
std::unique_ptr<Action> scaleTo(float duration, float scale) {
    return std::make_unique<ScaleTo>(nonNegative(duration), scale, scale);
}
std::unique_ptr<Action> scaleTo(float duration, float scaleX, float scaleY) {
    return std::make_unique<ScaleTo>(nonNegative(duration), scaleX, scaleY);
}
std::unique_ptr<Action> scaleBy(float duration, float factor) {
    return std::make_unique<ScaleBy>(nonNegative(duration), factor);
}
std::unique_ptr<Action> rotateBy(float duration, float degreesClockwise) {
    return std::make_unique<RotateBy>(nonNegative(duration), degreesClockwise);
}
std::unique_ptr<Action> fadeOut(float duration) {
    return std::make_unique<FadeOut>(nonNegative(duration));
}
std::unique_ptr<Action> delay(float duration) {
    return std::make_unique<Delay>(nonNegative(duration));
}
std::unique_ptr<Action> sequence(std::vector<std::unique_ptr<Action>> steps) {
    return std::make_unique<Sequence>(std::move(steps));
}
std::unique_ptr<Action> repeatForever(std::unique_ptr<Action> inner) {
    return std::make_unique<RepeatForever>(std::move(inner));
}
std::unique_ptr<Action> callFunc(std::function<void(Node*)> fn) {
    return std::make_unique<CallFunc>(std::move(fn));
}

std::unique_ptr<Action> animate(const Animation& animation) {
    std::vector<SpriteFrame> frames;
    frames.reserve(animation.frames.size());
    Assets& assets = Director::get().assets();
    for (const std::string& name : animation.frames) frames.push_back(assets.spriteFrame(name));
    return std::make_unique<Animate>(std::move(frames), nonNegative(animation.delayPerFrame));
}

void* Action::operator new(std::size_t bytes) {
    return ActionMemory::get().allocate(bytes);
}

void Action::operator delete(void* p, std::size_t bytes) {
    ActionMemory::get().release(p, bytes);
}

// --- ActionManager -----------------------------------------------------------------------------

ActionManager::ActionManager() = default;
ActionManager::~ActionManager() = default;

Action* ActionManager::add(Node* target, std::unique_ptr<Action> action) {
    if (!target || !action) return nullptr;
    Action* raw = action.get();
    action->start(target);
    const auto index = static_cast<std::uint32_t>(entries_.size());
    Entry e;
    e.target = target;
    e.action = std::move(action);
    e.addedTick = currentTick_;
    e.previousOfNode = target->newestAction_;
    e.running = target->isInRunningScene();
    entries_.push_back(std::move(e));
    target->newestAction_ = index;
    return raw;
}

void ActionManager::setRunning(const Node* target, bool running) {
    for (std::uint32_t i = target->newestAction_; i != kNoEntry; i = entries_[i].previousOfNode)
        entries_[i].running = running;
}

void ActionManager::unlink(std::uint32_t index) {
    detail::unlinkFromNode(entries_, entries_[index].target->newestAction_, index);
}

void ActionManager::markDead(std::uint32_t index) {
    entries_[index].dead = true;
    entries_[index].previousOfNode = kNoEntry;
    ++dead_;
    if (index == stepping_) g_stepCancelled = true;
}

void ActionManager::retire(std::uint32_t index) {
    if (entries_[index].dead) return;
    unlink(index);
    markDead(index);
}

void ActionManager::compact() {
    if (dead_ == 0 || running_) return;
    // One pass in order: live entries move down, their links and their nodes' newest index are
    // renumbered (a link always leads to an older entry, renumbered earlier in the pass).
    moved_.resize(entries_.size());
    std::vector<std::unique_ptr<Action>> dead;
    dead.reserve(dead_);
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.dead) {
            dead.push_back(std::move(e.action));
            continue;
        }
        if (e.previousOfNode != kNoEntry) e.previousOfNode = moved_[e.previousOfNode];
        e.target->newestAction_ = kept;  // the node's newest entry comes last and writes last
        moved_[i] = kept;
        if (kept != i) entries_[kept] = std::move(e);
        ++kept;
    }
    entries_.resize(kept);
    dead_ = 0;
    // `dead` goes last, with the list whole: destroying an action may run captures that start or
    // stop actions.
}

void ActionManager::compactIfSparse() {
    // Dropped at the end of the next run, or now once they outnumber the live ones.
    if (detail::deadOutnumberLive(dead_, entries_.size())) compact();
}

void ActionManager::remove(Node* target, const Action* action) {
    if (!target || !action) return;
    for (std::uint32_t i = target->newestAction_; i != kNoEntry; i = entries_[i].previousOfNode) {
        if (entries_[i].action.get() == action) {
            retire(i);
            break;
        }
    }
    compactIfSparse();
}

void ActionManager::removeAllFor(Node* target) {
    if (!target || target->newestAction_ == kNoEntry) return;
    std::uint32_t i = target->newestAction_;
    target->newestAction_ = kNoEntry;
    while (i != kNoEntry) {
        const std::uint32_t previous = entries_[i].previousOfNode;
        markDead(i);
        i = previous;
    }
    compactIfSparse();
}

int ActionManager::countFor(const Node* target) const {
    if (!target) return 0;
    int count = 0;
    for (std::uint32_t i = target->newestAction_; i != kNoEntry; i = entries_[i].previousOfNode) ++count;
    return count;
}

namespace {
// How many entries ahead a run asks for the memory an action will touch: enough for the fetch to
// arrive before the step that needs it, on a scene too large for the caches.
constexpr std::uint32_t kLookAhead = 6;
}  // namespace

void ActionManager::prefetchFor(const Entry& e) {
    // The action (and the inner actions made right after it) and the node fields it writes. Only
    // a hint: it changes no result.
    const auto* action = reinterpret_cast<const char*>(e.action.get());
    __builtin_prefetch(action);
    __builtin_prefetch(action + 64);
    __builtin_prefetch(action + 128);
    __builtin_prefetch(&e.target->position_);  // the first and the last of the fields actions write
    __builtin_prefetch(&e.target->newestTimer_);
}

void ActionManager::run(std::uint64_t tick, double tickSeconds) {
    if (running_) return;
    currentTick_ = tick;
    running_ = true;
    const std::uint64_t generation = generation_;
    // Actions added while this runs are appended and first step next tick. The array may grow
    // (and move) while an action steps, so entries are looked up again after every step; the
    // actions themselves stay where they are.
    const std::size_t count = entries_.size();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i + kLookAhead < count) prefetchFor(entries_[i + kLookAhead]);
        const Entry& e = entries_[i];
        if (e.dead || !e.running || e.addedTick >= tick) continue;
        Action* action = e.action.get();
        stepping_ = i;
        g_stepCancelled = false;
        try {
            action->step(tickSeconds);
        } catch (...) {
            // An end callback threw (say, a missing asset): leave the manager usable.
            stepping_ = kNoEntry;
            g_stepCancelled = false;
            if (generation == generation_) retire(i);
            running_ = false;
            clearedWhileRunning_.clear();
            throw;
        }
        stepping_ = kNoEntry;
        g_stepCancelled = false;
        if (generation != generation_) break;  // cleared by the action
        if (!entries_[i].dead && action->isDone()) retire(i);
    }
    running_ = false;
    clearedWhileRunning_.clear();
    compact();
}

void ActionManager::clear() {
    for (const Entry& e : entries_)
        if (!e.dead) e.target->newestAction_ = kNoEntry;
    std::vector<Entry> old;
    old.swap(entries_);
    dead_ = 0;
    ++generation_;
    if (stepping_ != kNoEntry) g_stepCancelled = true;  // the rest of the stepping sequence ends
    stepping_ = kNoEntry;
    if (running_) {
        // The action being stepped is still on the stack: it goes when the run ends.
        for (Entry& e : old) clearedWhileRunning_.push_back(std::move(e));
        return;
    }
    old.clear();
}

}  // namespace engine
