#include "events/TeamEvent.h"

#include <string>
#include <utility>

#include "engine/assets/assets.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/menu.h"
#include "engine/core/random.h"
#include "events/framework/EventKeys.h"
#include "ui/Numbered.h"
#include "ui/SharedHelpers.h"

namespace {

constexpr int kTargetZ = 0;

constexpr float kStartFlySpeed = 2.0f;
// The flight speed grows by this once the frame counter has passed kSpeedStepFrames.
constexpr int kSpeedStepFrames = 200;
constexpr float kSpeedStep = 0.25f;

// Arrows: a shot climbs 900 s in 1 s; above 700 s at the reload it has missed.
constexpr float kShotRise = 900.0f;
constexpr float kShotSeconds = 1.0f;
constexpr float kMissHeight = 700.0f;
constexpr float kBowRaise = 150.0f;

// Targets fly left in the upper lane and right in the lower one.
constexpr float kRightLaneStartX = -100.0f, kRightLaneY = 390.0f, kRightLaneEndX = 1150.0f;  // × s
constexpr float kLeftLaneStartX = 1200.0f, kLeftLaneY = 490.0f;                              // × s
constexpr float kLeftExitX = -100.0f;                                                        // unscaled
constexpr int kBombPoints = -20;
constexpr int kGoldFactor = 10;
// A bomb's hit burst is the scoreboard's orange; every other hit shows the burst as drawn.
constexpr engine::Color3B kBombBurst{0xFF, 0x86, 0x0D};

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

void TeamEvent::InitSprites() {
    const float s = designScale;
    const float w = winSize.width;
    const float d = static_cast<float>(layoutOffsetY);

    engine::Director::get().assets().addSpriteFrames("above.plist");
    engine::Director::get().assets().addSpriteFrames("hit.plist");

    // Centre, right, left: the archers stand 300 s apart on the shooting line.
    const std::pair<int, float> places[] = {{0, w / 2}, {2, w / 2 + 300 * s}, {1, w / 2 - 300 * s}};
    for (auto [index, x] : places) {
        auto archer = engine::Sprite::createFromFile("above1.png");
        archer->setAnchorPoint({0.5f, 0.0f});
        archer->setPosition(x, 60 * s + d);
        archer->setScale(s);
        archers[static_cast<std::size_t>(index)] =
            addChild(std::move(archer), kArcherZ, ShootingGallery::kNoArrow);
    }
    gallery.shooters = archers;
    gallery.bowOffset = {0, kBowRaise * s};

    AddScoreboardBacking();
    gallery.MakeArrows(-90.0f);  // pointing up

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

    gallery.lanes = {{{kFlyingLeft, {kLeftLaneStartX * s, kLeftLaneY * s}, {-1, 0}, -kLeftExitX},
                      {kFlyingRight, {kRightLaneStartX * s, kRightLaneY * s}, {1, 0}, kRightLaneEndX * s}}};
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
        button->setKeys(EventKeys::kArchers[i]);
        shootButtons[i] = menu->addButton(std::move(button));
    }
    menu->setPosition(winSize.width / 2, 0);
    engine::Menu* shootMenu = addChild(std::move(menu), kButtonZ);
    for (engine::Button* b : shootButtons) AddButtonCaption("SHOOT", b, shootMenu);

    AddQuitButton();
}

void TeamEvent::SetupScore() {
    gallery.SetupScore();
}

void TeamEvent::ResetRun() {
    eventOver = false;
    multiplier = 0;
    speedFrameCounter = 0;
    gallery.ResetClock();
    totalScore = 0;
    flySpeed = kStartFlySpeed;
    gallery.ResetArrows();
}

void TeamEvent::StartRound(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::StartRound);
    UpdateScore();
    schedule(&TeamEvent::Update, 0.0f);
    gallery.StartClock();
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
    gallery.LaunchTargets([](engine::Sprite* target) {
        const int kind = KindFor(engine::random() % 100);
        target->setTag(kind);
        target->setImageFile(TargetImage(kind));
        target->setVisible(true);
    });
    gallery.MoveTargets(flySpeed);  // a target that leaves the screen costs nothing
}

void TeamEvent::CheckArrowHitTarget() {
    const float s = designScale;
    auto& sound = engine::Director::get().sound();
    gallery.CheckHits([&](int slot) {
        engine::Sprite* target = targets[static_cast<std::size_t>(slot)];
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
                gallery.secondsLeft += bonus;
                text = FormatNumber("+%d seconds", bonus);
                break;
            }
            default:
                sound.playEffect("arrowfire.wav");
                points = multiplier;
                break;
        }
        if (text.empty()) text = FormatNumber("%d", points);
        SharedHelpers::AnimatedText1(text, target->getPosition(), this, s);
        gallery.Burst("hit%d.png", target->getPosition(),
                      target->getTag() == kBomb ? kBombBurst : engine::Color3B{});

        // Taken out: just past the left exit, so the next UpdateTargets retires it.
        target->setPositionX(kLeftExitX);
        targetState[static_cast<std::size_t>(slot)] = kFlyingLeft;

        totalScore += points;
        if (totalScore < 0) totalScore = 0;
    });
}

void TeamEvent::UpdateScore() {
    gallery.UpdateScore(totalScore);
}

void TeamEvent::UpdateScore(float elapsed) {
    (void)elapsed;
    UpdateScore();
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
    // The bow sounds on every press, also when the archer has no arrow ready.
    engine::Director::get().sound().playEffect("bow.wav");
    if (!gallery.Fire(archer, engine::moveBy(kShotSeconds, {0, kShotRise * designScale}))) return;
    archers[static_cast<std::size_t>(archer)]->runAction(engine::animate(drawAnimation));
    switch (archer) {
        case 0:
            schedule(&TeamEvent::AllocateArrow0, ShootingGallery::kReloadDelay);
            break;
        case 1:
            schedule(&TeamEvent::AllocateArrow1, ShootingGallery::kReloadDelay);
            break;
        default:
            schedule(&TeamEvent::AllocateArrow2, ShootingGallery::kReloadDelay);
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
    // An arrow above 700 s flew off the top without a hit: the multiplier is lost, and the screen
    // says so for every such arrow.
    gallery.Reload(
        archer, [s](const engine::Sprite* arrow) { return arrow->getPositionY() > kMissHeight * s; },
        [this, s] {
            multiplier = 0;
            SharedHelpers::AnimatedText1("Multiplier Lost", {winSize.width / 2, winSize.height - 50 * s},
                                         this, s / 2);
        });
}

void TeamEvent::StopPlay() {
    eventOver = true;
    unschedule(&TeamEvent::Update);
    // The clock stops too: left running, it would count down behind the requirement panel of a
    // try again in a championship and end that run before it began.
    gallery.StopClock();
}

bool TeamEvent::OnTouchBegan(engine::Vec2 location) {
    for (int k = 0; k < kArcherCount; ++k)
        if (archers[static_cast<std::size_t>(k)]->getWorldBoundingBox().containsPoint(location)) Shoot(k);
    return true;
}
