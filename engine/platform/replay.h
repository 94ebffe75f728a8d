// Recording and playing replays (the file itself is replay_file.h). A shell records a run by
// running the game through a RecordingApplication, and plays one back through a ReplayPlayer.
#pragma once

#include "engine/core/application.h"
#include "engine/platform/replay_file.h"

namespace engine {

// Records a run as it happens: stands for the application in a shell. When the shell launches
// the game it notes the frame size and the store as they are then and starts watching the
// Director's input; it notes each move to the background and back; replay() is the run so far,
// ended at the current tick count.
class RecordingApplication : public Application {
  public:
    RecordingApplication(Application& app, std::vector<std::string> options);
    ~RecordingApplication() override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    bool launched() const { return launched_; }
    Replay replay() const;

  private:
    void note(ReplayInput input);

    Application& app_;
    Replay replay_;
    bool launched_ = false;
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
