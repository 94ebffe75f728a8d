// Real time into fixed ticks, for the host's frames: the time since the last frame becomes ticks
// of kTickSeconds (at most kMaxTicksPerFrame a frame; a longer backlog is dropped, so a stall does
// not make the game race). While a scene change waits for its new scene
// (Director::setSceneReadiness), no tick runs and the time waited is dropped.
//
//   FrameLoop loop;
//   while (loop.advance(clock())) draw();   // false once the game has ended
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

class FrameLoop {
  public:
    static constexpr int kMaxTicksPerFrame = 4;

    // `now`: seconds on the shell's monotonic clock. Runs the ticks that are due; false once the
    // game has ended.
    bool advance(double now);
    // Time until the next advance() is not played: for the first frame and after the application
    // was hidden (call it on every frame the shell skips).
    void holdClock() { restart_ = true; }

    // Called before each tick (a replay hands over the input due then); returning false runs no
    // more ticks this frame (the replay is over).
    void setBeforeTick(std::function<bool()> beforeTick) { beforeTick_ = std::move(beforeTick); }

    // Real time left until the next tick is due, in seconds (a shell without vsync sleeps that long).
    double secondsUntilNextTick() const;
    std::uint64_t ticksRun() const { return ticks_; }
    int ticksInLastFrame() const { return lastFrameTicks_; }

  private:
    std::function<bool()> beforeTick_;
    double last_ = 0;
    double owed_ = 0;  // real time not yet turned into ticks
    bool restart_ = true;
    std::uint64_t ticks_ = 0;
    int lastFrameTicks_ = 0;
};

}  // namespace engine
