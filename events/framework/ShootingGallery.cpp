/*
 * Runs the timed part of a shooting event on sprites that live in the host scene. An arrow cycles
 * from free to a bow, into flight and back to free, while a target alternates between idle and one
 * of two lanes. The state arrays decide which sprites take part in each pass, and a shooter's tag
 * links it to its arrow. The shooters, lanes and bow offset must be filled in, and MakeArrows and
 * SetupScore called, before play reaches the methods that use them.
 */
#include "events/framework/ShootingGallery.h"

#include <cmath>

#include "engine/core/random.h"
#include "events/framework/EventScene.h"
#include "ui/Numbered.h"

namespace {

constexpr float kClockPeriod = 1.0f;
// An arrow's tip meets a target within this many points × s of the target's centre.
constexpr float kHitRadius = 50.0f;
// Free arrows wait off the field, below and left of it (× s, plus layoutOffsetY for y).
constexpr float kArrowStoreX = -190.0f;
constexpr float kArrowStoreY = -260.0f;
// Parked targets wait at (-1000 s, -1000 s); a retired arrow drops to y = -100 (unscaled).
constexpr float kParked = -1000.0f;
constexpr float kRetiredArrowY = -100.0f;

// Dot product, giving the distance travelled along a unit direction. For a lane going left, (-1,
// 0), a target at x = -60 yields 60, so exits on either side are tested with the same
// greater-than.
float Along(engine::Vec2 p, engine::Vec2 direction) {
    return p.x * direction.x + p.y * direction.y;
}

}  // namespace

// The spans are views of the event's own arrays, which must outlive the gallery and stay where
// they are in memory.
ShootingGallery::ShootingGallery(EventScene& host, std::span<engine::Sprite*> targets,
                                 std::span<int> targetState)
    : host_(host), targets_(targets), targetState_(targetState) {}

void ShootingGallery::MakeArrows(float rotation) {
    const float s = host_.designScale;
    const float d = static_cast<float>(host_.layoutOffsetY);
    for (engine::Sprite*& slot : arrowSprites) {
        auto arrow = engine::Sprite::createFromFile("arrow.png");
        arrow->setAnchorPoint({1.0f, 0.5f});  // the tip
        // With s = 0.5 and no layout offset, the store is at (-95, -130).
        arrow->setPosition(kArrowStoreX * s, d + kArrowStoreY * s);
        arrow->setScale(s);
        arrow->setRotation(rotation);
        slot = host_.addChild(std::move(arrow), EventScene::kArrowZ);
    }
    arrowState.fill(kArrowFree);
}

void ShootingGallery::SetupScore() {
    const EventScene::ScoreboardPair labels = host_.MakeScoreboardPair();
    scoreLabel = labels.left;
    timeLabel = labels.right;
}

void ShootingGallery::ResetClock() {
    secondsLeft = kStartSeconds;
    clockRunning = true;
}

void ShootingGallery::StartClock() {
    // A fresh timer, so that the first second of the run is a whole one.
    StopClock();
    // The timer is keyed by the member function, which is how StopClock finds it again. The
    // callback captures this, so the gallery must not be destroyed or moved while the timer is
    // scheduled.
    host_.scheduleCallback(
        engine::CallbackKey::of(&ShootingGallery::DecreaseTime), [this](float dt) { DecreaseTime(dt); },
        kClockPeriod);
}

void ShootingGallery::StopClock() {
    host_.unscheduleCallback(engine::CallbackKey::of(&ShootingGallery::DecreaseTime));
}

void ShootingGallery::DecreaseTime(float elapsed) {
    (void)elapsed;
    if (!clockRunning) return;
    --secondsLeft;
    // The labels are refreshed before the end test, so the board already reads 0 when GameOver
    // runs. Starting from 30, that happens on the thirtieth tick.
    host_.UpdateScore();
    if (secondsLeft <= 0) {
        host_.GameOver(0.0f);
        clockRunning = false;
    }
}

void ShootingGallery::UpdateScore(int score) {
    scoreLabel->setString(FormatNumber("Score: %d", score));
    timeLabel->setString(FormatNumber("Time: %d", secondsLeft));
}

// Needs no more shooters than the pool has arrows, since shooter k takes arrow k. Targets are left
// as they are.
void ShootingGallery::ResetArrows() {
    arrowState.fill(kArrowFree);
    for (int k = 0; k < static_cast<int>(shooters.size()); ++k) PlaceOnBow(k, k);
}

int ShootingGallery::ReadyArrow(int shooter) const {
    return shooters[static_cast<std::size_t>(shooter)]->getTag();
}

void ShootingGallery::PlaceOnBow(int shooter, int arrow) {
    engine::Sprite* bowman = shooters[static_cast<std::size_t>(shooter)];
    engine::Sprite* a = arrowSprites[static_cast<std::size_t>(arrow)];
    // An arrow that still carried a flight (one that was flying when the run was reset) must not
    // drift away from the bow.
    a->stopAllActions();
    a->setPosition(bowman->getPosition() + bowOffset);
    arrowState[static_cast<std::size_t>(arrow)] = kArrowOnBow;
    bowman->setTag(arrow);
}

// Clearing the tag is what limits the rate of fire: a second call before the reload finds -1 and
// returns false, and its unused flight is destroyed.
bool ShootingGallery::Fire(int shooter, std::unique_ptr<engine::Action> flight) {
    const int i = ReadyArrow(shooter);
    if (i < 0) return false;
    shooters[static_cast<std::size_t>(shooter)]->setTag(kNoArrow);
    arrowSprites[static_cast<std::size_t>(i)]->runAction(std::move(flight));
    arrowState[static_cast<std::size_t>(i)] = kArrowFlying;
    return true;
}

// The missed test is put to each arrow the scan reaches, whatever its state, so it must reject
// arrows resting on a bow or waiting in the store, or onMiss would charge for them. If arrow 0 is
// on another bow and 1 and 2 have both missed, arrow 1 is freed, charged once and reloaded, and
// arrow 2 waits for a later reload.
void ShootingGallery::Reload(int shooter, const std::function<bool(const engine::Sprite*)>& missed,
                             const std::function<void()>& onMiss) {
    for (int i = 0; i < kArrowCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        engine::Sprite* arrow = arrowSprites[slot];
        if (missed(arrow)) {
            arrowState[slot] = kArrowFree;
            arrow->stopAllActions();
            onMiss();
        }
        if (arrowState[slot] == kArrowFree) {
            PlaceOnBow(shooter, i);
            return;
        }
    }
}

// The state and the position change together: idle takes the target out of movement and hits,
// while the far corner keeps its box away from the lane starts that LaunchTargets tests.
void ShootingGallery::ParkTarget(int slot) {
    const float s = host_.designScale;
    targetState_[static_cast<std::size_t>(slot)] = kTargetIdle;
    targets_[static_cast<std::size_t>(slot)]->setPosition(kParked * s, kParked * s);
}

void ShootingGallery::Burst(const char* framePattern, engine::Vec2 at, engine::Color3B tint) {
    constexpr int kFrames = 4;
    constexpr float kFrameSeconds = 0.05f;
    const float s = host_.designScale;
    auto burst = engine::Sprite::createFromFrame(FormatNumber(framePattern, 1));
    burst->setPosition(at);
    burst->setScale(s / 2);
    burst->setColor(tint);
    // Four frames of 0.05 s play for 0.2 s, then the callback removes the node, so no pointer to
    // it is kept.
    burst->runAction(
        engine::sequence(engine::animate(NumberedFrames(framePattern, 1, kFrames, kFrameSeconds)),
                         engine::callFunc([](engine::Node* n) { n->removeFromParent(); })));
    host_.addChild(std::move(burst), kBurstZ);
}

void ShootingGallery::LaunchTargets(const std::function<void(engine::Sprite*)>& chooseKind) {
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        // One draw per slot per frame, whether or not the slot can launch.
        const int r1 = engine::random() % 1000;
        if (r1 < kLaunchFrom || targetState_[i] != kTargetIdle) continue;

        engine::Sprite* target = targets_[i];
        // The kind is chosen before the box is measured, so a change of size made here counts in
        // the overlap test.
        chooseKind(target);
        // Draws 51 to 99 take lanes[0] and 0 to 50 take lanes[1], a split of 49 to 51.
        const Lane& lane = engine::random() % 100 >= kFirstLaneFrom ? lanes[0] : lanes[1];
        targetState_[i] = lane.state;
        target->setPosition(lane.start);

        // Never launch into another target, whatever that one is doing.
        const engine::Rect box = target->getBoundingBox();
        // Earlier slots launched in this same call already stand at their start, so a second
        // launch into that lane is called off. The parked slot is idle again and may draw anew on
        // the next call.
        for (std::size_t j = 0; j < targets_.size(); ++j) {
            if (j != i && box.intersectsRect(targets_[j]->getBoundingBox())) {
                ParkTarget(static_cast<int>(i));
                break;
            }
        }
    }
}

// The step is per call, not per second. With direction (1, 0), exit 500 and speed 4, a target at
// 496 moves to 500 and stays, then reaches 504 and is parked. Lane states must differ from
// kTargetIdle, or idle targets would move.
void ShootingGallery::MoveTargets(float speed) {
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        for (const Lane& lane : lanes) {
            if (targetState_[i] != lane.state) continue;
            engine::Sprite* target = targets_[i];
            const engine::Vec2 at = target->getPosition() + lane.direction * speed;
            target->setPosition(at);
            if (Along(at, lane.direction) > lane.exitBeyond)
                ParkTarget(static_cast<int>(i));  // costs nothing
            break;
        }
    }
}

// At s = 0.5 the reach is 25 points, and a distance of exactly 25 does not count. onHit must make
// the target idle, otherwise another flying arrow could score on it in the same pass.
void ShootingGallery::CheckHits(const std::function<void(int target)>& onHit) {
    const float s = host_.designScale;
    for (std::size_t a = 0; a < arrowSprites.size(); ++a) {
        if (arrowState[a] != kArrowFlying) continue;
        engine::Sprite* arrow = arrowSprites[a];
        // The tip is taken once: an arrow may go on to hit further targets in the same frame.
        const engine::Vec2 tip = arrow->getPosition();
        for (std::size_t t = 0; t < targets_.size(); ++t) {
            if (targetState_[t] == kTargetIdle) continue;
            const engine::Vec2 at = targets_[t]->getPosition();
            if (std::hypot(tip.x - at.x, tip.y - at.y) >= kHitRadius * s) continue;

            onHit(static_cast<int>(t));

            arrow->setPosition(targets_[t]->getPosition());
            arrow->setPositionY(kRetiredArrowY);
            // Once free, the arrow is skipped by later calls and can be picked up by the next
            // Reload.
            arrowState[a] = kArrowFree;
            arrow->stopAllActions();
        }
    }
}
