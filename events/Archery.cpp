#include "events/Archery.h"

#include <cmath>
#include <string>

#include "engine/assets/assets.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/random.h"
#include "ui/Numbered.h"

namespace {

// Set when the flying arrow reaches its destination; cleared when a shot starts and once the
// landing has been processed. One copy per process: only one event scene exists at a time.
bool arrowhit = false;

constexpr int kArcherTag = 0;

constexpr int kShotsPerRound = 3;
constexpr int kRounds = 3;
// Sight speed: seconds per leg (low to high or back) in rounds 1, 2 and 3.
constexpr float kLegSeconds[kRounds] = {1.0f, 0.75f, 0.5f};
constexpr float kOnTargetFlight = 1.0f;
constexpr float kOffTargetFlight = 1.5f;
constexpr float kRestartDelay = 2.5f;
constexpr int kClapRoundScore = 17;
// Where the parked stuck arrows wait, off screen.
const engine::Vec2 kParked{-100, -100};
// On a 384-high window the background stands this many points below the window's middle.
constexpr float kFaceDrop4x3 = 7.0f;

}  // namespace

EventConfig Archery::Config() {
    EventConfig c;
    c.instructionTitle = "NORMAL ARCHERY";
    c.instructionLine = "3 ROUNDS - 3 SHOTS";
    c.instructionTitleRaise = 100;
    c.goldPoints = 70;
    c.silverPoints = 60;
    c.bronzePoints = 50;
    c.hasFirstStart = false;
    c.background = "gamebackarch2.png";
    c.backgroundAnchoredAtBottom = false;
    c.listensForTouches = false;
    c.scoreboardFontSize = 60;
    c.continueRaiseOn384 = 20;
    c.endMenuTag = 1;
    c.crowd = {.cheerFrom = 81, .clapFrom = 61};
    return c;
}

Archery::Archery() : EventScene(Config()) {
    shotAnimation = NumberedFrames("archer%d.png", 4, 7, 0.05f);
}

bool Archery::ArrowHit() {
    return arrowhit;
}

engine::Vec2 Archery::BowPosition() const {
    const float s = designScale;
    return {90 * s, 260 * s + static_cast<float>(layoutOffsetY)};
}

void Archery::SetupBackground() {
    EventScene::SetupBackground();
    // The taller window shows more above and below the stadium: a wider backdrop goes behind it
    // and the play field moves up by 50 points.
    if (winSize.height == 384.0f) {
        layoutOffsetY = 50;
        // The scoring counts the rings 50 points higher (u = y / s - 50) while the play field moves
        // up by 50 points and the image by 32: the target face would show 7 points above its rings.
        // The image goes 7 points lower; the backdrop behind it covers the strip this opens at the top.
        if (backgroundSprite) backgroundSprite->setPositionY(winSize.height / 2 - kFaceDrop4x3);
        auto extra = engine::Sprite::createFromFile("gamebackipad.png");
        extra->setAnchorPoint({0.5f, 0.5f});
        extra->setPosition(winSize.width / 2, winSize.height / 2);
        extra->setScale(designScale);
        addChild(std::move(extra), -1);
    }
}

void Archery::InitSprites() {
    const float s = designScale;
    const float d = static_cast<float>(layoutOffsetY);

    engine::Director::get().assets().addSpriteFrames("archer.plist");

    auto archerSprite = engine::Sprite::createFromFile("archer1.png");
    archerSprite->setAnchorPoint({0.5f, 0.0f});
    archerSprite->setPosition(100 * s, 100 * s + d);
    archerSprite->setScale(s);
    archer = addChild(std::move(archerSprite), kArcherZ, kArcherTag);

    AddScoreboardBacking();

    auto arrow = engine::Sprite::createFromFile("arrow.png");
    arrow->setAnchorPoint({0.0f, 0.5f});
    arrow->setPosition(BowPosition());
    arrow->setScale(s);
    readyArrow = addChild(std::move(arrow), kArrowZ);

    for (engine::Sprite*& stuck : stuckArrows) {
        auto a = engine::Sprite::createFromFile("arrow.png");
        a->setAnchorPoint({0.0f, 0.5f});
        a->setPosition(kParked);
        a->setScale(s);
        stuck = addChild(std::move(a), kArrowZ);
    }

    sight = AddSight();
}

void Archery::InitButtons() {
    shootButton = AddShootButton([this](engine::Button* b) { Shoot(b); });
    AddQuitButton();
}

void Archery::SetupScore() {
    const float s = designScale;
    const float w = winSize.width, h = winSize.height;
    round1Label = MakeScoreboardLabel("0.0", {w / 2 - 200 * s, h - 40 * s}, kLeftScoreLabelZ);
    round2Label = MakeScoreboardLabel("0.0", {w / 2 + 10 * s, h - 40 * s}, kScoreLabelZ);
    round3Label = MakeScoreboardLabel("3", {w / 2 + 200 * s, h - 40 * s}, kScoreLabelZ);
}

void Archery::ResetRun() {
    totalScore = 0;
    roundNumber = 0;
    roundScore = 0;
    shotsThisRound = 0;
    round1Score = round2Score = round3Score = 0;
}

void Archery::StartRound(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::StartRound);
    ++roundNumber;
    MoveSite(kLegSeconds[roundNumber <= 1 ? 0 : roundNumber == 2 ? 1 : 2]);

    for (engine::Sprite* stuck : stuckArrows) stuck->setPosition(kParked);
    arrowInFlight = false;
    roundScore = 0;
    shotsThisRound = 0;

    ShowGrowingLabel(FormatNumber("Round %d", roundNumber), "AB128.fnt",
                     {winSize.width / 2, winSize.height / 2}, designScale);
    UpdateScore();
}

void Archery::MoveSite(float legSeconds) {
    const float s = designScale;
    const float x = SightX();
    const float d = static_cast<float>(layoutOffsetY);
    sight->stopAllActions();
    sight->runAction(engine::repeatForever(engine::sequence(engine::moveTo(legSeconds, {x, 120 * s + d}),
                                                            engine::moveTo(legSeconds, {x, 440 * s + d}))));
}

void Archery::Shoot(engine::Button* pressed) {
    (void)pressed;
    if (arrowInFlight) return;
    // Before the first round has started (instruction sign, requirement panel) there is no round
    // for the shot to count in: a press then would add a tenth arrow to round 1.
    if (roundNumber == 0) return;
    arrowhit = false;
    if (shotsThisRound++ >= kShotsPerRound) return;

    arrowInFlight = true;
    engine::Director::get().sound().playEffect("bow.wav");
    archer->runAction(engine::animate(shotAnimation));

    const float s = designScale;
    const engine::Vec2 bow = BowPosition();
    readyArrow->setPosition(bow);
    const engine::Vec2 aim = sight->getPosition();
    const float xs = aim.x, ys = aim.y;
    const int e = layoutOffsetY / 2;

    engine::Vec2 destination;
    float flight;
    if (221 * s + e <= ys && ys <= 425 * s + e) {
        // Aimed at the target: the arrow stops with its tip near the sight, a little scattered.
        const int r = engine::random();
        const float b = readyArrow->getBoundingBox().size.width;
        destination = {xs + s * static_cast<float>(r % 20) - b, ys};
        flight = kOnTargetFlight;
    } else {
        // Aimed off the target: the arrow flies on past it and off the field.
        destination = {static_cast<float>(1.5 * static_cast<double>(xs)),
                       static_cast<float>(1.1 * static_cast<double>(ys) + e)};
        flight = kOffTargetFlight;
    }
    readyArrow->runAction(engine::sequence(engine::moveTo(flight, destination),
                                           engine::callFunc([this](engine::Node* n) { ArrowFinished(n); })));
    schedule(&Archery::CheckArrowHit, 0.0f);

    // Point the arrow at the sight (positive rotation is clockwise, so upwards is negative).
    const float a = atanf((ys - bow.y) / (xs - bow.x));
    readyArrow->setRotation(static_cast<float>(static_cast<double>(a) * -kDegreesPerRadian) + 360.0f);
}

void Archery::ArrowFinished(engine::Node* arrow) {
    (void)arrow;
    arrowhit = true;
}

void Archery::CheckArrowHit(float elapsed) {
    (void)elapsed;
    if (!arrowhit) return;
    const float s = designScale;
    arrowInFlight = false;

    // The tip is the box's upper corner when the arrow points upwards, the lower one otherwise.
    const engine::Rect box = readyArrow->getBoundingBox();
    const float tipY = readyArrow->getRotation() < 360.0f ? box.getMaxY() - 15 * s : box.getMinY() + 15 * s;

    const engine::Vec2 landed = readyArrow->getPosition();
    const int points = landed.x >= 960 * s ? 0 : CalculateScore(tipY);
    if (points >= 1) engine::Director::get().sound().playEffect("arrowfire.wav");
    ShowGrowingLabel(FormatNumber("%d", points), "AB64.fnt", landed,
                     static_cast<float>(static_cast<double>(s) * 0.1));

    roundScore += points;
    UpdateScore();

    if (shotsThisRound >= 1 && shotsThisRound <= kShotsPerRound) {
        engine::Sprite* stuck = stuckArrows[static_cast<std::size_t>(shotsThisRound - 1)];
        stuck->setPosition(landed);
        stuck->setRotation(readyArrow->getRotation());
    }

    arrowhit = false;
    readyArrow->setPosition(BowPosition());
    readyArrow->setRotation(0.0f);
    archer->setFrame("archer1.png");

    if (shotsThisRound == kShotsPerRound) RoundComplete();
}

int Archery::CalculateScore(float tipY) const {
    const float u = tipY / designScale - static_cast<float>(layoutOffsetY);
    if (u < 221.0f || u > 425.0f) return 0;
    if (u >= 292.0f && u <= 344.0f) return 10;
    if ((u >= 273.0f && u < 292.0f) || (u > 344.0f && u <= 370.0f)) return 8;
    if ((u >= 251.0f && u < 273.0f) || (u > 370.0f && u <= 395.0f)) return 6;
    if ((u >= 234.0f && u < 251.0f) || (u > 395.0f && u <= 410.0f)) return 4;
    return 2;
}

void Archery::UpdateScore() {
    round1Label->setString(FormatNumber("%d", round1Score));
    round2Label->setString(FormatNumber("%d", round2Score));
    round3Label->setString(FormatNumber("%d", round3Score));
}

void Archery::RoundComplete() {
    if (roundScore >= kClapRoundScore) engine::Director::get().sound().playEffect("clapping.wav");
    totalScore += roundScore;
    if (roundNumber <= 1) {
        round1Score = roundScore;
    } else if (roundNumber == 2) {
        round2Score = roundScore;
    } else {
        round3Score = roundScore;
    }
    UpdateScore();
    ShowGrowingLabel(FormatNumber("Round Score %d", roundScore), "AB64.fnt",
                     {winSize.width / 2, winSize.height / 2}, designScale);
    if (roundNumber < kRounds) {
        schedule(&Archery::RestartRound, kRestartDelay);
    } else {
        ScheduleGameOver();
    }
}

void Archery::RestartRound(float elapsed) {
    (void)elapsed;
    unschedule(&Archery::RestartRound);
    shotsThisRound = 0;
    StartRound(0.0f);
}
