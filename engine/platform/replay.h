// Recording and playing replays (the file itself is replay_file.h). The shells hand every input to
// the engine through a ReplayRecorder, so each run is recorded, and play a replay back through a
// ReplayPlayer; both deliver input with deliverInput(), the one way a shell hands input over.
#pragma once

#include "engine/core/application.h"
#include "engine/platform/replay_file.h"

namespace engine {

// Hands one input to the engine: touches and keys to the Director's queue; background and
// foreground to the application (going to the background also flushes the store).
void deliverInput(const ReplayInput& input, Application& app);

// Records a run as it happens: start() with the launch state, then deliver() every input (it is
// stamped with the Director's tick count and handed to the engine), then finish().
class ReplayRecorder {
  public:
    void start(std::string gameVersion, int frameWidth, int frameHeight, std::vector<std::string> options,
               std::string storeJson);
    void deliver(ReplayInput input, Application& app);
    bool started() const { return started_; }
    // The whole run, ended at the Director's tick count now.
    Replay finish() const;

  private:
    Replay replay_;
    bool started_ = false;
};

// Plays a replay: call deliverDue() before every tick; it hands the engine the inputs that
// arrived at the current tick count. finished() once the run's last tick has been played.
class ReplayPlayer {
  public:
    explicit ReplayPlayer(Replay replay) : replay_(std::move(replay)) {}
    void deliverDue(Application& app);
    bool finished() const;
    const Replay& replay() const { return replay_; }

  private:
    Replay replay_;
    std::size_t next_ = 0;
};

}  // namespace engine
