// The replay file: what a run of the game was given, so that it can be played again exactly
// (replay.h records and plays it).
//
// The simulation advances in fixed ticks and its one random generator is never seeded, so the
// same store at launch, the same frame size and the same inputs arriving at the same tick counts
// reproduce the same run. A Replay holds exactly that; inputs are in design points, so a replay
// plays the same in a window of any size.
//
// The file is a small versioned text format, one item a line ('#' starts a comment line):
//
//   fletchway-replay 1
//   game 0.1.0                       the version that recorded it
//   frame 960 640                    the frame at launch, in pixels
//   options mute fullscreen          how it was launched (zero or more of these words)
//   store {"scale":50}               the store at launch, one JSON object
//   12 down 240 210                  inputs: the tick count at arrival, then what arrived:
//   12 up 240 210                      down / move / up X Y (design points), press / release CODE,
//   80 press 20                        background, foreground
//   5000 end                         the tick count when the run ended; the last line
//
// parseReplay() is strict: anything else (another version, a bad or out-of-order line, a file
// cut short) is a ReplayError naming the file and line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/core/input_kind.h"

namespace engine {

constexpr int kReplayVersion = 1;
// A week of play: far beyond a real run, small enough that a corrupt count is refused.
constexpr std::uint64_t kMaxReplayTicks = 60ull * 60 * 60 * 24 * 7;

struct ReplayInput {
    std::uint64_t tick = 0;  // ticks run when it arrived; the engine takes it in on the next tick
    InputKind kind = InputKind::TouchBegan;
    Vec2 point;   // touches: design points
    int key = 0;  // keys: the engine's key code
    bool operator==(const ReplayInput&) const = default;
};

struct Replay {
    std::string gameVersion;
    int frameWidth = 960;
    int frameHeight = 640;
    std::vector<std::string> options;  // "mute", "fullscreen"
    std::string store = "{}";          // JSON object
    std::vector<ReplayInput> inputs;   // in arrival order
    std::uint64_t endTick = 0;
    bool operator==(const Replay&) const = default;
};

class ReplayError : public std::runtime_error {
  public:
    ReplayError(const std::string& file, int line, const std::string& what);
    int line() const { return line_; }
    // What is wrong, without the file and line (for a message that names the replay otherwise).
    const std::string& reason() const { return reason_; }

  private:
    int line_;
    std::string reason_;
};

std::string formatReplay(const Replay& replay);

// Reads a replay as a stream: the launch state at once, then one input at a time, checking each
// line as parseReplay does, so memory stays bounded by the longest line (the store's) whatever
// the replay's length. `in` must outlive the reader. Throws ReplayError.
class ReplayReader {
  public:
    ReplayReader(std::istream& in, std::string name);  // reads the lines up to the store
    ~ReplayReader();
    // The launch state; its inputs stay empty, and endTick is set once next() has returned false.
    const Replay& launch() const { return launch_; }
    // The next input in arrival order; false after the end line (and at every later call).
    bool next(ReplayInput& input);

  private:
    struct Parser;
    std::unique_ptr<Parser> parser_;
    Replay launch_;
    bool ended_ = false;
};

// `name` is the file name used in errors. The whole replay in memory: for replays known to be
// small (tests, links); a file to play is read through a ReplayStream.
Replay parseReplay(std::istream& in, const std::string& name);
// Reads a replay file whole (or the replay its link holds, replay_link.h); one that cannot be
// opened is a ReplayError at line 0.
Replay readReplayFile(const std::string& path);

// A replay file to play, read as it plays. The constructor reads the file through once to check
// every line (a ReplayError stops the run before it starts), then reads its inputs again one at a
// time as next() asks, so a replay of any length plays in a constant amount of memory. A file
// holding a link is unpacked whole (a link is small).
class ReplayStream {
  public:
    explicit ReplayStream(const std::string& path);
    ~ReplayStream();
    // The launch state and the end tick; no inputs.
    const Replay& launch() const { return launch_; }
    bool next(ReplayInput& input);

  private:
    Replay launch_;
    std::unique_ptr<std::istream> file_;
    std::unique_ptr<ReplayReader> reader_;
    Replay held_;  // a link's replay
    std::size_t nextHeld_ = 0;
};
// Writes the file atomically (writeFileAtomically: a temporary file of this writer's own beside
// it, synced, then a rename); throws std::runtime_error naming the file when it cannot.
void writeReplayFile(const std::string& path, const Replay& replay);

}  // namespace engine
