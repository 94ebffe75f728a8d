// QuitLayer: the quit confirmation dialog. "Yes" ends the program, "no" returns to the title
// menu. No button of the game leads here; the screen is complete all the same.
#pragma once

#include <memory>

#include "engine/base/geometry.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"

class QuitLayer : public engine::Layer {
  public:
    QuitLayer();
    static std::unique_ptr<engine::Scene> createScene();

    void goQuit(engine::Button* pressed);
    void goBack(engine::Button* pressed);

    engine::Size winSize;
    float s = 0.5f;
};
