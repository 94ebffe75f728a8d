// Archery: normal archery, the first event of the championship. An archer stands at the left, a
// sight moves up and down at the right, and each press of the shoot button sends an arrow to
// where the sight is at that moment. Three rounds of three shots; the final score is the sum of
// the nine shots (at most 90).
//
// The shared skeleton (EventScene) assembles the scene, opens the run and ends it; this class adds
// the sprites, the sight's motion, the flight and the scoring. Create it with Archery::createScene().
#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/core/action.h"
#include "events/framework/EventScene.h"

class Archery : public EventScene {
  public:
    Archery();
    static std::unique_ptr<engine::Scene> createScene() { return EventScene::MakeScene<Archery>(); }
    static EventConfig Config();

    // --- run state (reset by StartGame) ---
    int roundNumber = 0;     // 1, 2, 3 during the rounds
    int roundScore = 0;      // points of the current round
    int shotsThisRound = 0;  // shots started in this round, and presses refused after the third
    int round1Score = 0, round2Score = 0, round3Score = 0;

    // --- other state ---
    bool arrowInFlight = false;  // from an accepted shot until its landing is processed

    engine::Sprite* archer = nullptr;
    engine::Animation shotAnimation;  // "archer4.png" .. "archer7.png", 0.05 s each, played once
    engine::Sprite* readyArrow = nullptr;
    std::array<engine::Sprite*, 3> stuckArrows{};
    engine::Sprite* sight = nullptr;
    engine::Button* shootButton = nullptr;
    engine::TtfLabel* round1Label = nullptr;
    engine::TtfLabel* round2Label = nullptr;
    engine::TtfLabel* round3Label = nullptr;

    // --- skeleton hooks ---
    void SetupBackground() override;
    void InitSprites() override;
    void InitButtons() override;
    void SetupScore() override;
    void ResetRun() override;
    void StartRound(float elapsed) override;
    void UpdateScore() override;

    // --- gameplay ---
    // Sets the sight moving between its low and high points, `legSeconds` per leg, for ever.
    void MoveSite(float legSeconds);
    void Shoot(engine::Button* pressed);
    void ArrowFinished(engine::Node* arrow);
    void CheckArrowHit(float elapsed);
    // Points for an arrow tip at height `tipY` (window coordinates).
    int CalculateScore(float tipY) const;
    void RoundComplete();
    void RestartRound(float elapsed);

    // The process-wide landing flag: set when the flying arrow reaches its destination.
    static bool ArrowHit();

  private:
    // Where the ready arrow rests on the bow: (90 s, 260 s + d).
    engine::Vec2 BowPosition() const;
};
