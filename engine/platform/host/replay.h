// Recording and playing replays (the file itself is replay_file.h). The platform host records
// every run through a ReplayRecorder and plays one back through a ReplayPlayer; neither calls
// the application: the host delivers what they hold.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/host/replay_file.h"

namespace engine {

// Records a run as it happens. start() notes the frame size and the store as they are then and
// starts watching the Director's input; note() adds what the Director does not see (the moves to
// the background and back); replay() is the run so far, ended at the current tick count.
class ReplayRecorder {
  public:
    explicit ReplayRecorder(std::vector<std::string> options);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    void start();
    bool started() const { return started_; }
    void note(InputKind kind, Vec2 point = {}, int key = 0);
    Replay replay() const;

  private:
    Replay replay_;
    bool started_ = false;
};

// Plays a replay: before every tick, deliverDue() hands `deliver` the inputs that arrived at the
// current tick count, in order. finished() once the run's last tick has been played.
class ReplayPlayer {
  public:
    // A replay held in memory.
    explicit ReplayPlayer(Replay replay) : replay_(std::move(replay)) {}
    // A replay file read as it plays (replay_file.h): memory stays the same however long it is.
    explicit ReplayPlayer(std::unique_ptr<ReplayStream> stream);
    void deliverDue(const std::function<void(const ReplayInput&)>& deliver);
    bool finished() const;
    // The launch state and end tick (the inputs too for a replay held in memory).
    const Replay& replay() const { return stream_ ? stream_->launch() : replay_; }

  private:
    // The next input not yet delivered, or nullptr when there is none.
    const ReplayInput* peek();

    Replay replay_;
    std::size_t next_ = 0;
    std::unique_ptr<ReplayStream> stream_;
    std::optional<ReplayInput> ahead_;  // read from the stream, not yet due
};

}  // namespace engine
