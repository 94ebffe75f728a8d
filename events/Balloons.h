// Balloons: the balloon shoot, second event of the championship. An archer at the left shoots
// horizontally with a single shoot button at balloons rising in two lanes, against a 30-second
// clock. Every pop is worth the multiplier, which grows by one with each pop and falls back to
// zero when an arrow misses; a yellow balloon is worth ten times as much.
//
// The shared skeleton (EventScene) assembles the scene, opens the run and ends it; the shooting
// gallery (ShootingGallery) holds the clock, the scoreboard labels and the arrow pool and moves
// and hit-tests the balloons; this class adds the archer, the balloon pool, the multiplier and the
// score. Create it with Balloons::createScene().
#pragma once

#include <array>
#include <memory>

#include "engine/core/action.h"
#include "events/framework/EventScene.h"
#include "events/framework/ShootingGallery.h"

class Balloons : public EventScene {
  public:
    static constexpr int kBalloonCount = 7;

    // balloonState values.
    static constexpr int kBalloonIdle = ShootingGallery::kTargetIdle;
    static constexpr int kBalloonLaneA = 1;  // rising at x = 500 s
    static constexpr int kBalloonLaneB = 2;  // rising at x = 600 s
    // Balloon node tags: the kind (and so the worth) of a balloon.
    static constexpr int kPlainBalloon = 1;
    static constexpr int kYellowBalloon = 5;
    static constexpr int kNeverLaunched = 10;

    Balloons();
    static std::unique_ptr<engine::Scene> createScene() { return EventScene::MakeScene<Balloons>(); }
    static EventConfig Config();

    // --- run state (reset by StartGame) ---
    int speedFrameCounter = 0;  // frames since the last rise-speed step
    float riseSpeed = 2.0f;     // rise of every balloon per frame, unscaled points
    int multiplier = 0;         // pops since the last detected miss
    bool playing = false;       // from StartRound until GameOver

    // --- nodes ---
    // The archer's tag holds the ready-arrow index: the pool index of the arrow on the bow, or -1.
    engine::Sprite* archer = nullptr;
    engine::Animation drawAnimation;  // "archer1.png" .. "archer4.png", 0.1 s each, once per shot
    // Balloons keep their states and positions across StartGame.
    std::array<engine::Sprite*, kBalloonCount> balloons{};
    std::array<int, kBalloonCount> balloonState{};
    engine::Button* shootButton = nullptr;

    // The clock (secondsLeft, clockRunning, DecreaseTime), the scoreboard labels (scoreLabel,
    // timeLabel) and the arrow pool (arrowSprites, arrowState).
    ShootingGallery gallery{*this, balloons, balloonState};

    // --- skeleton hooks ---
    void InitSprites() override;
    void InitButtons() override;
    void SetupScore() override;
    void ResetRun() override;
    void StartRound(float elapsed) override;
    void UpdateScore() override;
    // GameOver's first steps: the frame step and the clock stop; balloons freeze where they are.
    void StopPlay() override;
    // A touch that begins inside the archer's box (edges included) fires the ready arrow.
    bool OnTouchBegan(engine::Vec2 location) override;
    void OnTouchEnded(engine::Vec2 location) override;

    // --- gameplay ---
    void Update(float elapsed);
    void UpdateTargets();
    void CheckArrowHitTarget();
    void Shoot(engine::Button* pressed);
    void AllocateArrow0(float elapsed);
    void AllocateArrow(int unused);

    int readyArrow() const { return gallery.ReadyArrow(0); }
};
