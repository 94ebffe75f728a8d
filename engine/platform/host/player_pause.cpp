/*
 * Holds two flags that together make the pause: input or resume() clears paused_, while covered_
 * goes only through setCovered(). Input that arrives during a pause is remembered by its pointer
 * or key, so its release can be kept from the game too.
 */
#include "engine/platform/host/player_pause.h"

namespace engine {

void PlayerPause::pause(Cause cause) {
    if (paused()) return;
    paused_ = true;
    cause_ = cause;
}

void PlayerPause::resume() {
    if (!covered_) paused_ = false;
}

void PlayerPause::setCovered(bool covered) {
    // A pause already on keeps its first cause.
    if (covered && !paused()) cause_ = Cause::Covered;
    covered_ = covered;
    // Uncovered, the game still waits for the player's tap: the turned phone may be in mid-air.
    if (!covered) paused_ = paused_ || cause_ == Cause::Covered;
}

bool PlayerPause::takesPointerDown(std::int64_t pointer) {
    if (!paused()) return false;
    swallowedPointer_ = pointer;
    if (!covered_) paused_ = false;
    return true;
}

void PlayerPause::pointerReleased(std::int64_t pointer) {
    if (swallowedPointer_ == pointer) swallowedPointer_.reset();
}

bool PlayerPause::takesKeyDown(int code) {
    if (!paused()) return false;
    swallowedKey_ = code;
    if (!covered_) paused_ = false;
    return true;
}

bool PlayerPause::takesKeyUp(int code) {
    // A key pressed before the pause does not match, so its release still reaches the game.
    if (swallowedKey_ != code) return false;
    swallowedKey_.reset();
    return true;
}

}  // namespace engine
