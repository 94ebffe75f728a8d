/*
 * Shows one stored leaderboard at a time and pages between them. The constructor copies the roster
 * into parallel lists, builds the fixed parts and draws the first page through doBoard. That
 * method sets the title and picks a drawing method by board kind, which reads the store and places
 * its labels with AddRow. An arrow press clears the old rows, moves currentBoard and calls doBoard
 * again. The row tags tie AddRow to clearScores, so the two must use the same numbers.
 */
#include "screens/HighScores.h"

#include <cstdio>

#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/sprite.h"
#include "engine/store/key_value_store.h"
#include "events/framework/Roster.h"
#include "scores/SaveKeys.h"
#include "ui/Localise.h"

std::unique_ptr<engine::Scene> HighScores::createScene() {
    auto scene = std::make_unique<engine::Scene>();
    scene->addChild(std::make_unique<HighScores>());
    return scene;
}

HighScores::HighScores() {
    // The three lists are filled together so that one index means the same board in each of them.
    for (const RosterEntry& e : Roster()) {
        boardNames.push_back(e.key);
        boardTitles.push_back(e.boardTitle);
        boardKinds.push_back(kPointsBoard);
    }
    auto& director = engine::Director::get();
    s = SaveKeys::DesignScale(director.store());
    // Cut to a whole number so that the rows stay evenly spaced: s = 0.5 gives 32, while s = 0.4
    // gives 25 instead of 25.6.
    rowStep = static_cast<int>(s * 64);
    winSize = director.getWinSize();
    const float w = winSize.width, h = winSize.height;

    auto background = engine::Sprite::createFromFile("backgr.png");
    background->setScale(s);
    background->setBleeds(true);
    background->setPosition(w / 2, h / 2);
    addChild(std::move(background), 0);

    // The text is a placeholder, since doBoard replaces it with the board's own title before the
    // constructor ends.
    auto title = engine::BitmapLabel::create("High Scores", "AB128.fnt");
    title->setScale(s);
    title->setAnchorPoint({0.5f, 0.5f});
    title->setPosition(w / 2, h - 50 * s);
    titleLabel = addChild(std::move(title), 0);

    auto left =
        engine::Button::create("butleft.png", "butleftpressed.png", [this](engine::Button* b) { goLeft(b); });
    auto right = engine::Button::create("butright.png", "butrightpressed.png",
                                        [this](engine::Button* b) { goRight(b); });
    left->setScale(s);
    right->setScale(s);
    left->setPosition(-400 * s, 0);
    right->setPosition(400 * s, 0);
    auto arrows = std::make_unique<engine::Menu>();
    arrows->addButton(std::move(left));
    arrows->addButton(std::move(right));
    // The arrows share the title's height and stand 400 * s to either side of the middle: x = 40
    // and x = 440 in a window 480 wide with s = 0.5.
    arrows->setPosition(w / 2, h - 50 * s);
    addChild(std::move(arrows), 2);

    // Needs titleLabel, winSize, s and rowStep, so it can't move above the lines that set them.
    doBoard(currentBoard);

    auto back =
        engine::Button::create("butmainpng.png", "butmainpng.png", [this](engine::Button* b) { goBack(b); });
    back->setScale(s);
    back->setPosition(0, 0);
    auto backMenu = std::make_unique<engine::Menu>();
    engine::Button* backButton = backMenu->addButton(std::move(back));
    backMenu->setPosition(w / 2, 75 * s);
    engine::Menu* backMenuAdded = addChild(std::move(backMenu), 2);
    Localise::AddTextToButton("BACK TO MAIN MENU", backButton, backMenuAdded, 1001, 50, s, this, 1);
}

int HighScores::LastBoard() const {
    return static_cast<int>(boardNames.size()) - 1;
}

// Half the width is cut to a whole number before the offset is applied. With a width of 480 and s
// = 0.5, values start at 240 - 120 = 120 and dates at 240 + 10 = 250.
float HighScores::ValueX() const {
    return static_cast<float>(static_cast<int>(winSize.width / 2)) - 240 * s;
}

float HighScores::DateX() const {
    return static_cast<float>(static_cast<int>(winSize.width / 2)) + 20 * s;
}

// Places count from 1 downwards. At height 320 with s = 0.5, place 1 is at 320 - 32 - 50 = 238 and
// place 5 at 320 - 160 - 50 = 110.
float HighScores::RowY(int place) const {
    return winSize.height - static_cast<float>(rowStep * place) - 100 * s;
}

// Takes ownership of both labels and anchors them at the left middle, so texts of different length
// line up in two columns.
void HighScores::AddRow(int place, std::unique_ptr<engine::Node> value, std::unique_ptr<engine::Node> date) {
    value->setAnchorPoint({0.0f, 0.5f});
    value->setPosition(ValueX(), RowY(place));
    addChild(std::move(value), 100, 100 + place);
    date->setAnchorPoint({0.0f, 0.5f});
    date->setPosition(DateX(), RowY(place));
    addChild(std::move(date), 100, 200 + place);
}

// An index outside the lists changes nothing on screen. Old rows are not removed here, so a caller
// that changes page must run clearScores first, or two boards would overlap.
void HighScores::doBoard(int index) {
    if (index < 0 || index >= static_cast<int>(boardNames.size())) return;
    titleLabel->setString(boardTitles[index]);
    if (boardKinds[index] == kTimeBoard)
        showLocalTimeLeaderBoard(boardNames[index]);
    else if (boardKinds[index] == kPointsBoard)
        showLocalPointsLeaderBoard(boardNames[index]);
}

// A stored 0 is printed like any other score, for example "3: 0", because a points board has no
// special mark for an empty place.
void HighScores::showLocalPointsLeaderBoard(const std::string& name) {
    const auto& store = engine::Director::get().store();
    for (int place = 1; place <= 5; ++place) {
        const int points = store.getInt(SaveKeys::BoardValue(name, place));
        const std::string date = store.getString(SaveKeys::BoardDate(name, place));
        char text[64];
        std::snprintf(text, sizeof text, "%d: %d", place, points);
        auto value = engine::BitmapLabel::create(text, "Absc50.fnt");
        value->setScale(s);
        auto dateLabel = engine::BitmapLabel::create(date, "Absc50.fnt");
        dateLabel->setScale(s);
        AddRow(place, std::move(value), std::move(dateLabel));
    }
}

void HighScores::showLocalTimeLeaderBoard(const std::string& name) {
    const auto& store = engine::Director::get().store();
    // The size is worked into the font itself, so these labels get no setScale: s = 0.5 asks for
    // size 20.
    const float fontSize = static_cast<float>(static_cast<int>(s * 40));
    for (int place = 1; place <= 5; ++place) {
        const float seconds = store.getFloat(SaveKeys::BoardValue(name, place));
        const std::string date = store.getString(SaveKeys::BoardDate(name, place));
        char text[64];
        // A limit below the empty value of 999.99 avoids comparing floats for equality. A time of
        // 12.5 reads "1: 12.50", while 999 or more reads as a dash.
        if (seconds < 999.0f)
            std::snprintf(text, sizeof text, "%d: %.2lf", place, static_cast<double>(seconds));
        else
            std::snprintf(text, sizeof text, "%d: -", place);
        auto value = engine::TtfLabel::create(text, ttfFontFile, fontSize, engine::Size(0, 0),
                                              engine::TextAlign::Center, engine::VerticalAlign::Top);
        value->setColor(textColour);
        auto dateLabel = engine::TtfLabel::create(date, ttfFontFile, fontSize, engine::Size(0, 0),
                                                  engine::TextAlign::Center, engine::VerticalAlign::Top);
        dateLabel->setColor(textColour);
        AddRow(place, std::move(value), std::move(dateLabel));
    }
}

// Removes by tag, 101 to 105 and 201 to 205, so the title, arrows and back button, which carry
// other tags or none, stay in place.
void HighScores::clearScores() {
    for (int place = 1; place <= 5; ++place) {
        removeChildByTag(100 + place);
        removeChildByTag(200 + place);
    }
}

void HighScores::goLeft(engine::Button*) {
    // Clearing has to come before doBoard, because the new rows reuse the same ten tags.
    clearScores();
    // Wraps at the front: with five boards, going left from 0 opens 4.
    currentBoard = currentBoard == 0 ? LastBoard() : currentBoard - 1;
    doBoard(currentBoard);
}

void HighScores::goRight(engine::Button*) {
    clearScores();
    // Wraps at the end: with five boards, going right from 4 opens 0.
    currentBoard = currentBoard == LastBoard() ? 0 : currentBoard + 1;
    doBoard(currentBoard);
}

void HighScores::goBack(engine::Button*) {
    auto& director = engine::Director::get();
    director.sound().playEffect("click.wav");
    director.replaceScene(TitleScene());
}
