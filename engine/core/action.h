// Actions: timed changes of a node, run by Node::runAction and advanced once per tick.
//
// Interval actions interpolate linearly over their duration. A sequence hands the leftover time of
// one step to the next, so its length is exactly the sum of its steps. Relative actions (moveBy,
// rotateBy, scaleBy) apply the change made since their previous step, so two running at once add
// up. Stopping a node's actions, or removing the node, ends them without running callbacks.
//
// Usage:
//   node->runAction(sequence(scaleTo(0.5f, 1.0f), fadeOut(1.0f)));
//   node->runAction(sequence(moveTo(1.0f, {300, 200}), callFunc([this](Node*) { Landed(); })));
//   sprite->runAction(repeatForever(animate(Animation{{"walk1.png", "walk2.png"}, 0.1f})));
// Time is counted in double precision; an action added during a tick takes its first step on the
// next tick.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/geometry.h"

namespace engine {

class Node;

class Action {
  public:
    virtual ~Action() = default;
    // (Re)starts the action on `target`, resetting its progress.
    virtual void start(Node* target) { target_ = target; }
    // Advances by dt seconds. Returns the part of dt not used because the action finished
    // during this step (0 while it is still running).
    virtual double step(double dt) = 0;
    virtual bool isDone() const = 0;
    // Total duration in seconds (0 for instant actions, infinity for repeatForever).
    virtual double getDuration() const = 0;
    Node* getTarget() const { return target_; }

    // Actions are allocated from memory of their own, handed out in order of making: see
    // action.cpp.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* p, std::size_t bytes);

  protected:
    Node* target_ = nullptr;
};

// Base of the timed actions: update(t) is called with t in [0, 1].
class IntervalAction : public Action {
  public:
    explicit IntervalAction(double duration) : duration_(duration) {}
    void start(Node* target) override;
    double step(double dt) override;
    bool isDone() const override { return done_; }
    double getDuration() const override { return duration_; }

  protected:
    virtual void update(float t) = 0;
    double duration_;
    double elapsed_ = 0.0;
    bool done_ = false;
};

std::unique_ptr<Action> moveTo(float duration, Vec2 position);
std::unique_ptr<Action> moveBy(float duration, Vec2 delta);
std::unique_ptr<Action> scaleTo(float duration, float scale);
std::unique_ptr<Action> scaleTo(float duration, float scaleX, float scaleY);
std::unique_ptr<Action> scaleBy(float duration, float factor);  // multiplies the scale by `factor` over time
std::unique_ptr<Action> rotateBy(float duration, float degreesClockwise);
std::unique_ptr<Action> fadeOut(float duration);  // opacity to 0
std::unique_ptr<Action> delay(float duration);
std::unique_ptr<Action> sequence(std::vector<std::unique_ptr<Action>> steps);
template <class... A>
std::unique_ptr<Action> sequence(std::unique_ptr<A>... steps) {
    std::vector<std::unique_ptr<Action>> v;
    (v.push_back(std::move(steps)), ...);
    return sequence(std::move(v));
}
std::unique_ptr<Action> repeatForever(std::unique_ptr<Action> inner);
// Instant action: calls fn with the target node.
std::unique_ptr<Action> callFunc(std::function<void(Node*)> fn);

// Frame animation: sheet frames (by name, from the frame cache) shown `delayPerFrame` seconds each,
// in order. Played once by animate(); wrap in repeatForever() to loop. The target must be a Sprite.
// Frame names are resolved when the animation is made (a missing frame throws AssetError).
struct Animation {
    std::vector<std::string> frames;
    float delayPerFrame = 0.1f;
};
std::unique_ptr<Action> animate(const Animation& animation);

}  // namespace engine
