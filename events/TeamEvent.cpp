#include "events/TeamEvent.h"

#include <string>

#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "screens/Results.h"

EventConfig TeamEvent::Config() {
    EventConfig c;
    c.displayName = "Team Event";
    c.instructionTitle = "TEAM EVENT!";
    c.instructionLine = "60 SECONDS - DON'T MISS TO GET MULTIPIER";
    c.instructionTitleRaise = 100;
    c.goldPoints = 300;
    c.silverPoints = 200;
    c.bronzePoints = 100;
    c.hasFirstStart = true;
    c.medalKey = "team";
    c.leaderboardName = "team";
    c.background = "gamebackteam.png";
    c.backgroundAnchoredAtBottom = true;
    c.listensForTouches = true;
    c.scoreboardFontSize = 40;
    c.continueRaiseOn384 = 30;
    c.endMenuTag = -100;
    c.nextScene = &Results::createScene;
    return c;
}

TeamEvent::TeamEvent() : EventScene(Config()) {}

void TeamEvent::InitSprites() {
    AddScoreboardBacking();
}

void TeamEvent::InitButtons() {
    AddQuitButton();
}

void TeamEvent::SetupScore() {
    const ScoreboardPair labels = MakeScoreboardPair();
    scoreLabel = labels.left;
    timeLabel = labels.right;
}

void TeamEvent::ResetRun() {
    eventOver = false;
    secondsLeft = 30;
    totalScore = 0;
    clockRunning = true;
    playing = false;
}

void TeamEvent::StartRound(float elapsed) {
    (void)elapsed;
    unschedule(&EventScene::StartRound);
    UpdateScore();
    playing = true;
}

void TeamEvent::UpdateScore() {
    scoreLabel->setString("Score: " + std::to_string(totalScore));
    timeLabel->setString("Time: " + std::to_string(secondsLeft));
}

void TeamEvent::GameOver(float elapsed) {
    (void)elapsed;
    eventOver = true;
    unschedule(&EventScene::GameOver);
    playing = false;
    PlayCrowdForScore(81, 61);
    EnterScoreAndEnd();
}

bool TeamEvent::OnTouchBegan(engine::Vec2 location) {
    (void)location;
    return true;
}
