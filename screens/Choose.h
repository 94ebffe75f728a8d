// Choose: the practice chooser. One image button per event of the roster, left to right in
// championship order, each opening that event (which finds "gfg" false and runs as a practice
// event), and a button back to the title menu.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/base/geometry.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"

class Choose : public engine::Layer {
  public:
    Choose();
    static std::unique_ptr<engine::Scene> createScene();

    // Opens the event in roster row `index`: the handler of that event's button.
    void goEvent(std::size_t index);
    // The five events' buttons by name, in championship order (roster rows 0 to 4).
    void goArchery(engine::Button* pressed);
    void goBalloon(engine::Button* pressed);
    void goRun(engine::Button* pressed);
    void goApple(engine::Button* pressed);
    void goTeam(engine::Button* pressed);
    void goBack(engine::Button* pressed);

    engine::Size winSize;
    float s = 0.5f;

  private:
    void Open(std::unique_ptr<engine::Scene> (*makeScene)());
};
