// Results: the championship results. One row per roster event in championship order: its name and the
// medal of its latest medal-winning run ("<key>last": 1 bronze, 2 silver, 3 gold). The continue
// button opens the final ceremony. Nothing is written to the store.
//
// A stored value the game never writes (possible only if the save file was edited): above 3 the
// row shows gold, the same medal the final ceremony counts it as; 0 or below the row shows a plain
// "-" in place of a medal picture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"

class Results : public engine::Layer {
  public:
    Results();
    static std::unique_ptr<engine::Scene> createScene();

    static constexpr int kTitleTag = 99;
    static constexpr int kFirstNameTag = 100;
    static constexpr int kMedalTag = 998;

    engine::Size winSize;
    float scale = 0.5f;
    // The roster's event keys and their row names, in championship order.
    std::vector<std::string> eventKeys;
    std::vector<std::string> eventNames;

    void ShowResults();
    void goBack(engine::Button* pressed);
};
