// TeamEvent: the team event, fifth and last event of the championship. Three archers at the
// bottom shoot straight up at targets flying across the screen, against a 30-second clock.
//
// This file holds what the event hands to the shared skeleton (EventScene): its table values, its
// scoreboard (score and time), its quit button and the start and end of a run. Its continue
// button after a medal opens the championship results. Create it with TeamEvent::createScene().
#pragma once

#include <memory>

#include "events/framework/EventScene.h"

class TeamEvent : public EventScene {
  public:
    TeamEvent();
    static std::unique_ptr<engine::Scene> createScene() { return EventScene::MakeScene<TeamEvent>(); }
    static EventConfig Config();

    // --- run state ---
    int secondsLeft = 30;      // shown as "Time: %d"
    bool clockRunning = true;  // the clock counts down only while set
    bool eventOver = false;    // set by GameOver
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
    // Every touch that reaches the event (not a button) is taken by it.
    bool OnTouchBegan(engine::Vec2 location) override;
};
