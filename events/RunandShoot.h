// RunandShoot: archery hurdles, third event of the championship. An archer runs at a fixed place
// near the left edge while the world scrolls left under him, ever faster. One obstacle keeps
// coming back from the right, either a hurdle to jump or a target on a stand to shoot down; the
// run ends at the first collision with a standing obstacle. The n-th target hit is worth n points.
// The player starts with 20 arrows and can collect a pickup worth three more.
//
// The shared skeleton (EventScene) assembles the scene, opens the run and ends it; this class adds
// the sprites, the scrolling world, the jump, the shots, the hit and collision tests and the score.
// All motion is counted per frame. Create it with RunandShoot::createScene().
#pragma once

#include <array>
#include <memory>

#include "engine/core/action.h"
#include "events/framework/EventScene.h"

class RunandShoot : public EventScene {
  public:
    RunandShoot();
    static std::unique_ptr<engine::Scene> createScene() { return EventScene::MakeScene<RunandShoot>(); }
    static EventConfig Config();

    static constexpr int kArrowSlots = 10;  // pooled arrow sprites; only the first three are launched
    static constexpr int kLaunchedSlots = 3;

    // Arrow slot states.
    static constexpr int kArrowIdle = 0;
    static constexpr int kArrowFlying = 1;
    static constexpr int kArrowStuck = 2;

    // The two scrolling background pieces carry these tags.
    static constexpr int kBackPieceA = -60;
    static constexpr int kBackPieceB = -70;

    // --- run state (reset by StartGame / StartRound) ---
    float scrollSpeed = 12.0f;  // the world moves scrollSpeed × s points per frame
    int speedFrameCounter = 0;  // frames since the last speed-up
    bool worldRunning = true;   // the world scrolls and collisions are tested; false from the crash on
    bool jumping = false;
    float jumpVelocity = 0.0f;  // runner's vertical speed, points per frame (unscaled)
    int targetsHit = 0;         // the latest hit was worth this many points
    int arrowsLeft = 20;        // shown as "Arrows: %d"; no upper limit
    int arrowSlot = 0;          // pool slot of the next arrow to launch: 0, 1, 2
    std::array<int, kArrowSlots> arrowState{};
    bool playing = false;  // from StartRound until GameOver

    // --- nodes (children of the layer, made once by InitSprites) ---
    engine::Sprite* runner = nullptr;  // anchor (0.5, 0): its position is the runner's feet
    engine::Sprite* bow = nullptr;
    engine::Sprite* readyArrow = nullptr;  // hidden for 0.1 s after a shot: the fire-rate gate
    std::array<engine::Sprite*, kArrowSlots> arrowSprites{};  // anchor (1, 1): position = tip
    engine::Sprite* runnerHitBox = nullptr;                   // invisible collision box
    engine::Sprite* obstacle = nullptr;                       // hurdle or target on a stand
    engine::Sprite* arrowPickup = nullptr;                    // the "+3 Arrows" pickup
    engine::Button* jumpButton = nullptr;
    engine::Button* shootButton = nullptr;
    engine::TtfLabel* scoreLabel = nullptr;
    engine::TtfLabel* arrowsLabel = nullptr;

    engine::Animation runAnimation;   // "runno1.png" .. "runno9.png", 0.1 s each, forever
    engine::Animation bowAnimation;   // "bow1.png" .. "bow6.png", 0.05 s each, once per shot
    engine::Animation fallAnimation;  // "fall1.png" .. "fall6.png", 0.1 s each, once at the crash

    // --- skeleton hooks ---
    void SetupScore() override;
    void InitSprites() override;
    void InitButtons() override;
    void InitScrollingBackground() override;
    void ResetRun() override;
    void StartRound(float elapsed) override;
    void UpdateScore() override;
    // GameOver's first steps: the frame step stops and the fallen runner lies still.
    void StopPlay() override;

    // --- gameplay ---
    void Update(float elapsed);  // the frame step
    void UpdateScrollingBackground();
    void CheckArrowHitTarget();
    void CheckCollision();
    void StartJump(engine::Button* pressed);
    void Shoot(engine::Button* pressed);
    void ResetArrow(float elapsed);
    void ArrowLeftBow(float elapsed);

    // True from a shot until 0.1 s after it: a jump then carries the arrow just shot with it.
    // One copy per process, cleared by every StartRound.
    static bool ArrowOnBow();
    // True while the buttons act: from StartRound until the crash.
    bool InPlay() const { return playing && worldRunning; }
};
