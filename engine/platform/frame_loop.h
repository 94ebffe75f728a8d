// The frame every shell runs, whatever drives it (the desktop loop, the browser's animation-frame
// callback): real time since the last frame becomes fixed ticks of kTickSeconds (at most
// kMaxTicksPerFrame a frame; a longer backlog is dropped, so a stall does not make the game race),
// then the running scene is drawn once. The shell delivers its input to the Director before. While
// a scene change waits for its new scene (Director::setSceneReadiness), no tick runs and the time
// waited is dropped: the old scene is drawn until the new one is ready.
//
//   FrameLoop loop;                       // init
//   while (loop.frame(clock(), renderer)) // frame: false once the game has ended
//       present();
//   store.flush();                        // quit
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

class Renderer;

class FrameLoop {
  public:
    static constexpr int kMaxTicksPerFrame = 4;

    // `now`: seconds on the shell's monotonic clock. Runs the ticks that are due and, unless the
    // game has ended, draws with `renderer` (none: nothing is drawn). False once the game has ended.
    bool frame(double now, Renderer* renderer);
    // Time until the next frame() is not played: for the first frame and after the application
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
