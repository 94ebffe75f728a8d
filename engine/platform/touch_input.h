// One touch at a time, from frame pixels (origin top left, y down) into the Director in design
// points. Every shell feeds its mouse, finger or pen events through one of these, so all of them
// treat the letterbox alike: a touch begins only inside the design area ("show all"); once begun
// it moves and ends wherever it goes, reported at its design point even outside the area (where
// no button lies). A second touch while one is down is ignored.
#pragma once

#include "engine/core/geometry.h"

namespace engine {

class SingleTouch {
  public:
    // True when the touch began (the pixel lies in the design area and no touch was down).
    bool began(Vec2 pixel);
    void moved(Vec2 pixel);
    void ended(Vec2 pixel);
    bool isDown() const { return down_; }

  private:
    bool down_ = false;
};

}  // namespace engine
