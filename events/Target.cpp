/*
 * Moves a sprite along an arc, one step per call, from the launch in setUp until it drops below
 * the landing height; reset parks it.
 */
#include "events/Target.h"

#include "engine/assets/assets.h"

std::unique_ptr<Target> Target::create(const std::string& image, float scaleFactor) {
    auto target = std::make_unique<Target>(scaleFactor);
    try {
        target->setImageFile(image);
    } catch (const engine::AssetError&) {
        return nullptr;
    }
    return target;
}

Target::Target(float factor) : scaleFactor(factor) {
    setAnchorPoint({0.5f, 0.5f});
    setPosition(-100, -100);
}

Target::~Target() = default;

// Leaves counted as it was, so a reused target needs reset first.
void Target::setUp(float vertical, float horizontal, int x, int y) {
    verticalSpeed = vertical;
    horizontalSpeed = horizontal;
    setPosition(static_cast<float>(x), static_cast<float>(y));
    flying = true;
    landed = false;
    setVisible(true);
}

void Target::reset() {
    flying = false;
    landed = false;
    counted = false;
    setPosition(-1000, -1000);
}

void Target::step() {
    const float f = landingHeight();
    engine::Vec2 at = getPosition();
    if (at.y >= f && flying) {
        // Speed changes before position: at scaleFactor 1, a launch speed of 10 rises 9.6 in the
        // first step.
        verticalSpeed -= 0.4f * scaleFactor;
        at = {at.x - 2 * scaleFactor * horizontalSpeed, at.y + verticalSpeed};
        setPosition(at);
    }
    // Tests the position just moved to; flying stays set, and the height test above ends the
    // motion.
    if (at.y > 0 && at.y <= f) landed = true;
}
