// HighScores: the local leaderboards, one board per page. The arrows page through the boards of
// the roster's events with wrap-around (opening on page 1, the balloon board); the back button
// returns to the title menu. The screen only reads the store.
//
// Row labels: value of place p has tag 100 + p, date of place p has tag 200 + p.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"

class HighScores : public engine::Layer {
  public:
    HighScores();
    static std::unique_ptr<engine::Scene> createScene();

    static constexpr int kTimeBoard = 1;
    static constexpr int kPointsBoard = 2;

    int currentBoard = 1;
    // One page per roster event, in championship order: its board name (the event key), its page
    // title and its kind (every event keeps a points board).
    std::vector<std::string> boardNames;
    std::vector<std::string> boardTitles;
    std::vector<int> boardKinds;
    engine::BitmapLabel* titleLabel = nullptr;
    std::string ttfFontFile = "abscib__.ttf";
    int rowStep = 32;
    engine::Color3B textColour{0, 0, 0};

    engine::Size winSize;
    float s = 0.5f;

    void doBoard(int index);
    void showLocalPointsLeaderBoard(const std::string& name);
    void showLocalTimeLeaderBoard(const std::string& name);
    void goLeft(engine::Button* pressed);
    void goRight(engine::Button* pressed);
    void goBack(engine::Button* pressed);
    // Removes the ten row labels; the stored boards are not touched.
    void clearScores();

  private:
    int LastBoard() const;
    // Where the row of place p (1..5) stands: x of the value and date labels' left ends, and y.
    float ValueX() const;
    float DateX() const;
    float RowY(int place) const;
    void AddRow(int place, std::unique_ptr<engine::Node> value, std::unique_ptr<engine::Node> date);
};
