// Target: a sprite that flies on a simple ballistic path. It drifts leftwards at a constant speed,
// rises and falls under a constant gravity, and notes when it has come down to its landing height
// (200 × scaleFactor). Its owner drives it: setUp launches it, step() advances it by one step of
// the owner's, reset() parks it. The flags flying, landed and counted are kept for the owner.
//
//   std::unique_ptr<Target> t = Target::create("teamtarget.png", designScale);  // nullptr: no image
//   t->setUp(10, 4, 300, 150);  ...  t->step();  if (t->isLanded()) ...
#pragma once

#include <memory>
#include <string>

#include "engine/core/sprite.h"

class Target : public engine::Sprite {
  public:
    // The target showing `image`, or nullptr when the image cannot be loaded. Anchor at the
    // centre, at (−100, −100), all flags clear, both speeds 0.
    static std::unique_ptr<Target> create(const std::string& image, float scaleFactor);
    explicit Target(float scaleFactor);
    ~Target() override;

    // Stores both speeds, moves the target to (x, y), sets `flying`, clears `landed` and shows it.
    void setUp(float verticalSpeed, float horizontalSpeed, int x, int y);
    // Clears all three flags and parks the target at (−1000, −1000).
    void reset();
    // One step of flight. While flying and at or above the landing height, gravity takes
    // 0.4 × scaleFactor off the vertical speed and the target moves by
    // (−2 × scaleFactor × horizontalSpeed, verticalSpeed). Then, if it is above 0 and at or below
    // the landing height, it is landed.
    void step();

    void setCounted(bool c) { counted = c; }
    bool getCounted() const { return counted; }
    bool isFlying() const { return flying; }
    bool isLanded() const { return landed; }
    float landingHeight() const { return 200.0f * scaleFactor; }

    bool flying = false;
    bool landed = false;
    bool counted = false;
    float verticalSpeed = 0.0f;    // points per step, upwards positive
    float horizontalSpeed = 0.0f;  // leftward drift: 2 × scaleFactor × this per step
    float scaleFactor;             // scales gravity, drift and the landing height, not the drawn size
};
