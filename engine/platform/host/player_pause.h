// The player's own pause, beside the background: while paused no tick runs and the clock holds,
// exactly as in the background, and the frame shows "PAUSED" / "tap to go on" over the dimmed
// scene. It begins when the player asks (P, the Pause key, the pause control), when the window
// loses the focus or is minimised, and while something covers the game (the page's "turn your
// phone sideways"); it ends with the next tap, click or key once nothing covers the game, and
// that input only resumes: none of its gesture reaches the game.
//
//   PlayerPause pause;
//   pause.pause(PlayerPause::Cause::Asked);
//   if (pause.takesPointerDown(id)) return;    // the tap that resumes, or one while covered
//   if (pause.takesPointer(id)) return;        // its moves and its release
//   if (pause.paused()) ...no tick this frame
#pragma once

#include <cstdint>
#include <optional>

namespace engine {

class PlayerPause {
  public:
    enum class Cause { Asked, FocusLost, Minimised, Covered };

    // Pauses until the next input (a pause that is on stays on).
    void pause(Cause cause);
    // Goes on, unless something covers the game (the pause control, P while paused).
    void resume();
    // Something covers the game: paused while it does, and no input resumes it meanwhile.
    void setCovered(bool covered);
    bool paused() const { return paused_ || covered_; }
    bool covered() const { return covered_; }
    // What began the pause (meaningful while paused).
    Cause cause() const { return cause_; }

    // A pointer goes down: true when the pause takes it (it resumes, or arrives while covered),
    // and then also its moves and release (takesPointer) until it comes up.
    bool takesPointerDown(std::int64_t pointer);
    bool takesPointer(std::int64_t pointer) const { return swallowedPointer_ == pointer; }
    // The pointer the pause took came up: what follows goes to the game again.
    void pointerReleased(std::int64_t pointer);
    // The same for keys: a key that goes down while paused resumes, and its release is taken too.
    bool takesKeyDown(int code);
    bool takesKeyUp(int code);

  private:
    bool paused_ = false;
    bool covered_ = false;
    Cause cause_ = Cause::Asked;
    std::optional<std::int64_t> swallowedPointer_;
    std::optional<int> swallowedKey_;
};

}  // namespace engine
