// RunandShoot: archery hurdles, third event of the championship. A runner jumps hurdles and shoots
// targets on stands while the world scrolls ever faster.
//
// This file holds what the event hands to the shared skeleton (EventScene): its table values, its
// still and scrolling backgrounds, its scoreboard (score and arrows), its quit button and the start
// and end of a run. Create it with RunandShoot::createScene().
#pragma once

#include <memory>

#include "events/framework/EventScene.h"

class RunandShoot : public EventScene {
  public:
    RunandShoot();
    static std::unique_ptr<engine::Scene> createScene() { return EventScene::MakeScene<RunandShoot>(); }
    static EventConfig Config();

    // --- run state ---
    float scrollSpeed = 12.0f;  // the world moves scrollSpeed × s points per frame
    bool worldRunning = true;   // the world scrolls until the crash
    int targetsHit = 0;
    int arrowsLeft = 20;   // shown as "Arrows: %d"
    bool playing = false;  // from StartRound until GameOver

    engine::TtfLabel* scoreLabel = nullptr;
    engine::TtfLabel* arrowsLabel = nullptr;

    // The two scrolling background pieces carry these tags.
    static constexpr int kBackPieceA = -60;
    static constexpr int kBackPieceB = -70;

    void SetupScore() override;
    void InitSprites() override;
    void InitButtons() override;
    void InitScrollingBackground() override;
    void ResetRun() override;
    void StartRound(float elapsed) override;
    void UpdateScore() override;
    void GameOver(float elapsed) override;
};
