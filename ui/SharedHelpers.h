// SharedHelpers: the floating text of the event scenes. AnimatedText1 shows `text` centred at
// `position` in `parent`: it starts at a tenth of `scale`, grows to twice `scale` in 0.5 s and
// fades out over 1.0 s. The label stays in `parent`, transparent, until the scene is released.
#pragma once

#include <string>

#include "engine/base/geometry.h"
#include "engine/core/node.h"

class SharedHelpers {
  public:
    SharedHelpers() = delete;

    static void AnimatedText1(const std::string& text, engine::Vec2 position, engine::Node* parent,
                              float scale);
};
