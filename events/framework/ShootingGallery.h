// ShootingGallery: the timed shooting gallery that the balloon shoot and the team event are built
// on. It holds the 30-second clock, the "Score: %d" / "Time: %d" scoreboard labels and the pool of
// 20 arrows, shared by the event's shooters (each shooter's node tag holds the pool index of the
// arrow on its bow, -1 when none); it launches the event's targets into free lanes, moves them,
// finds the arrows that reach them and reclaims the arrows that missed.
//
// The event owns its shooters and its target pool (sprites and states) and keeps its own rules:
// how a target's kind is drawn, what a hit scores, what a miss costs, how fast targets move. It
// holds the gallery as a member and calls it from its own operations:
//
//   gallery.MakeArrows(-90);                              // InitSprites, after the backing
//   gallery.StartClock();                                 // StartRound, after scheduling Update
//   gallery.LaunchTargets([&](engine::Sprite* t) {...});  // Update: the kind of a new target
//   gallery.MoveTargets(flySpeed);
//   gallery.CheckHits([&](int target) {...});             // scores; the gallery retires the arrow
//   if (gallery.Fire(k, engine::moveBy(...))) ...         // Shoot
//   gallery.Reload(k, [&](engine::Sprite* a) {...}, [&] {...});  // the reload, 1 s after a shot
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <span>

#include "engine/base/geometry.h"
#include "engine/core/action.h"
#include "engine/core/label.h"
#include "engine/core/sprite.h"

class EventScene;

class ShootingGallery {
  public:
    static constexpr int kArrowCount = 20;
    // arrowState values.
    static constexpr int kArrowFree = 0;
    static constexpr int kArrowOnBow = 1;
    static constexpr int kArrowFlying = 2;
    // The target state of an idle target; every other state is a lane's.
    static constexpr int kTargetIdle = 0;
    // A shooter's tag when no arrow lies on its bow.
    static constexpr int kNoArrow = -1;
    static constexpr int kStartSeconds = 30;
    // A shooter reloads this long after each shot (the events schedule their AllocateArrow).
    static constexpr float kReloadDelay = 1.0f;
    // An idle target launches when rand() mod 1000 is at least this: 12 chances in 1000 a frame.
    static constexpr int kLaunchFrom = 988;
    // A launch takes the first lane when rand() mod 100 is at least this.
    static constexpr int kFirstLaneFrom = 51;

    // A lane targets are launched into: the state a target in it carries, where it starts, the
    // way it moves (a unit step, times the event's speed per frame) and where it leaves, as the
    // distance along that way (a target whose position p has p · direction > exitBeyond has left).
    struct Lane {
        int state;
        engine::Vec2 start;
        engine::Vec2 direction;
        float exitBeyond;
    };

    // `targets` and `targetState` are the event's target pool.
    ShootingGallery(EventScene& host, std::span<engine::Sprite*> targets, std::span<int> targetState);

    // --- set-up (from the event's InitSprites and SetupScore) ---
    // The event's shooters, each a sprite whose tag holds its ready-arrow index.
    std::span<engine::Sprite*> shooters;
    // Where an arrow rests on a shooter's bow, relative to the shooter's position.
    engine::Vec2 bowOffset;
    // The two lanes: a launch takes the first when its draw is kFirstLaneFrom or more.
    std::array<Lane, 2> lanes{};
    // The 20 arrows: "arrow.png", anchor at the tip (1, 0.5), scale s, rotation `rotation`, at
    // (-190 s, layoutOffsetY - 260 s), z kArrowZ, all free.
    void MakeArrows(float rotation);
    // The two scoreboard labels: the score on the left, the time on the right.
    void SetupScore();

    // --- the clock ---
    int secondsLeft = kStartSeconds;
    bool clockRunning = true;
    // Back to 30 seconds, running.
    void ResetClock();
    // (Re)starts the clock: DecreaseTime every 1.0 s from now on.
    void StartClock();
    void StopClock();
    // One second off the clock while it runs; at 0 the event's GameOver runs and the clock stops.
    void DecreaseTime(float elapsed);

    // --- the scoreboard ---
    engine::TtfLabel* scoreLabel = nullptr;
    engine::TtfLabel* timeLabel = nullptr;
    // Writes "Score: %d" with `score` and "Time: %d" with secondsLeft.
    void UpdateScore(int score);

    // --- the arrows ---
    std::array<engine::Sprite*, kArrowCount> arrowSprites{};
    std::array<int, kArrowCount> arrowState{};
    // Every arrow free, then arrow k on the bow of shooter k.
    void ResetArrows();
    int ReadyArrow(int shooter) const;
    // Shooter's ready arrow takes `flight` and flies; false (and nothing changes) when the shooter
    // has no arrow on its bow.
    bool Fire(int shooter, std::unique_ptr<engine::Action> flight);
    // The reload of `shooter`: each arrow in pool order for which `missed` holds is stopped and
    // freed, and `onMiss` runs for it; the first free arrow goes on the shooter's bow and the scan
    // stops there. With no free arrow the shooter stays without one.
    void Reload(int shooter, const std::function<bool(const engine::Sprite*)>& missed,
                const std::function<void()>& onMiss);

    // --- the targets ---
    // Each slot in order draws rand() mod 1000; an idle slot whose draw is kLaunchFrom or more
    // launches: `chooseKind` gives it its kind (it may draw further numbers), a draw of
    // rand() mod 100 picks its lane, and a launch whose box meets any other target's box is called
    // off (the target is parked).
    void LaunchTargets(const std::function<void(engine::Sprite*)>& chooseKind);
    // Every target in a lane moves `speed` points along it; one that passes the lane's exit is
    // parked.
    void MoveTargets(float speed);
    // For each flying arrow, its tip taken once, every target in a lane within 50 s of the tip is
    // hit: `onHit` runs with the target's slot (it scores and takes the target out), then the arrow
    // is retired below the field under the target. An arrow may hit several targets in one frame.
    void CheckHits(const std::function<void(int target)>& onHit);
    // Idle, at (-1000 s, -1000 s).
    void ParkTarget(int slot);

    // --- the look of a hit ---
    // A short burst where a target was hit: the four frames of `framePattern` ("pop%d.png"; its
    // sheet loaded by the event) at s/2, tinted `tint`, 0.05 s each, centred on `at`, z kBurstZ
    // (under the floating texts); it takes itself away when it has played. No rule reads it.
    static constexpr int kBurstZ = 999;
    void Burst(const char* framePattern, engine::Vec2 at, engine::Color3B tint = {});

  private:
    void PlaceOnBow(int shooter, int arrow);

    EventScene& host_;
    std::span<engine::Sprite*> targets_;
    std::span<int> targetState_;
};
