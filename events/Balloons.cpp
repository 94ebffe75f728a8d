#include "events/Balloons.h"

#include "engine/assets/assets.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/menu.h"
#include "engine/core/random.h"
#include "ui/Numbered.h"
#include "ui/SharedHelpers.h"

namespace {

constexpr int kBalloonZ = 0;

constexpr float kStartRiseSpeed = 2.0f;
// The rise speed grows by this once the frame counter has passed this many frames.
constexpr float kRiseSpeedStep = 0.125f;
constexpr int kFramesPerSpeedStep = 300;
// A launch is yellow when rand() mod 100 is at most this.
constexpr int kYellowUpTo = 9;
constexpr int kYellowFactor = 10;
// The pop burst takes the balloon's colour.
constexpr engine::Color3B kRedBurst{0xE6, 0x39, 0x46};
constexpr engine::Color3B kYellowBurst{0xFF, 0xD2, 0x3F};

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

void Balloons::InitSprites() {
    const float s = designScale;
    const float d = static_cast<float>(layoutOffsetY);

    engine::Director::get().assets().addSpriteFrames("archer.plist");
    engine::Director::get().assets().addSpriteFrames("pop.plist");

    auto archerSprite = engine::Sprite::createFromFile("archer1.png");
    archerSprite->setAnchorPoint({0.5f, 0.0f});
    archerSprite->setPosition(100 * s, 320 * s + d);
    archerSprite->setScale(s);
    archer = addChild(std::move(archerSprite), kArcherZ, ShootingGallery::kNoArrow);
    gallery.shooters = std::span(&archer, 1);
    gallery.bowOffset = {60 * s, 150 * s};

    AddScoreboardBacking();
    gallery.MakeArrows(0.0f);

    for (engine::Sprite*& slot : balloons) {
        auto balloon = engine::Sprite::createFromFile("balloon.png");
        balloon->setAnchorPoint({0.5f, 0.5f});
        balloon->setPosition(-100, -100);
        balloon->setScale(s / 2);
        slot = addChild(std::move(balloon), kBalloonZ, kNeverLaunched);
    }
    balloonState.fill(kBalloonIdle);

    // Both lanes rise from below the window; a balloon above 800 s has escaped.
    gallery.lanes = {{{kBalloonLaneA, {500 * s, -200 * s}, {0, 1}, 800 * s},
                      {kBalloonLaneB, {600 * s, -200 * s}, {0, 1}, 800 * s}}};
}

void Balloons::InitButtons() {
    shootButton = AddShootButton([this](engine::Button* b) { Shoot(b); });
    AddQuitButton();
}

void Balloons::SetupScore() {
    gallery.SetupScore();
}

void Balloons::ResetRun() {
    multiplier = 0;
    speedFrameCounter = 0;
    gallery.ResetClock();
    totalScore = 0;
    riseSpeed = kStartRiseSpeed;
    playing = false;
    // The run starts with an arrow on the bow; a reload still pending from a shot of the previous
    // run would put a second one there.
    unschedule(&Balloons::AllocateArrow0);
    gallery.ResetArrows();
}

void Balloons::StartRound(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::StartRound);
    UpdateScore();
    playing = true;
    schedule(&Balloons::Update, 0.0f);
    gallery.StartClock();
}

void Balloons::UpdateScore() {
    gallery.UpdateScore(totalScore);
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
    // A popped balloon rests at y = -100, which is the launch height at the design scale: a launch
    // into its lane is called off.
    gallery.LaunchTargets([](engine::Sprite* balloon) {
        if (engine::random() % 100 <= kYellowUpTo) {
            balloon->setTag(kYellowBalloon);
            balloon->setImageFile("balloonyellow.png");
        } else {
            balloon->setTag(kPlainBalloon);
            balloon->setImageFile("balloon.png");
        }
    });
    gallery.MoveTargets(riseSpeed);  // escaping costs nothing
}

void Balloons::CheckArrowHitTarget() {
    const float s = designScale;
    auto& sound = engine::Director::get().sound();
    gallery.CheckHits([&](int slot) {
        engine::Sprite* balloon = balloons[static_cast<std::size_t>(slot)];
        ++multiplier;
        sound.playEffect("pop.wav");
        const int points = balloon->getTag() == kYellowBalloon ? kYellowFactor * multiplier : multiplier;
        SharedHelpers::AnimatedText1(FormatNumber("+%d", points), balloon->getPosition(), this, s);
        gallery.Burst("pop%d.png", balloon->getPosition(),
                      balloon->getTag() == kYellowBalloon ? kYellowBurst : kRedBurst);

        // Popped where it is: it rests below the window, idle, until its slot launches again.
        balloon->setPositionY(-100);
        balloonState[static_cast<std::size_t>(slot)] = kBalloonIdle;
        totalScore += points;
    });
}

void Balloons::Shoot(engine::Button* pressed) {
    (void)pressed;
    const float s = designScale;
    if (!gallery.Fire(0,
                      engine::sequence(engine::moveBy(0.2f, {-20, 0}), engine::moveBy(1.0f, {1200 * s, 0}))))
        return;
    archer->runAction(engine::animate(drawAnimation));
    engine::Director::get().sound().playEffect("bow.wav");
    schedule(&Balloons::AllocateArrow0, ShootingGallery::kReloadDelay);
}

void Balloons::AllocateArrow0(float elapsed) {
    (void)elapsed;
    unschedule(&Balloons::AllocateArrow0);
    AllocateArrow(0);
}

void Balloons::AllocateArrow(int unused) {
    (void)unused;
    const float s = designScale;
    // An arrow past 950 s has missed: the multiplier is lost, silently.
    gallery.Reload(
        0, [s](const engine::Sprite* arrow) { return arrow->getPositionX() > 950 * s; },
        [this] { multiplier = 0; });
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
    gallery.StopClock();
    playing = false;
}
