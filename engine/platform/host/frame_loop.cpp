/*
 * Adds up real time in owed_ and pays it off in fixed ticks, dropping the debt when a frame
 * reaches its tick limit or a scene change holds.
 */
#include "engine/platform/host/frame_loop.h"

#include "engine/core/director.h"

namespace engine {

bool FrameLoop::advance(double now) {
    Director& director = Director::get();
    if (restart_) {
        restart_ = false;
        last_ = now;
    }
    owed_ += now - last_;
    last_ = now;
    int ran = 0;
    // A scene change waiting for its images: no tick runs, and the time waited is not played.
    if (director.sceneChangeWaits()) owed_ = 0;
    // The 1e-9 lets a frame that is short by rounding alone still run its tick, so owed_ can dip a
    // hair below zero.
    while (owed_ + 1e-9 >= kTickSeconds && ran < kMaxTicksPerFrame && !director.hasEnded() &&
           !director.isSceneChangeHeld()) {
        if (beforeTick_ && !beforeTick_()) {
            owed_ = 0;
            break;
        }
        director.tick();
        owed_ -= kTickSeconds;
        ++ran;
    }
    if ((ran == kMaxTicksPerFrame && owed_ >= kTickSeconds) || director.isSceneChangeHeld()) owed_ = 0;
    ticks_ += static_cast<std::uint64_t>(ran);
    lastFrameTicks_ = ran;
    return !director.hasEnded();
}

double FrameLoop::secondsUntilNextTick() const {
    return kTickSeconds - owed_;
}

}  // namespace engine
