// Balloons: the balloon shoot, second event of the championship. An archer at the left shoots
// horizontally at balloons rising in two lanes, against a 30-second clock.
//
// This file holds what the event hands to the shared skeleton (EventScene): its table values, its
// scoreboard (score and time), its quit button and the start and end of a run. Create it with
// Balloons::createScene().
#pragma once

#include <memory>

#include "events/framework/EventScene.h"

class Balloons : public EventScene {
  public:
    Balloons();
    static std::unique_ptr<engine::Scene> createScene() { return EventScene::MakeScene<Balloons>(); }
    static EventConfig Config();

    // --- run state ---
    int secondsLeft = 30;      // shown as "Time: %d"
    bool clockRunning = true;  // the clock counts down only while set
    bool playing = false;      // from StartRound until GameOver

    engine::TtfLabel* scoreLabel = nullptr;
    engine::TtfLabel* timeLabel = nullptr;

    void SetupScore() override;
    void InitSprites() override;
    void InitButtons() override;
    void ResetRun() override;
    void StartRound(float elapsed) override;
    void UpdateScore() override;
    void GameOver(float elapsed) override;
};
