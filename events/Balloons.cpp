#include "events/Balloons.h"

#include <string>

#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "events/RunandShoot.h"

EventConfig Balloons::Config() {
    EventConfig c;
    c.displayName = "Balloon Pop";
    c.instructionTitle = "BALLOON SHOOT!";
    c.instructionLine = "60 SECONDS - DON'T MISS TO INCREASE MULTIPLIER";
    c.instructionTitleRaise = 100;
    c.goldPoints = 60;
    c.silverPoints = 40;
    c.bronzePoints = 20;
    c.hasFirstStart = true;
    c.medalKey = "balloon";
    c.leaderboardName = "balloon";
    c.background = "gamebackballoons.png";
    c.backgroundAnchoredAtBottom = true;
    c.listensForTouches = true;
    c.scoreboardFontSize = 40;
    c.continueRaiseOn384 = 30;
    c.endMenuTag = -100;
    c.nextScene = &RunandShoot::createScene;
    return c;
}

Balloons::Balloons() : EventScene(Config()) {}

void Balloons::InitSprites() {
    AddScoreboardBacking();
}

void Balloons::InitButtons() {
    AddQuitButton();
}

void Balloons::SetupScore() {
    const ScoreboardPair labels = MakeScoreboardPair();
    scoreLabel = labels.left;
    timeLabel = labels.right;
}

void Balloons::ResetRun() {
    secondsLeft = 30;
    totalScore = 0;
    clockRunning = true;
    playing = false;
}

void Balloons::StartRound(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::StartRound);
    UpdateScore();
    playing = true;
}

void Balloons::UpdateScore() {
    scoreLabel->setString("Score: " + std::to_string(totalScore));
    timeLabel->setString("Time: " + std::to_string(secondsLeft));
}

void Balloons::GameOver(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::GameOver);
    playing = false;
    PlayCrowdForScore(31, 10);
    EnterScoreAndEnd();
}
