// HelloWorld: the title menu. Title "FLETCHWAY" and three buttons: "CHAMPIONSHIP" (stores "gfg"
// true, opens normal archery), "PRACTISE" (stores "gfg" false, opens the practice chooser) and
// "HIGH SCORES". Releasing the back key (6) or Backspace (7) here ends the program; no other
// screen listens for key releases (on every screen, key presses move the keyboard focus over the
// buttons and press them: KeyboardFocus in engine/core/menu.h).
#pragma once

#include <memory>

#include "engine/base/geometry.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"

class HelloWorld : public engine::Layer {
  public:
    HelloWorld();
    static std::unique_ptr<engine::Scene> createScene();

    void goPlay(engine::Button* pressed);
    void goIns(engine::Button* pressed);
    void goHigh(engine::Button* pressed);

    engine::Size winSize;
    float s = 0.5f;

  private:
    void KeyReleased(int keyCode);
};
