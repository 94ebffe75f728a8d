// Final: the championship's closing ceremony. The overall medal is the lowest of the five events'
// latest medals (a value above 3 counts as 3). The screen cheers, shows the celebrating figure on
// that medal's podium spot, flashes the medal's name and offers one button back to the title menu.
//
// An overall medal below 1 (possible only if the save file was edited) shows the text "No Medal",
// with no figure, no podium spot and no cheer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"
#include "engine/core/sprite.h"

class Final : public engine::Layer {
  public:
    Final();
    static std::unique_ptr<engine::Scene> createScene();

    engine::Size winSize;
    float scale = 0.5f;
    std::vector<std::string> eventKeys;  // the roster's event keys, in championship order

    // Set by ShowFinal.
    int overallMedal = 0;
    engine::Sprite* figure = nullptr;  // nullptr when there is no medal
    engine::BitmapLabel* medalText = nullptr;

    void ShowFinal();
    void goBack(engine::Button* pressed);

    // The smallest of 3 and the stored "<key>last" values of the roster's events.
    int OverallMedal() const;
};
