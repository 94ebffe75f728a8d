#include "events/TeamEvent.h"

#include <cmath>
#include <string>
#include <utility>

#include "engine/assets/assets.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/random.h"
#include "ui/Localise.h"
#include "ui/Numbered.h"
#include "ui/SharedHelpers.h"

namespace {

constexpr int kArcherZ = 10;
constexpr int kArrowZ = 101;
constexpr int kTargetZ = 0;
constexpr int kShootMenuZ = 1000;
constexpr int kButtonTextZ = 1001;
constexpr int kButtonTextTag = 1;
constexpr int kButtonTextSize = 50;
constexpr int kNoArrow = -1;

constexpr int kStartSeconds = 30;
constexpr float kStartFlySpeed = 2.0f;
// The flight speed grows by this once the frame counter has passed kSpeedStepFrames.
constexpr int kSpeedStepFrames = 200;
constexpr float kSpeedStep = 0.25f;
constexpr float kClockPeriod = 1.0f;
constexpr float kReloadDelay = 1.0f;

// Arrows: a shot climbs 900 s in 1 s; above 700 s at the reload it has missed.
constexpr float kShotRise = 900.0f;
constexpr float kShotSeconds = 1.0f;
constexpr float kMissHeight = 700.0f;
constexpr float kBowRaise = 150.0f;
constexpr float kHitRadius = 50.0f;

// Targets: an idle slot launches when r1 = rand() mod 1000 is at least 988.
constexpr int kLaunchFrom = 988;
constexpr float kRightLaneStartX = -100.0f, kRightLaneY = 390.0f, kRightLaneEndX = 1150.0f;  // × s
constexpr float kLeftLaneStartX = 1200.0f, kLeftLaneY = 490.0f;                              // × s
constexpr float kLeftExitX = -100.0f;                                                        // unscaled
constexpr float kParked = -1000.0f;                                                          // × s
constexpr int kBombPoints = -20;
constexpr int kGoldFactor = 10;

const char* TargetImage(int kind) {
    switch (kind) {
        case TeamEvent::kGold:
            return "teamtargetgold.png";
        case TeamEvent::kBomb:
            return "teamtargetbomb.png";
        case TeamEvent::kTimer:
            return "teamtargettimer.png";
        default:
            return "teamtarget.png";
    }
}

// The kind a launch draws from r2 = rand() mod 100: 0-9 bomb, 10-70 normal, 71-80 timer, 81-99 gold.
int KindFor(int r2) {
    if (r2 <= 9) return TeamEvent::kBomb;
    if (r2 >= 81) return TeamEvent::kGold;
    if (r2 <= 70) return TeamEvent::kNormal;
    return TeamEvent::kTimer;
}

}  // namespace

EventConfig TeamEvent::Config() {
    EventConfig c;
    c.instructionTitle = "TEAM EVENT!";
    c.instructionLine = "60 SECONDS - DON'T MISS TO GET MULTIPIER";
    c.instructionTitleRaise = 100;
    c.goldPoints = 300;
    c.silverPoints = 200;
    c.bronzePoints = 100;
    c.hasFirstStart = true;
    c.background = "gamebackteam.png";
    c.backgroundAnchoredAtBottom = true;
    c.listensForTouches = true;
    c.scoreboardFontSize = 40;
    c.continueRaiseOn384 = 30;
    c.endMenuTag = -100;
    c.crowd = {.cheerFrom = 81, .clapFrom = 61};
    return c;
}

TeamEvent::TeamEvent() : EventScene(Config()) {
    drawAnimation = NumberedFrames("above%d.png", 1, 5, 0.1f);
}

engine::Vec2 TeamEvent::BowPosition(int archer) const {
    const engine::Vec2 at = archers[static_cast<std::size_t>(archer)]->getPosition();
    return {at.x, at.y + kBowRaise * designScale};
}

void TeamEvent::ParkTarget(int slot) {
    const float s = designScale;
    targetState[static_cast<std::size_t>(slot)] = kTargetIdle;
    targets[static_cast<std::size_t>(slot)]->setPosition(kParked * s, kParked * s);
}

void TeamEvent::InitSprites() {
    const float s = designScale;
    const float w = winSize.width;
    const float d = static_cast<float>(layoutOffsetY);

    engine::Director::get().assets().addSpriteFrames("above.plist");

    // Centre, right, left: the archers stand 300 s apart on the shooting line.
    const std::pair<int, float> places[] = {{0, w / 2}, {2, w / 2 + 300 * s}, {1, w / 2 - 300 * s}};
    for (auto [index, x] : places) {
        auto archer = engine::Sprite::createFromFile("above1.png");
        archer->setAnchorPoint({0.5f, 0.0f});
        archer->setPosition(x, 60 * s + d);
        archer->setScale(s);
        archers[static_cast<std::size_t>(index)] = addChild(std::move(archer), kArcherZ, kNoArrow);
    }

    AddScoreboardBacking();

    for (engine::Sprite*& slot : arrowSprites) {
        auto arrow = engine::Sprite::createFromFile("arrow.png");
        arrow->setAnchorPoint({1.0f, 0.5f});  // the tip
        arrow->setPosition(-190 * s, d - 260 * s);
        arrow->setScale(s);
        arrow->setRotation(-90.0f);  // pointing up
        slot = addChild(std::move(arrow), kArrowZ);
    }

    for (std::size_t i = 0; i < targets.size(); ++i) {
        auto target = engine::Sprite::createFromFile("teamtarget.png");
        target->setAnchorPoint({0.5f, 0.5f});
        target->setPosition(0, 0);
        target->setScale(s);
        // Hidden until its first launch: at the origin it would peek into the bottom-left corner.
        target->setVisible(false);
        targets[i] = addChild(std::move(target), kTargetZ, kBomb);
        targetState[i] = kTargetIdle;
    }
}

void TeamEvent::InitButtons() {
    const float s = designScale;
    auto menu = std::make_unique<engine::Menu>();
    const std::pair<float, void (TeamEvent::*)(engine::Button*)> buttons[] = {
        {-300 * s, &TeamEvent::Shoot1}, {0, &TeamEvent::Shoot2}, {300 * s, &TeamEvent::Shoot3}};
    for (std::size_t i = 0; i < shootButtons.size(); ++i) {
        auto handler = buttons[i].second;
        auto button = engine::Button::create("butgame.png", "butgame.png",
                                             [this, handler](engine::Button* b) { (this->*handler)(b); });
        button->setScale(s);
        button->setPosition(buttons[i].first, 50 * s);
        shootButtons[i] = menu->addButton(std::move(button));
    }
    menu->setPosition(winSize.width / 2, 0);
    engine::Menu* shootMenu = addChild(std::move(menu), kShootMenuZ);
    for (engine::Button* b : shootButtons)
        Localise::AddTextToButton("SHOOT", b, shootMenu, kButtonTextZ, kButtonTextSize, s, this,
                                  kButtonTextTag);

    AddQuitButton();
}

void TeamEvent::SetupScore() {
    const ScoreboardPair labels = MakeScoreboardPair();
    scoreLabel = labels.left;
    timeLabel = labels.right;
}

void TeamEvent::ResetRun() {
    eventOver = false;
    multiplier = 0;
    speedFrameCounter = 0;
    secondsLeft = kStartSeconds;
    totalScore = 0;
    clockRunning = true;
    flySpeed = kStartFlySpeed;
    arrowState.fill(kArrowFree);
    for (int k = 0; k < kArcherCount; ++k) {
        archers[static_cast<std::size_t>(k)]->setTag(k);
        arrowSprites[static_cast<std::size_t>(k)]->setPosition(BowPosition(k));
        arrowState[static_cast<std::size_t>(k)] = kArrowOnBow;
    }
}

void TeamEvent::StartRound(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::StartRound);
    UpdateScore();
    schedule(&TeamEvent::Update, 0.0f);
    // A fresh timer, so that the first second of the run is a whole one.
    unschedule(&TeamEvent::DecreaseTime);
    schedule(&TeamEvent::DecreaseTime, kClockPeriod);
}

void TeamEvent::Update(float elapsed) {
    (void)elapsed;
    UpdateTargets();
    CheckArrowHitTarget();
    UpdateScore();
    if (speedFrameCounter++ >= kSpeedStepFrames) {
        speedFrameCounter = 0;
        flySpeed += kSpeedStep;
    }
}

void TeamEvent::UpdateTargets() {
    const float s = designScale;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const int r1 = engine::random() % 1000;
        if (r1 < kLaunchFrom || targetState[i] != kTargetIdle) continue;
        const int kind = KindFor(engine::random() % 100);
        engine::Sprite* target = targets[i];
        target->setTag(kind);
        target->setImageFile(TargetImage(kind));
        target->setVisible(true);
        if (engine::random() % 100 >= 51) {
            targetState[i] = kFlyingLeft;
            target->setPosition(kLeftLaneStartX * s, kLeftLaneY * s);
        } else {
            targetState[i] = kFlyingRight;
            target->setPosition(kRightLaneStartX * s, kRightLaneY * s);
        }
        // A launch onto another target's box (whatever its state) is called off.
        const engine::Rect box = target->getBoundingBox();
        for (std::size_t j = 0; j < targets.size(); ++j) {
            if (j != i && box.intersectsRect(targets[j]->getBoundingBox())) {
                ParkTarget(static_cast<int>(i));
                break;
            }
        }
    }

    for (std::size_t i = 0; i < targets.size(); ++i) {
        engine::Sprite* target = targets[i];
        if (targetState[i] == kFlyingLeft) {
            target->setPositionX(target->getPositionX() - flySpeed);
            if (target->getPositionX() < kLeftExitX) ParkTarget(static_cast<int>(i));
        } else if (targetState[i] == kFlyingRight) {
            target->setPositionX(target->getPositionX() + flySpeed);
            if (target->getPositionX() > kRightLaneEndX * s) ParkTarget(static_cast<int>(i));
        }
    }
}

void TeamEvent::CheckArrowHitTarget() {
    const float s = designScale;
    auto& sound = engine::Director::get().sound();
    for (std::size_t a = 0; a < arrowSprites.size(); ++a) {
        if (arrowState[a] != kArrowFlying) continue;
        engine::Sprite* arrow = arrowSprites[a];
        const engine::Vec2 tip = arrow->getPosition();
        // One arrow may go on to hit further targets in the same frame, with the same tip.
        for (std::size_t t = 0; t < targets.size(); ++t) {
            if (targetState[t] == kTargetIdle) continue;
            engine::Sprite* target = targets[t];
            const engine::Vec2 at = target->getPosition();
            if (std::hypot(tip.x - at.x, tip.y - at.y) >= kHitRadius * s) continue;

            ++multiplier;
            int points = 0;
            std::string text;
            switch (target->getTag()) {
                case kGold:
                    sound.playEffect("arrowfire.wav");
                    points = kGoldFactor * multiplier;
                    break;
                case kBomb:
                    sound.playEffect("Explosion2.wav");
                    points = kBombPoints;
                    break;
                case kTimer: {
                    sound.playEffect("success-1.wav");
                    const int bonus = engine::random() % 10;
                    secondsLeft += bonus;
                    text = FormatNumber("+%d seconds", bonus);
                    break;
                }
                default:
                    sound.playEffect("arrowfire.wav");
                    points = multiplier;
                    break;
            }
            if (text.empty()) text = FormatNumber("%d", points);
            SharedHelpers::AnimatedText1(text, at, this, s);

            // Taken out: just past the left exit, so the next UpdateTargets retires it.
            target->setPositionX(kLeftExitX);
            targetState[t] = kFlyingLeft;

            totalScore += points;
            if (totalScore < 0) totalScore = 0;

            arrow->setPosition(target->getPosition());
            arrow->setPositionY(-100);
            arrowState[a] = kArrowFree;
            arrow->stopAllActions();
        }
    }
}

void TeamEvent::UpdateScore() {
    scoreLabel->setString(FormatNumber("Score: %d", totalScore));
    timeLabel->setString(FormatNumber("Time: %d", secondsLeft));
}

void TeamEvent::UpdateScore(float elapsed) {
    (void)elapsed;
    UpdateScore();
}

void TeamEvent::DecreaseTime(float elapsed) {
    (void)elapsed;
    if (!clockRunning) return;
    --secondsLeft;
    UpdateScore();
    if (secondsLeft <= 0) {
        GameOver(0.0f);
        clockRunning = false;
    }
}

void TeamEvent::Shoot1(engine::Button* pressed) {
    (void)pressed;
    Shoot(1);
}

void TeamEvent::Shoot2(engine::Button* pressed) {
    (void)pressed;
    Shoot(0);
}

void TeamEvent::Shoot3(engine::Button* pressed) {
    (void)pressed;
    Shoot(2);
}

void TeamEvent::Shoot(int archer) {
    if (eventOver || archer < 0 || archer >= kArcherCount) return;
    engine::Director::get().sound().playEffect("bow.wav");
    engine::Sprite* shooter = archers[static_cast<std::size_t>(archer)];
    const int i = shooter->getTag();
    if (i < 0) return;
    shooter->setTag(kNoArrow);
    arrowSprites[static_cast<std::size_t>(i)]->runAction(
        engine::moveBy(kShotSeconds, {0, kShotRise * designScale}));
    shooter->runAction(engine::animate(drawAnimation));
    arrowState[static_cast<std::size_t>(i)] = kArrowFlying;
    switch (archer) {
        case 0:
            schedule(&TeamEvent::AllocateArrow0, kReloadDelay);
            break;
        case 1:
            schedule(&TeamEvent::AllocateArrow1, kReloadDelay);
            break;
        default:
            schedule(&TeamEvent::AllocateArrow2, kReloadDelay);
            break;
    }
}

void TeamEvent::AllocateArrow0(float elapsed) {
    (void)elapsed;
    unschedule(&TeamEvent::AllocateArrow0);
    AllocateArrow(0);
}

void TeamEvent::AllocateArrow1(float elapsed) {
    (void)elapsed;
    unschedule(&TeamEvent::AllocateArrow1);
    AllocateArrow(1);
}

void TeamEvent::AllocateArrow2(float elapsed) {
    (void)elapsed;
    unschedule(&TeamEvent::AllocateArrow2);
    AllocateArrow(2);
}

void TeamEvent::AllocateArrow(int archer) {
    const float s = designScale;
    for (std::size_t i = 0; i < arrowSprites.size(); ++i) {
        engine::Sprite* arrow = arrowSprites[i];
        if (arrow->getPositionY() > kMissHeight * s) {
            // Flew off the top without a hit: the multiplier is lost.
            arrowState[i] = kArrowFree;
            arrow->stopAllActions();
            multiplier = 0;
            SharedHelpers::AnimatedText1("Multiplier Lost", {winSize.width / 2, winSize.height - 50 * s},
                                         this, s / 2);
        }
        if (arrowState[i] == kArrowFree) {
            arrowState[i] = kArrowOnBow;
            archers[static_cast<std::size_t>(archer)]->setTag(static_cast<int>(i));
            arrow->setPosition(BowPosition(archer));
            return;
        }
    }
}

void TeamEvent::StopPlay() {
    eventOver = true;
    unschedule(&TeamEvent::Update);
    // The clock stops too: left running, it would count down behind the requirement panel of a
    // try again in a championship and end that run before it began.
    unschedule(&TeamEvent::DecreaseTime);
}

bool TeamEvent::OnTouchBegan(engine::Vec2 location) {
    for (int k = 0; k < kArcherCount; ++k)
        if (archers[static_cast<std::size_t>(k)]->getWorldBoundingBox().containsPoint(location)) Shoot(k);
    return true;
}
