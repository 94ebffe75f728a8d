#include "events/Apple.h"

#include <string>

#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "events/TeamEvent.h"

EventConfig Apple::Config() {
    EventConfig c;
    c.displayName = "Apple";
    c.instructionTitle = "APPLE SHOOT!";
    c.instructionLine = "10 SHOTS - DON'T HIT MAN";
    c.instructionTitleRaise = 50;
    c.goldPoints = 40;
    c.silverPoints = 25;
    c.bronzePoints = 10;
    c.hasFirstStart = true;
    c.medalKey = "apple";
    c.leaderboardName = "apple";
    c.background = "gamebackroll.png";
    c.backgroundAnchoredAtBottom = false;
    c.listensForTouches = false;
    c.scoreboardFontSize = 50;
    c.continueRaiseOn384 = 30;
    c.endMenuTag = 1;
    c.nextScene = &TeamEvent::createScene;
    return c;
}

Apple::Apple() : EventScene(Config()) {}

void Apple::InitSprites() {
    AddScoreboardBacking();
}

void Apple::InitButtons() {
    AddQuitButton();
}

void Apple::SetupScore() {
    const ScoreboardPair labels = MakeScoreboardPair();
    scoreLabel = labels.left;
    arrowsLabel = labels.right;
}

void Apple::ResetRun() {
    totalScore = 0;
    roundScore = 0;
    shotsTaken = 0;
    arrowsShot = 0;
    playing = false;
}

void Apple::StartRound(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::StartRound);
    arrowsShot = 0;
    roundScore = 0;
    shotsTaken = 0;
    UpdateScore();
    playing = true;
}

void Apple::UpdateScore() {
    scoreLabel->setString("Score: " + std::to_string(roundScore));
    arrowsLabel->setString("Arrows: " + std::to_string(arrowsShot));
}

void Apple::GameOver(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::GameOver);
    playing = false;
    if (!PlayCrowdForScore(21, 6) && totalScore <= 4) {
        engine::Director::get().sound().playEffect("boo.wav");
    }
    EnterScoreAndEnd();
}
