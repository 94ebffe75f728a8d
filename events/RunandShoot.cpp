#include "events/RunandShoot.h"

#include <cmath>
#include <string>

#include "engine/assets/assets.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/random.h"
#include "events/framework/EventKeys.h"
#include "ui/Numbered.h"
#include "ui/SharedHelpers.h"

namespace {

// Set by a shot and cleared 0.1 s later (and at every StartRound): while it is set, a jump moves
// the arrow just shot up or down with the runner. One copy per process: only one event scene
// exists at a time.
bool arrowOnBow = false;

// z-orders of the event's own nodes.
constexpr int kStillBackZ = -100;
constexpr float kNarrowWidth = 480.0f;
constexpr float kFrontBackdropTop = 384.0f;
constexpr int kFrontBackdropZ = 99;  // above the obstacle and the pickup, below the scoreboard backing
constexpr int kPieceZ = -1;

// Tuning of the run, in unscaled units unless a comment says "× s".
constexpr float kStartSpeed = 12.0f;
constexpr int kFramesPerSpeedStep = 300;  // compared before the increment: 299 means the 300th frame
constexpr float kSpeedStep = 1.0f;
constexpr int kStartArrows = 20;
constexpr int kPickupArrows = 3;
constexpr float kJumpStartVelocity = 10.0f;
constexpr float kGravity = 0.5f;
constexpr float kGroundY = 150.0f;            // × s: the runner's feet
constexpr float kRunnerX = 100.0f;            // × s
constexpr float kObstacleStartX = 1400.0f;    // × s
constexpr float kObstacleRecycleX = 1000.0f;  // × s
constexpr float kRecycleBeyond = -100.0f;     // obstacle and pickup come back once left of this
constexpr float kPickupRespawnX = 5000.0f;    // × s, plus up to 1999 unscaled
constexpr int kPickupRespawnSpread = 2000;
constexpr float kPickupY = 450.0f;  // × s
constexpr float kPickupScale = 0.7f;
constexpr int kPickupStartSpread = 300;  // × s
constexpr float kPieceWrapAt = -564.0f;  // × s: a piece left of this jumps to 3 × 564 × s
constexpr float kPieceY = 320.0f;        // × s
constexpr int kTargetChanceFrom = 51;    // r mod 100 at or above this makes a target
constexpr float kHitRadius = 50.0f;      // × s, round the aim point
constexpr float kAimBelowTop = 50.0f;    // × s: the aim point lies this far below the obstacle's top
constexpr float kFallDegrees = 90.0f;
constexpr float kFallSeconds = 0.25f;
constexpr float kShotGate = 0.1f;    // the ready arrow comes back, the arrow leaves the bow
constexpr float kPullBack = -30.0f;  // × s, over the first 0.1 s of a flight
constexpr float kFlight = 1200.0f;   // × s, over the next 1.0 s
constexpr float kFlightSeconds = 1.0f;
constexpr float kBowRotation = 15.0f;

// Offsets from the runner's feet, × s.
const engine::Vec2 kBowOffset{35, 105};
const engine::Vec2 kHitBoxOffset{20, 80};
const engine::Vec2 kArrowTipOffset{125, 135};
const engine::Vec2 kParked{-100, -100};

// The obstacle's two kinds: the image and the rectangle of it that is shown (pixels).
const char* const kHurdleImage = "ob1.png";
const engine::Rect kHurdleRect{0, 0, 50, 100};
const char* const kTargetImage = "targetonstand.png";
const engine::Rect kTargetRect{0, 0, 100, 200};

}  // namespace

EventConfig RunandShoot::Config() {
    EventConfig c;
    c.instructionTitle = "ARCHERY HURDLES!";
    c.instructionLine = "20 ARROWS - DON'T HIT STUFF";
    c.instructionTitleRaise = 100;
    c.goldPoints = 70;
    c.silverPoints = 30;
    c.bronzePoints = 10;
    c.hasFirstStart = true;
    c.background = "";  // the still and scrolling backgrounds are built by InitSprites
    c.backgroundAnchoredAtBottom = false;
    c.listensForTouches = false;
    c.scoreboardFontSize = 40;
    c.continueRaiseOn384 = 30;
    c.endMenuTag = -55;
    c.crowd = {.cheerFrom = 81, .clapFrom = 61};
    return c;
}

RunandShoot::RunandShoot() : EventScene(Config()) {}

bool RunandShoot::ArrowOnBow() {
    return arrowOnBow;
}

void RunandShoot::InitSprites() {
    const float s = designScale;
    const float w = winSize.width, h = winSize.height;
    engine::Assets& assets = engine::Director::get().assets();

    assets.addSpriteFrames("runno.plist");
    runAnimation = NumberedFrames("runno%d.png", 1, 9, 0.1f);
    assets.addSpriteFrames("bow.plist");
    bowAnimation = NumberedFrames("bow%d.png", 1, 6, 0.05f);
    assets.addSpriteFrames("fall.plist");
    fallAnimation = NumberedFrames("fall%d.png", 1, 6, 0.1f);

    auto runnerSprite = engine::Sprite::createFromFile("runno1.png");
    runnerSprite->setScale(s);
    runnerSprite->setAnchorPoint({0.5f, 0.0f});
    runnerSprite->setPosition(kRunnerX * s, kGroundY * s);
    runner = addChild(std::move(runnerSprite), kArcherZ);

    auto bowSprite = engine::Sprite::createFromFile("bow1.png");
    bowSprite->setScale(s);
    bowSprite->setPosition(kParked);
    bow = addChild(std::move(bowSprite), 0);

    AddScoreboardBacking();

    auto ready = engine::Sprite::createFromFile("arrow.png");
    ready->setAnchorPoint({1.0f, 1.0f});
    ready->setPosition(180 * s, 250 * s);
    ready->setScale(s);
    readyArrow = addChild(std::move(ready), kArrowZ);

    for (engine::Sprite*& slot : arrowSprites) {
        auto arrow = engine::Sprite::createFromFile("arrow.png");
        arrow->setScale(s);
        arrow->setPosition(kParked);
        arrow->setAnchorPoint({1.0f, 1.0f});
        slot = addChild(std::move(arrow), kArrowZ);
    }

    auto still = engine::Sprite::createFromFile("gamebackipad.png");
    still->setScale(s);
    still->setBleeds(true);
    if (w > kNarrowWidth) {
        // Obstacles come back at x = 500 points, inside a window wider than 480: the backdrop then
        // hangs from y = 384 in front of the world, clear but for a camera cart at the right edge
        // that they come out from behind. On 480-wide windows it stays behind everything.
        still->setPosition(w / 2, kFrontBackdropTop - still->getContentSize().height * s / 2);
        addChild(std::move(still), kFrontBackdropZ);
    } else {
        still->setPosition(w / 2, h / 2);
        addChild(std::move(still), kStillBackZ);
    }

    // The scrolling pieces run on through the borders; each draws the tile's continuation on both
    // sides, so a gap left between them when one wraps shows the world, not the black behind.
    for (int tag : {kBackPieceA, kBackPieceB}) {
        auto piece = engine::Sprite::createFromFile("gamebackrun1.png");
        piece->setBleeds(true);
        addChild(std::move(piece), kPieceZ, tag);
    }

    auto pickup = engine::Sprite::createFromFile("arrows.png");
    pickup->setAnchorPoint({0.5f, 1.0f});
    pickup->setScale(kPickupScale * s);
    pickup->setPosition(static_cast<float>(engine::random() % kPickupStartSpread) * s, kPickupY * s);
    pickup->setVisible(true);
    arrowPickup = addChild(std::move(pickup), 0);

    auto obstacleSprite = engine::Sprite::createFromFile(kHurdleImage);
    obstacleSprite->setAnchorPoint({0.5f, 0.0f});
    obstacleSprite->setScale(s);
    obstacleSprite->setPosition(kObstacleStartX * s, kGroundY * s);
    obstacle = addChild(std::move(obstacleSprite), 0);

    auto box = engine::Sprite::createFromFile("hitrec.png");
    box->setScale(s);
    box->setVisible(false);
    runnerHitBox = addChild(std::move(box), 0);
}

void RunandShoot::InitButtons() {
    const float s = designScale;
    const float w = winSize.width;

    auto menu = std::make_unique<engine::Menu>();
    shootButton = menu->addButton(
        engine::Button::create("butgame.png", "butgame.png", [this](engine::Button* b) { Shoot(b); }));
    shootButton->setPosition(w - 100 * s, 70 * s);
    shootButton->setScale(s);
    shootButton->setKeys(EventKeys::kShoot);
    jumpButton = menu->addButton(
        engine::Button::create("butgame.png", "butgame.png", [this](engine::Button* b) { StartJump(b); }));
    jumpButton->setPosition(100 * s, 70 * s);
    jumpButton->setScale(s);
    jumpButton->setKeys(EventKeys::kJump);
    menu->setPosition(0, 0);
    menu->setAnchorPoint({0.0f, 0.0f});
    engine::Menu* shown = addChild(std::move(menu), kButtonZ);

    AddQuitButton();

    AddButtonCaption("JUMP", jumpButton, shown);
    AddButtonCaption("SHOOT", shootButton, shown);
}

void RunandShoot::InitScrollingBackground() {
    const float s = designScale;
    scrollSpeed = kStartSpeed;
    const float a = static_cast<float>(static_cast<int>(568 * s));
    const float b = static_cast<float>(static_cast<int>(320 * s));
    if (engine::Node* piece = getChildByTag(kBackPieceA)) {
        piece->setPosition(a, b);
        piece->setScale(s);
    }
    if (engine::Node* piece = getChildByTag(kBackPieceB)) {
        piece->setPosition(3 * a, b);
        piece->setScale(s);
    }
    worldRunning = true;
}

void RunandShoot::SetupScore() {
    const ScoreboardPair labels = MakeScoreboardPair();
    scoreLabel = labels.left;
    arrowsLabel = labels.right;
}

void RunandShoot::ResetRun() {
    const float s = designScale;
    targetsHit = 0;
    speedFrameCounter = 0;
    scrollSpeed = kStartSpeed;
    arrowsLeft = kStartArrows;

    // Parked arrows also stop whatever flight they were on, so none drifts in from the left.
    for (engine::Sprite* arrow : arrowSprites) {
        arrow->stopAllActions();
        arrow->setPosition(kParked);
    }
    runner->setPosition(kRunnerX * s, kGroundY * s);
    obstacle->setPositionX(kObstacleStartX * s);

    worldRunning = true;
    jumping = false;
    jumpVelocity = 0.0f;
    totalScore = 0;
    playing = false;
}

void RunandShoot::StartRound(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::StartRound);
    const float s = designScale;

    runner->stopAllActions();
    runner->runAction(engine::repeatForever(engine::animate(runAnimation)));
    arrowOnBow = false;
    bow->setVisible(true);
    arrowState.fill(kArrowIdle);
    arrowSlot = 0;

    ShowGrowingLabel("GO!", "AB128.fnt", {winSize.width / 2, winSize.height / 2}, s);

    UpdateScore();
    playing = true;
    schedule(&RunandShoot::Update, 0.0f);
}

void RunandShoot::Update(float elapsed) {
    (void)elapsed;
    const float s = designScale;

    if (speedFrameCounter++ >= kFramesPerSpeedStep - 1) {
        speedFrameCounter = 0;
        scrollSpeed += kSpeedStep;
    }
    UpdateScrollingBackground();
    UpdateScore();
    CheckArrowHitTarget();

    // Bow, collision box and ready arrow follow the feet as they were before this frame's jump step.
    const engine::Vec2 feet = runner->getPosition();
    bow->setRotation(kBowRotation);
    readyArrow->setRotation(0.0f);
    bow->setPosition(feet + kBowOffset * s);
    runnerHitBox->setPosition(feet + kHitBoxOffset * s);
    readyArrow->setPosition(feet + kArrowTipOffset * s);

    if (jumping) {
        jumpVelocity -= kGravity;
        if (feet.y + jumpVelocity < kGroundY * s) {
            jumping = false;  // the landing frame: the feet are back on the ground already
        } else {
            runner->setPositionY(feet.y + jumpVelocity);
            if (arrowOnBow) {
                engine::Sprite* last =
                    arrowSprites[static_cast<std::size_t>((arrowSlot + kLaunchedSlots - 1) % kLaunchedSlots)];
                last->setPositionY(last->getPositionY() + jumpVelocity);
            }
        }
    }

    if (worldRunning) CheckCollision();
}

void RunandShoot::UpdateScrollingBackground() {
    if (!worldRunning) return;
    const float s = designScale;
    const float d = scrollSpeed * s;

    for (int tag : {kBackPieceA, kBackPieceB}) {
        engine::Node* piece = getChildByTag(tag);
        if (!piece) continue;
        const float x = piece->getPositionX() - d;
        if (x > kPieceWrapAt * s) {
            piece->setPosition(x, kPieceY * s);
        } else {
            piece->setPosition(3 * -kPieceWrapAt * s, kPieceY * s);
        }
    }

    for (int i = 0; i < kArrowSlots; ++i) {
        if (arrowState[static_cast<std::size_t>(i)] != kArrowStuck) continue;
        engine::Sprite* arrow = arrowSprites[static_cast<std::size_t>(i)];
        arrow->setPositionX(arrow->getPositionX() - d);
    }

    float pickupX = arrowPickup->getPositionX() - d;
    if (pickupX < kRecycleBeyond) {
        pickupX = kPickupRespawnX * s + static_cast<float>(engine::random() % kPickupRespawnSpread);
        arrowPickup->setVisible(true);
    }
    arrowPickup->setPositionX(pickupX);

    float obstacleX = obstacle->getPositionX() - d;
    if (obstacleX < kRecycleBeyond) {
        obstacleX = kObstacleRecycleX * s;
        obstacle->setRotation(0.0f);
        if (engine::random() % 100 >= kTargetChanceFrom) {
            obstacle->setImageFile(kTargetImage);
            obstacle->setTextureRect(kTargetRect);
        } else {
            obstacle->setImageFile(kHurdleImage);
            obstacle->setTextureRect(kHurdleRect);
        }
    }
    obstacle->setPositionX(obstacleX);
}

void RunandShoot::CheckArrowHitTarget() {
    const float s = designScale;
    for (int i = 0; i < kArrowSlots; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        if (arrowState[slot] != kArrowFlying) continue;
        engine::Sprite* arrow = arrowSprites[slot];
        const engine::Rect arrowBox = arrow->getBoundingBox();
        const engine::Vec2 tip{arrowBox.getMaxX(), arrowBox.getMaxY()};
        // The aim point is the middle of a target's face; only a target stands high enough for a
        // level arrow to reach it, so the kind is not looked at.
        const engine::Vec2 aim{obstacle->getPositionX(),
                               obstacle->getBoundingBox().getMaxY() - kAimBelowTop * s};
        if (std::hypot(tip.x - aim.x, tip.y - aim.y) >= kHitRadius * s) continue;

        ++targetsHit;
        arrow->stopAllActions();
        arrow->setVisible(false);
        arrowState[slot] = kArrowStuck;
        arrow->setPosition(aim);
        totalScore += targetsHit;
        SharedHelpers::AnimatedText1(FormatNumber("+%d", targetsHit), tip, this, s);
        obstacle->runAction(engine::rotateBy(kFallSeconds, kFallDegrees));
    }
}

void RunandShoot::CheckCollision() {
    // A hit target, falling or fallen, is neither run into nor lets the pickup be collected.
    if (obstacle->getRotation() != 0.0f) return;
    const engine::Rect box = runnerHitBox->getBoundingBox();

    if (box.intersectsRect(obstacle->getBoundingBox())) {
        worldRunning = false;
        runner->stopAllActions();
        ScheduleGameOver();
        runner->runAction(engine::animate(fallAnimation));
        bow->setVisible(false);
        engine::Director::get().sound().playEffect("splat.wav");
    }

    if (arrowPickup->isVisible() && box.intersectsRect(arrowPickup->getBoundingBox())) {
        arrowsLeft += kPickupArrows;
        SharedHelpers::AnimatedText1(FormatNumber("+%d Arrows", kPickupArrows),
                                     {winSize.width / 2, winSize.height / 2}, this, designScale);
        arrowPickup->setVisible(false);
        engine::Director::get().sound().playEffect("success-1.wav");
    }
}

void RunandShoot::StartJump(engine::Button* pressed) {
    (void)pressed;
    // The button acts only while the runner is running: not under the instruction sign or the
    // requirement panel, and not once he has fallen.
    if (!InPlay()) return;
    if (jumping) return;
    jumping = true;
    jumpVelocity = kJumpStartVelocity;
}

void RunandShoot::Shoot(engine::Button* pressed) {
    (void)pressed;
    // As for the jump: no shot costs an arrow before play starts or after the crash.
    if (!InPlay()) return;
    if (arrowsLeft == 0 || !readyArrow->isVisible()) return;
    const float s = designScale;

    arrowOnBow = true;
    --arrowsLeft;

    const auto k = static_cast<std::size_t>(arrowSlot);
    engine::Sprite* arrow = arrowSprites[k];
    // A slot still on its earlier flight is relaunched at the normal speed, not at the sum of two.
    arrow->stopAllActions();
    arrow->setRotation(0.0f);
    arrowState[k] = kArrowFlying;
    arrow->setVisible(true);
    arrow->setPosition(runner->getPosition() + kArrowTipOffset * s);

    engine::Director::get().sound().playEffect("bow.wav");
    bow->stopAllActions();
    bow->runAction(engine::animate(bowAnimation));
    readyArrow->setVisible(false);

    arrow->runAction(engine::sequence(engine::moveBy(kShotGate, {kPullBack * s, 0}),
                                      engine::moveBy(kFlightSeconds, {kFlight * s, 0})));

    schedule(&RunandShoot::ResetArrow, kShotGate);
    schedule(&RunandShoot::ArrowLeftBow, kShotGate);

    arrowSlot = arrowSlot + 1 == kLaunchedSlots ? 0 : arrowSlot + 1;
}

void RunandShoot::ResetArrow(float elapsed) {
    (void)elapsed;
    unschedule(&RunandShoot::ResetArrow);
    readyArrow->setVisible(true);
}

void RunandShoot::ArrowLeftBow(float elapsed) {
    (void)elapsed;
    unschedule(&RunandShoot::ArrowLeftBow);
    arrowOnBow = false;
}

void RunandShoot::UpdateScore() {
    scoreLabel->setString(FormatNumber("Score: %d", totalScore));
    arrowsLabel->setString(FormatNumber("Arrows: %d", arrowsLeft));
}

void RunandShoot::StopPlay() {
    unschedule(&RunandShoot::Update);
    runner->stopAllActions();
    playing = false;
}
