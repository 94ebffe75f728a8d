// Apple: the apple shoot, fourth event of the championship. An archer stands at the left; a man with
// an apple on his head walks to a random spot, and a sight then moves up and down at the apple's x.
// Each press of the shoot button sends the one arrow to where the sight is. An apple hit scores a
// growing streak (1, 2, 3, ... for consecutive apple hits), a hit on the man costs 5 points (never
// below 0) and ends the streak. After every shot the man walks to a new spot, and shots are refused
// ("WAIT!") while he walks. Ten shots; the sight gets faster after each of the first nine.
//
// The shared skeleton (EventScene) assembles the scene, opens the run and ends it; this class adds
// the sprites, the man's walks, the sight, the flight and the scoring. Create it with
// Apple::createScene().
#pragma once

#include <memory>
#include <string>

#include "engine/core/action.h"
#include "events/framework/EventScene.h"

namespace engine {
class BitmapLabel;
}

class Apple : public EventScene {
  public:
    Apple();
    static std::unique_ptr<engine::Scene> createScene() { return EventScene::MakeScene<Apple>(); }
    static EventConfig Config();

    // --- run state ---
    int roundScore = 0;          // running points of the ten shots; shown as "Score: %d"; never below 0
    int shotsTaken = 0;          // presses that passed the walking and in-flight checks
    int arrowsShot = 0;          // arrows shot; shown as "Arrows: %d"
    bool arrowInFlight = false;  // the arrow has left the bow and has not been brought back yet
    bool shotResolved = false;   // the current arrow has already hit the apple or the man
    int appleStreak = 0;         // apple hits since the man was last hit (kept across try again)
    float sightSpeed = 2.5f;     // points per frame, unscaled
    int sightDirection = 1;      // +1 up, -1 down
    bool playing = false;        // from StartRound until GameOver: the shoot button is live

    // --- nodes, made once in InitSprites / InitButtons ---
    engine::Sprite* archer = nullptr;
    engine::Sprite* arrow = nullptr;
    engine::Sprite* arrowTip = nullptr;  // invisible; its box is the arrow's hit box
    engine::Sprite* sight = nullptr;
    engine::Sprite* man = nullptr;
    engine::Sprite* manHitBox = nullptr;  // invisible; its box is the man's hit box
    engine::Sprite* apple = nullptr;
    engine::Sprite* speechBubble = nullptr;
    engine::BitmapLabel* speechText = nullptr;
    engine::Button* shootButton = nullptr;
    engine::TtfLabel* scoreLabel = nullptr;
    engine::TtfLabel* arrowsLabel = nullptr;

    engine::Animation aimAnimation;      // "archer1.png" .. "archer4.png", 0.1 s each
    engine::Animation releaseAnimation;  // "archer4.png" .. "archer7.png", 0.05 s each
    engine::Animation walkAnimation;     // "walkman1.png" .. "walkman4.png", 0.1 s each, looped

    // --- skeleton hooks ---
    void SetupScore() override;
    void InitSprites() override;
    void InitButtons() override;
    void ResetRun() override;
    void StartRound(float elapsed) override;
    void UpdateScore() override;
    // GameOver's first steps: the frame step stops and the shoot button goes dead.
    void StopPlay() override;

    // --- gameplay ---
    void SetUpMan();
    void ManArrived(engine::Node* walker);
    void Update(float elapsed);
    void CheckArrowHitStuff(float elapsed);
    void Shoot(engine::Button* pressed);
    void CheckArrowHit(float elapsed);
    void ArrowFinished(engine::Node* flying);
    // Every frame: the bubble and its text follow the man, mirrored with him.
    void UpdateSpeechBubble();
    // Shows the bubble with `text` for 3 s (counted from the latest request).
    void UpdateSpeechBubble(const std::string& text);
    void HideSpeechBubble(float elapsed);

    // The process-wide flags shared by the frame step, the shoot button and the end callbacks of
    // the man's walk and of the arrow's flight.
    static bool ManWalking();
    static bool ManArrivedFlag();
    static bool ArrowLanded();

  private:
    engine::Vec2 ArrowRest() const;
};
