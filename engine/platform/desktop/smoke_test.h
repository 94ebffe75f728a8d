// For CI: FLETCHWAY_SMOKE_SECONDS=N makes the desktop window tap its centre after one second
// (through SDL's own event queue, so the whole input path runs) and close after N s;
// FLETCHWAY_SMOKE_KEY=NAME (an SDL key name: "F11", "Return") also presses that key after half a
// second. Each step is reported on stderr.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace engine {

class SmokeTest {
  public:
    static SmokeTest fromEnvironment();
    bool active() const { return seconds_ > 0; }
    // Pushes the events due `elapsed` seconds after launch.
    void step(double elapsed, SDL_Window* window);
    // Whether the frame about to run is the one whose drawing the shell reports (the shell has it
    // drawn even if nothing changed).
    bool reportDue() const { return active() && frames_ == kReportedFrame; }
    // Counts the frames the loop ran (a screen at rest runs them without drawing).
    void frameRan() { ++frames_; }
    std::uint64_t frames() const { return frames_; }

  private:
    static constexpr std::uint64_t kReportedFrame = 30;
    double seconds_ = 0;
    SDL_Keycode key_ = SDLK_UNKNOWN;
    bool keyed_ = false;
    bool tapped_ = false;
    bool closed_ = false;
    std::uint64_t frames_ = 0;
};

}  // namespace engine
