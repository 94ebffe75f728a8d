// TeamEvent: the team event, fifth and last event of the championship. Three archers stand side by
// side at the bottom and shoot straight up, each with a button of its own (or a touch on the
// archer), while targets fly across the screen in two lanes: leftwards in the upper lane,
// rightwards in the lower one. The run lasts until a 30-second clock runs out.
//
// Four kinds of target, told apart by their node tag: normal (1, worth the multiplier), gold (5,
// ten times the multiplier), bomb (10, minus 20 points) and timer (20, adds 0 to 9 seconds). Every
// hit raises the multiplier by one; an arrow that flies off the top loses it ("Multiplier Lost"),
// which is found when the archer reloads, one second after the shot.
//
// The shared skeleton (EventScene) assembles the scene, opens the run and ends it; the shooting
// gallery (ShootingGallery) holds the clock, the scoreboard labels and the arrow pool and moves
// and hit-tests the targets; this class adds the archers, the target pool and its kinds, and the
// scoring. Create it with TeamEvent::createScene(). Motion is counted in points per frame.
#pragma once

#include <array>
#include <memory>

#include "engine/core/action.h"
#include "events/framework/EventScene.h"
#include "events/framework/ShootingGallery.h"

class TeamEvent : public EventScene {
  public:
    static constexpr int kArcherCount = 3;  // index 0 centre, 1 left, 2 right
    static constexpr int kTargetCount = 7;

    // Target kinds, kept in each target's node tag.
    static constexpr int kNormal = 1;
    static constexpr int kGold = 5;
    static constexpr int kBomb = 10;  // also the tag of a target that never launched
    static constexpr int kTimer = 20;

    // targetState values
    static constexpr int kTargetIdle = ShootingGallery::kTargetIdle;
    static constexpr int kFlyingRight = 1;  // lower lane
    static constexpr int kFlyingLeft = -1;  // upper lane

    TeamEvent();
    static std::unique_ptr<engine::Scene> createScene() { return EventScene::MakeScene<TeamEvent>(); }
    static EventConfig Config();

    // --- run state (reset by StartGame) ---
    int speedFrameCounter = 0;  // frames since the last flight-speed step
    float flySpeed = 2.0f;      // horizontal travel of every target per frame, unscaled points
    int multiplier = 0;         // hits since the last detected miss
    bool eventOver = false;     // set by GameOver; while set, Shoot does nothing

    // Each archer's node tag holds the pool index of the arrow on its bow, −1 when none.
    std::array<engine::Sprite*, kArcherCount> archers{};
    engine::Animation drawAnimation;  // "above1.png" .. "above5.png", 0.1 s each, played once a shot
    // The target pool keeps its states and positions across StartGame. A target is hidden until
    // its first launch.
    std::array<engine::Sprite*, kTargetCount> targets{};
    std::array<int, kTargetCount> targetState{};
    // The shoot buttons, left, centre and right (they fire archers 1, 0 and 2).
    std::array<engine::Button*, kArcherCount> shootButtons{};

    // The clock (secondsLeft, clockRunning, DecreaseTime), the scoreboard labels (scoreLabel,
    // timeLabel) and the arrow pool (arrowSprites, arrowState), shared by the three archers.
    ShootingGallery gallery{*this, targets, targetState};

    // --- skeleton hooks ---
    void InitSprites() override;
    void InitButtons() override;
    void SetupScore() override;
    void ResetRun() override;  // StartGame's own steps; the skeleton then opens the run
    void StartRound(float elapsed) override;
    void UpdateScore() override;
    void UpdateScore(float elapsed);  // the same, as a callback
    // GameOver's first steps: the event is over, the frame step and the clock stop and targets
    // freeze where they are.
    void StopPlay() override;
    // Fires every archer whose box (edges included) holds the touch; always takes the touch.
    bool OnTouchBegan(engine::Vec2 location) override;

    // --- gameplay ---
    void Update(float elapsed);
    void UpdateTargets();
    void CheckArrowHitTarget();
    void Shoot1(engine::Button* pressed);  // left button: archer 1
    void Shoot2(engine::Button* pressed);  // centre button: archer 0
    void Shoot3(engine::Button* pressed);  // right button: archer 2
    void Shoot(int archer);
    void AllocateArrow0(float elapsed);
    void AllocateArrow1(float elapsed);
    void AllocateArrow2(float elapsed);
    void AllocateArrow(int archer);

    // The ready-arrow index of an archer (its node tag).
    int ReadyArrow(int archer) const { return gallery.ReadyArrow(archer); }
};
