#include "events/Balloons.h"

#include <cmath>
#include <string>

#include "engine/assets/assets.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/random.h"
#include "ui/Numbered.h"
#include "ui/SharedHelpers.h"

namespace {

constexpr int kArcherZ = 10;
constexpr int kArrowZ = 101;
constexpr int kBalloonZ = 0;
constexpr int kButtonZ = 1000;

constexpr int kStartSeconds = 30;
constexpr float kStartRiseSpeed = 2.0f;
// The rise speed grows by this once the frame counter has passed this many frames.
constexpr float kRiseSpeedStep = 0.125f;
constexpr int kFramesPerSpeedStep = 300;
// An idle slot launches when rand() mod 1000 is at least this: 12 chances in 1000 per frame.
constexpr int kLaunchFrom = 988;
// A launch is yellow when rand() mod 100 is at most this, and takes lane A from this on.
constexpr int kYellowUpTo = 9;
constexpr int kLaneAFrom = 51;
constexpr int kYellowFactor = 10;
// The reload follows each shot after this long; so does the miss check.
constexpr float kReloadDelay = 1.0f;
constexpr float kClockPeriod = 1.0f;

}  // namespace

EventConfig Balloons::Config() {
    EventConfig c;
    c.instructionTitle = "BALLOON SHOOT!";
    c.instructionLine = "60 SECONDS - DON'T MISS TO INCREASE MULTIPLIER";
    c.instructionTitleRaise = 100;
    c.goldPoints = 60;
    c.silverPoints = 40;
    c.bronzePoints = 20;
    c.hasFirstStart = true;
    c.background = "gamebackballoons.png";
    c.backgroundAnchoredAtBottom = true;
    c.listensForTouches = true;
    c.scoreboardFontSize = 40;
    c.continueRaiseOn384 = 30;
    c.endMenuTag = -100;
    c.crowd = {.cheerFrom = 31, .clapFrom = 10};
    return c;
}

Balloons::Balloons() : EventScene(Config()) {
    drawAnimation = NumberedFrames("archer%d.png", 1, 4, 0.1f);
}

engine::Vec2 Balloons::BowPosition() const {
    const float s = designScale;
    const engine::Vec2 a = archer->getPosition();
    return {a.x + 60 * s, a.y + 150 * s};
}

engine::Vec2 Balloons::OffField() const {
    return {-1000 * designScale, -1000 * designScale};
}

void Balloons::PlaceOnBow(int i) {
    engine::Sprite* arrow = arrowSprites[static_cast<std::size_t>(i)];
    // An arrow that still carried a flight (one that was flying when the run was reset) must not
    // drift away from the bow.
    arrow->stopAllActions();
    arrow->setPosition(BowPosition());
    arrowState[static_cast<std::size_t>(i)] = kArrowOnBow;
    archer->setTag(i);
}

void Balloons::InitSprites() {
    const float s = designScale;
    const float d = static_cast<float>(layoutOffsetY);

    engine::Director::get().assets().addSpriteFrames("archer.plist");

    auto archerSprite = engine::Sprite::createFromFile("archer1.png");
    archerSprite->setAnchorPoint({0.5f, 0.0f});
    archerSprite->setPosition(100 * s, 320 * s + d);
    archerSprite->setScale(s);
    archer = addChild(std::move(archerSprite), kArcherZ, -1);

    AddScoreboardBacking();

    for (engine::Sprite*& slot : arrowSprites) {
        auto arrow = engine::Sprite::createFromFile("arrow.png");
        arrow->setAnchorPoint({1.0f, 0.5f});
        arrow->setPosition(-190 * s, d - 260 * s);
        arrow->setScale(s);
        arrow->setRotation(0.0f);
        slot = addChild(std::move(arrow), kArrowZ);
    }
    arrowState.fill(kArrowFree);

    for (engine::Sprite*& slot : balloons) {
        auto balloon = engine::Sprite::createFromFile("balloon.png");
        balloon->setAnchorPoint({0.5f, 0.5f});
        balloon->setPosition(-100, -100);
        balloon->setScale(s / 2);
        slot = addChild(std::move(balloon), kBalloonZ, kNeverLaunched);
    }
    balloonState.fill(kBalloonIdle);
}

void Balloons::InitButtons() {
    const float s = designScale;
    auto menu = std::make_unique<engine::Menu>();
    shootButton = menu->addButton(
        engine::Button::create("shoot.png", "shootpressed.png", [this](engine::Button* b) { Shoot(b); }));
    menu->setScale(s);
    menu->setAnchorPoint({0.0f, 0.0f});
    menu->setPosition(winSize.width - 100 * s, 70 * s);
    addChild(std::move(menu), kButtonZ);

    AddQuitButton();
}

void Balloons::SetupScore() {
    const ScoreboardPair labels = MakeScoreboardPair();
    scoreLabel = labels.left;
    timeLabel = labels.right;
}

void Balloons::ResetRun() {
    multiplier = 0;
    speedFrameCounter = 0;
    secondsLeft = kStartSeconds;
    totalScore = 0;
    clockRunning = true;
    riseSpeed = kStartRiseSpeed;
    playing = false;
    arrowState.fill(kArrowFree);
    // The run starts with an arrow on the bow; a reload still pending from a shot of the previous
    // run would put a second one there.
    unschedule(&Balloons::AllocateArrow0);
    PlaceOnBow(0);
}

void Balloons::StartRound(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::StartRound);
    UpdateScore();
    playing = true;
    schedule(&Balloons::Update, 0.0f);
    schedule(&Balloons::DecreaseTime, kClockPeriod);
}

void Balloons::UpdateScore() {
    scoreLabel->setString(FormatNumber("Score: %d", totalScore));
    timeLabel->setString(FormatNumber("Time: %d", secondsLeft));
}

void Balloons::Update(float elapsed) {
    (void)elapsed;
    UpdateTargets();
    CheckArrowHitTarget();
    UpdateScore();

    // The counter is compared before it is advanced, so a step comes every 301 frames.
    if (speedFrameCounter++ >= kFramesPerSpeedStep) {
        speedFrameCounter = 0;
        riseSpeed += kRiseSpeedStep;
    }
}

void Balloons::UpdateTargets() {
    const float s = designScale;

    for (int i = 0; i < kBalloonCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        // One draw per slot per frame, whether or not the slot can launch.
        const int r1 = engine::random() % 1000;
        if (r1 < kLaunchFrom || balloonState[slot] != kBalloonIdle) continue;

        engine::Sprite* balloon = balloons[slot];
        if (engine::random() % 100 <= kYellowUpTo) {
            balloon->setTag(kYellowBalloon);
            balloon->setImageFile("balloonyellow.png");
        } else {
            balloon->setTag(kPlainBalloon);
            balloon->setImageFile("balloon.png");
        }
        if (engine::random() % 100 >= kLaneAFrom) {
            balloonState[slot] = kBalloonLaneA;
            balloon->setPosition(500 * s, -200 * s);
        } else {
            balloonState[slot] = kBalloonLaneB;
            balloon->setPosition(600 * s, -200 * s);
        }

        // Never launch into another balloon, whatever that one is doing (a popped one rests at
        // y = -100, which is the launch height at the design scale).
        const engine::Rect box = balloon->getBoundingBox();
        for (int j = 0; j < kBalloonCount; ++j) {
            if (j == i) continue;
            if (box.intersectsRect(balloons[static_cast<std::size_t>(j)]->getBoundingBox())) {
                balloonState[slot] = kBalloonIdle;
                balloon->setPosition(OffField());
                break;
            }
        }
    }

    for (int i = 0; i < kBalloonCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        if (balloonState[slot] != kBalloonLaneA && balloonState[slot] != kBalloonLaneB) continue;
        engine::Sprite* balloon = balloons[slot];
        const float y = balloon->getPositionY() + riseSpeed;
        balloon->setPositionY(y);
        if (y > 800 * s) {  // escaped: costs nothing
            balloonState[slot] = kBalloonIdle;
            balloon->setPosition(OffField());
        }
    }
}

void Balloons::CheckArrowHitTarget() {
    const float s = designScale;
    auto& sound = engine::Director::get().sound();

    for (int a = 0; a < kArrowCount; ++a) {
        const auto arrowSlot = static_cast<std::size_t>(a);
        if (arrowState[arrowSlot] != kArrowFlying) continue;
        engine::Sprite* arrow = arrowSprites[arrowSlot];
        // The tip is taken once: an arrow may pop several balloons in the same frame.
        const engine::Vec2 tip = arrow->getPosition();

        for (int b = 0; b < kBalloonCount; ++b) {
            const auto slot = static_cast<std::size_t>(b);
            if (balloonState[slot] == kBalloonIdle) continue;
            engine::Sprite* balloon = balloons[slot];
            const engine::Vec2 at = balloon->getPosition();
            if (std::hypot(tip.x - at.x, tip.y - at.y) >= 50 * s) continue;

            ++multiplier;
            sound.playEffect("pop.wav");
            const int points = balloon->getTag() == kYellowBalloon ? kYellowFactor * multiplier : multiplier;
            SharedHelpers::AnimatedText1(FormatNumber("+%d", points), at, this, s);

            balloon->setPositionY(-100);
            balloonState[slot] = kBalloonIdle;
            totalScore += points;

            arrow->setPosition(balloon->getPosition());
            arrow->setPositionY(-100);
            arrowState[arrowSlot] = kArrowFree;
            arrow->stopAllActions();
        }
    }
}

void Balloons::DecreaseTime(float elapsed) {
    (void)elapsed;
    if (!clockRunning) return;
    --secondsLeft;
    UpdateScore();
    if (secondsLeft <= 0) {
        GameOver(0.0f);
        clockRunning = false;
    }
}

void Balloons::Shoot(engine::Button* pressed) {
    (void)pressed;
    const int k = readyArrow();
    if (k < 0) return;
    archer->setTag(-1);

    const float s = designScale;
    engine::Sprite* arrow = arrowSprites[static_cast<std::size_t>(k)];
    arrow->runAction(engine::sequence(engine::moveBy(0.2f, {-20, 0}), engine::moveBy(1.0f, {1200 * s, 0})));
    archer->runAction(engine::animate(drawAnimation));

    arrowState[static_cast<std::size_t>(k)] = kArrowFlying;
    engine::Director::get().sound().playEffect("bow.wav");
    schedule(&Balloons::AllocateArrow0, kReloadDelay);
}

void Balloons::AllocateArrow0(float elapsed) {
    (void)elapsed;
    unschedule(&Balloons::AllocateArrow0);
    AllocateArrow(0);
}

void Balloons::AllocateArrow(int unused) {
    (void)unused;
    const float s = designScale;
    for (int i = 0; i < kArrowCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        engine::Sprite* arrow = arrowSprites[slot];
        if (arrow->getPositionX() > 950 * s) {  // missed: the multiplier is lost, silently
            arrowState[slot] = kArrowFree;
            arrow->stopAllActions();
            multiplier = 0;
        }
        if (arrowState[slot] == kArrowFree) {
            PlaceOnBow(i);
            return;
        }
    }
}

bool Balloons::OnTouchBegan(engine::Vec2 location) {
    if (readyArrow() < 0) return false;
    if (!archer->getWorldBoundingBox().containsPoint(location)) return false;
    Shoot(nullptr);
    return true;
}

void Balloons::OnTouchEnded(engine::Vec2 location) {
    (void)location;
}

void Balloons::StopPlay() {
    unschedule(&Balloons::Update);
    unschedule(&Balloons::DecreaseTime);
    playing = false;
}
