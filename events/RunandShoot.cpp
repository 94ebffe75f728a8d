#include "events/RunandShoot.h"

#include <string>

#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "events/Apple.h"

EventConfig RunandShoot::Config() {
    EventConfig c;
    c.displayName = "Run'n'Shoot";
    c.instructionTitle = "ARCHERY HURDLES!";
    c.instructionLine = "20 ARROWS - DON'T HIT STUFF";
    c.instructionTitleRaise = 100;
    c.goldPoints = 70;
    c.silverPoints = 30;
    c.bronzePoints = 10;
    c.hasFirstStart = true;
    c.medalKey = "run";
    c.leaderboardName = "run";
    c.background = "";  // the still and scrolling backgrounds are built by InitSprites
    c.backgroundAnchoredAtBottom = false;
    c.listensForTouches = false;
    c.scoreboardFontSize = 40;
    c.continueRaiseOn384 = 30;
    c.endMenuTag = -55;
    c.nextScene = &Apple::createScene;
    return c;
}

RunandShoot::RunandShoot() : EventScene(Config()) {}

void RunandShoot::InitSprites() {
    const float s = designScale;
    const float w = winSize.width, h = winSize.height;

    AddScoreboardBacking();

    auto still = engine::Sprite::createFromFile("gamebackipad.png");
    still->setPosition(w / 2, h / 2);
    still->setScale(s);
    addChild(std::move(still), -100);

    for (int tag : {kBackPieceA, kBackPieceB})
        addChild(engine::Sprite::createFromFile("gamebackrun1.png"), -1, tag);
}

void RunandShoot::InitButtons() {
    AddQuitButton();
}

void RunandShoot::InitScrollingBackground() {
    const float s = designScale;
    scrollSpeed = 12.0f;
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
    targetsHit = 0;
    scrollSpeed = 12.0f;
    arrowsLeft = 20;
    worldRunning = true;
    totalScore = 0;
    playing = false;
}

void RunandShoot::StartRound(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::StartRound);
    UpdateScore();
    playing = true;
}

void RunandShoot::UpdateScore() {
    scoreLabel->setString("Score: " + std::to_string(totalScore));
    arrowsLabel->setString("Arrows: " + std::to_string(arrowsLeft));
}

void RunandShoot::GameOver(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::GameOver);
    playing = false;
    PlayCrowdForScore(81, 61);
    EnterScoreAndEnd();
}
