// Balloons: the balloon shoot, second event of the championship. An archer at the left shoots
// horizontally with a single shoot button at balloons rising in two lanes, against a 30-second
// clock. Every pop is worth the multiplier, which grows by one with each pop and falls back to
// zero when an arrow misses; a yellow balloon is worth ten times as much.
//
// The shared skeleton (EventScene) assembles the scene, opens the run and ends it; this class adds
// the archer, the arrow pool, the balloon pool, the clock, the multiplier and the score.
// Create it with Balloons::createScene().
#pragma once

#include <array>
#include <memory>

#include "engine/core/action.h"
#include "events/framework/EventScene.h"

class Balloons : public EventScene {
  public:
    static constexpr int kArrowCount = 20;
    static constexpr int kBalloonCount = 7;

    // arrowState values.
    static constexpr int kArrowFree = 0;
    static constexpr int kArrowOnBow = 1;
    static constexpr int kArrowFlying = 2;
    // balloonState values.
    static constexpr int kBalloonIdle = 0;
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
    int secondsLeft = 30;       // shown as "Time: %d"
    bool clockRunning = true;   // the clock counts down only while set
    int speedFrameCounter = 0;  // frames since the last rise-speed step
    float riseSpeed = 2.0f;     // rise of every balloon per frame, unscaled points
    int multiplier = 0;         // pops since the last detected miss
    bool playing = false;       // from StartRound until GameOver

    // --- nodes ---
    // The archer's tag holds the ready-arrow index: the pool index of the arrow on the bow, or -1.
    engine::Sprite* archer = nullptr;
    engine::Animation drawAnimation;  // "archer1.png" .. "archer4.png", 0.1 s each, once per shot
    std::array<engine::Sprite*, kArrowCount> arrowSprites{};
    std::array<int, kArrowCount> arrowState{};
    // Balloons keep their states and positions across StartGame.
    std::array<engine::Sprite*, kBalloonCount> balloons{};
    std::array<int, kBalloonCount> balloonState{};
    engine::Button* shootButton = nullptr;
    engine::TtfLabel* scoreLabel = nullptr;
    engine::TtfLabel* timeLabel = nullptr;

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
    void DecreaseTime(float elapsed);
    void UpdateTargets();
    void CheckArrowHitTarget();
    void Shoot(engine::Button* pressed);
    void AllocateArrow0(float elapsed);
    void AllocateArrow(int unused);

    int readyArrow() const { return archer->getTag(); }

  private:
    // Where an arrow's tip rests on the bow: (archer x + 60 s, archer y + 150 s).
    engine::Vec2 BowPosition() const;
    // Puts arrow i on the bow, at rest.
    void PlaceOnBow(int i);
    // Sends a balloon (or an arrow) off the field, to (-1000 s, -1000 s).
    engine::Vec2 OffField() const;
};
