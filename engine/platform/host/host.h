// The host: the life of the program around the Director, written once for every shell. A shell
// (desktop window, browser page, headless runner) owns its window and GL set-up and translates its
// own events into calls on one Host; everything else happens here:
//
//   - the frame loop: real time into fixed ticks, then the scene drawn (frame());
//   - the touch: one pointer at a time, from frame pixels to design points, with its finger;
//   - recording every run and playing one back (live input is dropped while a replay plays);
//   - the runner's command language (command());
//   - the background and the foreground: the application's calls, the one store flush;
//   - the player's pause (player_pause.h), the sound on or off, and the player's controls in a
//     top corner of the frame (control_layout.h): pause, sound, and share once an event has ended;
//   - texture residency: after a scene change only the running scene's images stay on the GPU;
//   - quitting: one flush, one write of the run's replay to every target.
//
//   configureDirector(...); director.setSoundPlayer(...);   // the shell sets the engine up
//   Host host(app, std::cerr, replay);
//   host.setRenderer(renderer.get());
//   if (!host.launch(recordedOptions(options))) ...;
//   while (true) {
//       ...events -> host.pointerDown / keyUp / enterBackground ...
//       const Host::Frame f = host.frame(clockSeconds());
//       if (!f.running) break;
//       if (f.drew) swap();
//       host.afterFrame();
//   }
//   return host.quit(0);
//
// The Host is single-threaded like the Director and expects one Director run at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/core/application.h"
#include "engine/core/input_kind.h"
#include "engine/platform/host/command_interpreter.h"
#include "engine/platform/host/control_layout.h"
#include "engine/platform/host/frame_loop.h"
#include "engine/platform/host/loading_mark.h"
#include "engine/platform/host/player_pause.h"
#include "engine/platform/host/replay.h"

namespace engine {

class Renderer;
class RecordingSoundPlayer;

class Host {
  public:
    // The pointer id of a mouse (fingers use the ids their platform gives them).
    static constexpr std::int64_t kMousePointer = std::numeric_limits<std::int64_t>::min();
    // The time a frame may spend uploading images, also while a scene change waits for them.
    static constexpr double kUploadBudgetSeconds = 0.002;

    // Runs `app`; problems that do not stop the run (a replay that cannot be written, a note on
    // a replay's version) go to `err`. With `replay` the host plays that run on a copy of its
    // store and takes no input from the player.
    Host(Application& app, std::ostream& err, std::optional<Replay> replay = std::nullopt);
    // The same, playing a replay file as it is read (none when `replay` is null).
    Host(Application& app, std::ostream& err, std::unique_ptr<ReplayStream> replay);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // --- launch ---------------------------------------------------------------------------------
    // The replay being played, or nullptr. Its frame is the one the shell launches in.
    const Replay* replaying() const { return player_ ? &player_->replay() : nullptr; }
    // Call once the shell has set the Director up (frame size, assets, store, sound). A replay's
    // store replaces the one set up; otherwise the recording of the run starts (`recordedOptions`:
    // how it was launched, see recordedOptions() in launch_options.h). Then the application's
    // launch call runs. False when the game did not start.
    bool launch(std::vector<std::string> recordedOptions = {});

    // --- drawing and residency ------------------------------------------------------------------
    // The renderer frames draw with; nullptr draws nothing (headless, a lost WebGL context). With
    // `waitForImages` a scene change waits until the new scene's images are on the GPU (a shell
    // whose assets decode on threads, or whose files arrive later), so its first frame does not
    // stall on them.
    void setRenderer(Renderer* renderer, bool waitForImages = false);

    // --- the frame ------------------------------------------------------------------------------
    struct Frame {
        bool running = true;  // false once the game has ended: the shell quits
        bool drew = false;    // a new frame was drawn: the shell presents (swaps) it
    };
    // One displayed frame at `now` (seconds on the shell's monotonic clock): the ticks due (none
    // in the background; a replay hands over its input before each), then the scene drawn, only
    // if it would look different from the last frame drawn (Renderer::drawDirectorIfChanged):
    // a screen at rest draws and presents nothing. Ticks run the same either way. While a scene
    // change has waited 300 ms for its images or files, a "Loading..." notice shows
    // (loading_mark.h).
    Frame frame(double now);
    // The next frame draws even if nothing changed: the shell lost what it showed (a window
    // uncovered, a drawing buffer cleared) or wants the frame's pixels.
    void redrawNextFrame();
    // After the shell has presented a frame: images decoded meanwhile go up (within the upload
    // budget) and, after a scene change, images the running scene does not hold are freed.
    void afterFrame();
    // Real time left until the next tick is due (a shell without vsync sleeps that long).
    double secondsUntilNextTick() const { return loop_.secondsUntilNextTick(); }
    std::uint64_t ticksRun() const { return loop_.ticksRun(); }
    // Runs up to `n` ticks now, whatever the clock (the runner's tick and wait); stops once the
    // game has ended. A scene change in them never waits for its images, as headless.
    void runTicks(long long n);

    // --- input from the player (dropped while a replay plays) -----------------------------------
    // Frame pixels, origin top left. One touch at a time: a pointer that goes down inside the
    // design area while no touch is down becomes the touch (true); only that pointer moves and
    // ends it, wherever it goes (reported at its design point even outside the area).
    bool pointerDown(std::int64_t pointer, Vec2 pixel);
    void pointerMove(std::int64_t pointer, Vec2 pixel);
    void pointerUp(std::int64_t pointer, Vec2 pixel);
    // Whether `pointer` is the touch that is down.
    bool isTouch(std::int64_t pointer) const { return touch_ && *touch_ == pointer; }
    bool isTouchDown() const { return touch_.has_value(); }
    // The engine's key codes (keys.h): a key going down (not its repeats) and coming up.
    void keyDown(int code);
    void keyUp(int code);
    // Input in design points as the runner's script gives it: touches and keys only.
    void scriptInput(InputKind kind, Vec2 point, int key);
    // The same, but as the player's: it meets the pause as a tap or key would (while paused it
    // only resumes), and the player's own keys (P, M) are the host's. `key CODE` in a script is a
    // whole keystroke: its release alone counts.
    void playerScriptInput(InputKind kind, Vec2 point, int key);

    // --- the player's pause, sound and controls --------------------------------------------------
    // Paused (player_pause.h) no tick runs and the clock holds, as in the background, and the
    // frame shows "PAUSED" over the dimmed scene; the next tap, click or key only resumes. P or
    // Pause and the pause control pause (and go on); so does losing the focus or being minimised;
    // while something covers the game (the page's sideways cover) it holds. A replay being
    // watched can be paused too.
    void pause();
    void focusLost();
    void minimised();
    void setCovered(bool covered);
    bool paused() const { return pause_.paused(); }
    // The sound (M or the sound control): every effect silent, or not. The listener hears the
    // player's choice, for the shell to keep it.
    void setMuted(bool muted);
    bool muted() const;
    void setMuteListener(std::function<void(bool muted)> listener) { muteListener_ = std::move(listener); }
    // The controls show once the shell has seen a touch screen (its first finger): pause and
    // sound, and share after an event has ended when the shell can share (`share` runs on the
    // tap's release, inside the platform's input event, so a browser lets it open a share sheet).
    void showControls() { controlsShown_ = true; }
    bool controlsShown() const { return controlsShown_; }
    void setShareHandler(std::function<void()> share) { share_ = std::move(share); }
    const ControlLayout& controls() const { return controls_; }
    enum class Control { Pause, Sound, Share };
    // The controls shown now, in their slots' order.
    std::vector<Control> shownControls() const;

    // --- background and foreground --------------------------------------------------------------
    // Going to the background (once until the foreground): recorded, the application's call, the
    // store flushed; frames then run no tick and hidden time is never played. While a replay plays
    // it only holds the replay (the replay brings its own moves to the background).
    void enterBackground();
    void enterForeground();
    bool inBackground() const { return background_; }

    // --- the runner's commands ------------------------------------------------------------------
    // Turns on command(): `sounds` is the player installed in the Director (the `sounds` command
    // reads it); without `screenshot` the screenshot command is refused.
    void enableCommands(RecordingSoundPlayer& sounds, CommandInterpreter::Screenshot screenshot = nullptr);
    // Runs one command line (command_interpreter.h); throws CommandError for a bad one.
    std::string command(std::string_view line);

    // --- replays --------------------------------------------------------------------------------
    // True once a replay has played its last tick (frames then run no tick; the last frame stays).
    bool replayOver() const { return player_ && player_->finished(); }
    enum class ReplayEnd { Finished, GameEnded, Stuck };
    // Plays the whole replay as fast as ticks run (headless): Finished at its end, GameEnded when
    // the game ended before it, Stuck when the game stays paused and the replay never brings it
    // back.
    ReplayEnd playReplay();
    // The run so far (nullopt before launch and while a replay plays).
    std::optional<Replay> recording() const;
    // Where quit() writes the recording. A `required` target that cannot be written fails the run
    // (--record FILE); another only reports it (the desktop's last.replay).
    void writeRecordingTo(std::string path, bool required);

    // --- notices to the player ---------------------------------------------------------------
    // Shows a short notice over the running screen (the Director's overlay, notice style) until
    // the next touch or key, or for kNoticeSeconds; the next notice replaces it. While a full-frame
    // screen shows (a pause) a notice waits until it is gone. The store's own notices (its
    // takeNotice(): a save moved aside, a save that could not be written) are shown the same way,
    // taken after every frame's ticks.
    static constexpr double kNoticeSeconds = 6.0;
    void notify(std::vector<std::string> lines);
    bool showsNotice() const { return noticeShown_; }

    // --- the end --------------------------------------------------------------------------------
    // The end of the run, also after an error: the store is flushed and the recording written to
    // every target, once (later calls return `status` and do nothing). Returns `status`, or 1 in
    // place of 0 when the store or a required target could not be written.
    int quit(int status);

  private:
    void deliverReplayed(const ReplayInput& input);
    bool beforeFrameTick();
    void applyBackground();
    void applyForeground();
    bool takesPlayerInput() const { return !player_; }
    // Takes the store's notice, shows a waiting one, hides one shown for kNoticeSeconds (`now` on
    // the shell's clock, or game time for runTicks).
    void updateNotice(double now);
    void dismissNotice();
    bool showsOurNotice() const;
    void layOutControls();
    // The overlay as the pause and the controls stand: "PAUSED" over the dimmed frame while
    // paused, and the controls' images in their slots.
    void syncOverlay();
    // A scene change waits for the new scene's images (`hold`) or takes effect at the end of its
    // tick.
    void holdSceneChangesForImages(bool hold);
    // A tap on a control (its release on the slot it went down on).
    void activate(Control control);
    // The player's own keys: true when `code` is one (it never reaches the game).
    bool playerKeyDown(int code);
    bool playerKeyUp(int code);

    Application& app_;
    std::ostream& err_;
    std::optional<ReplayPlayer> player_;
    std::unique_ptr<ReplayRecorder> recorder_;
    struct Target {
        std::string path;
        bool required = false;
    };
    std::vector<Target> targets_;
    std::unique_ptr<CommandInterpreter> commands_;
    Renderer* renderer_ = nullptr;
    bool waitForImages_ = false;  // frames hold a scene change until its images are on the GPU
    FrameLoop loop_;
    LoadingMark loadingMark_;
    std::optional<std::int64_t> touch_;
    PlayerPause pause_;
    ControlLayout controls_;
    bool controlsShown_ = false;
    std::optional<std::int64_t> controlPointer_;  // a pointer that went down on a control
    int controlSlot_ = -1;
    bool pauseScreenShown_ = false;
    std::function<void(bool)> muteListener_;
    std::function<void()> share_;
    bool background_ = false;
    bool quit_ = false;
    std::uint64_t sceneChangesSeen_ = 0;
    std::vector<std::string> pendingNotice_;
    std::vector<std::string> noticeLines_;  // the notice shown
    bool noticeShown_ = false;
    double noticeSince_ = 0;
    double noticeClock_ = 0;  // the latest `now` seen, advanced by runTicks
};

}  // namespace engine
