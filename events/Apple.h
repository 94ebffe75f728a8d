// Apple: the apple shoot, fourth event of the championship. Ten shots at an apple on the head of a
// man who walks to a new spot after every shot.
//
// This file holds what the event hands to the shared skeleton (EventScene): its table values, its
// scoreboard (score and arrows), its quit button and the start and end of a run. Create it with
// Apple::createScene().
#pragma once

#include <memory>

#include "events/framework/EventScene.h"

class Apple : public EventScene {
  public:
    Apple();
    static std::unique_ptr<engine::Scene> createScene() { return EventScene::MakeScene<Apple>(); }
    static EventConfig Config();

    // --- run state ---
    int roundScore = 0;    // running points of the ten shots; shown as "Score: %d"
    int shotsTaken = 0;    // accepted presses of the shoot button
    int arrowsShot = 0;    // shown as "Arrows: %d"
    bool playing = false;  // from StartRound until GameOver

    engine::TtfLabel* scoreLabel = nullptr;
    engine::TtfLabel* arrowsLabel = nullptr;

    void SetupScore() override;
    void InitSprites() override;
    void InitButtons() override;
    void ResetRun() override;
    void StartRound(float elapsed) override;
    void UpdateScore() override;
    void GameOver(float elapsed) override;
};
