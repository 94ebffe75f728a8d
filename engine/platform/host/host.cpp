/*
 * Runs an Application from two sides: frame() turns real time into ticks and then draws, while
 * runTicks() and playReplay() tick without a clock. Pointer and key events pass the player's
 * controls and the pause before the rest reaches Director; a replay's input goes straight there,
 * just before the tick it is due. The pause screen, the notice and the control images share
 * Director's one overlay, so frame() settles them in a fixed order before it draws. quit() saves
 * the store and the recording, once.
 */
#include "engine/platform/host/host.h"

#include <algorithm>
#include <exception>
#include <ostream>
#include <utility>

#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/core/keys.h"
#include "engine/render/renderer.h"
#include "engine/store/key_value_store.h"

namespace engine {

// The hook captures this, so the host has to stay at one address for as long as loop_ may call it.
Host::Host(Application& app, std::ostream& err, std::optional<Replay> replay) : app_(app), err_(err) {
    if (replay) player_.emplace(std::move(*replay));
    loop_.setBeforeTick([this] { return beforeFrameTick(); });
}

// Delegates so that the tick hook is set here too; the hook reads player_ when it is called, so
// filling it afterwards is fine.
Host::Host(Application& app, std::ostream& err, std::unique_ptr<ReplayStream> replay) : Host(app, err) {
    if (replay) player_.emplace(std::move(replay));
}

Host::~Host() {
    // The readiness asks this host's renderer, which the shell is about to destroy.
    Director::get().setSceneReadiness(nullptr);
}

// A host either replays or records: recorder_ is made only when there is no player_, and other
// methods test these two to tell which it is.
bool Host::launch(std::vector<std::string> recordedOptions) {
    Director& director = Director::get();
    if (player_) {
        const Replay& replay = player_->replay();
        // A different version is only noted; the replay still plays.
        if (replay.gameVersion != FLETCHWAY_VERSION)
            err_ << "fletchway: note: the replay was recorded by version " << replay.gameVersion
                 << "; this is " << FLETCHWAY_VERSION << "\n";
        // The recorded store has to be in place before the application starts below, since
        // whatever it reads at launch must match the recording.
        director.store().loadJson(replay.store);
    } else {
        recorder_ = std::make_unique<ReplayRecorder>(std::move(recordedOptions));
        recorder_->start();
    }
    return app_.applicationDidFinishLaunching();
}

// A null renderer is accepted: drawing is skipped and scene changes are no longer held for images.
void Host::setRenderer(Renderer* renderer, bool waitForImages) {
    renderer_ = renderer;
    waitForImages_ = waitForImages;
    redrawNextFrame();  // whatever it drew last, the frame shown now may be another
    holdSceneChangesForImages(renderer_ != nullptr && waitForImages_);
}

void Host::holdSceneChangesForImages(bool hold) {
    if (hold) {
        // The old scene stays on screen (and game time stands still) until the new one's images
        // are decoded and uploaded.
        Director::get().setSceneReadiness([this](const Scene& next) {
            // Without a renderer there is nothing to upload to, so the next scene counts as ready
            // at once.
            return renderer_ == nullptr || renderer_->prepareScene(next, kUploadBudgetSeconds);
        });
    } else {
        Director::get().setSceneReadiness(nullptr);
    }
}

Host::Frame Host::frame(double now) {
    Frame out;
    if (background_) {
        loop_.holdClock();  // time spent hidden is not played
        return out;
    }
    // Only the ticks are skipped while paused. The code below still runs, so the pause screen is
    // drawn and the control images follow a change of the mute.
    if (pause_.paused()) {
        loop_.holdClock();  // paused time is not played either
    } else if (!loop_.advance(now)) {
        out.running = false;
        return out;
    }
    // The loading mark goes first because updateNotice() looks at what the overlay shows by then.
    // The slots are laid out before syncOverlay() puts images into them.
    loadingMark_.update(now, Director::get().isSceneChangeHeld());
    updateNotice(now);
    layOutControls();
    syncOverlay();
    if (renderer_ != nullptr) out.drew = renderer_->drawDirectorIfChanged();
    return out;
}

void Host::redrawNextFrame() {
    if (renderer_ != nullptr) renderer_->forgetDrawnFrame();
}

void Host::afterFrame() {
    if (renderer_ == nullptr || background_) return;
    Director& director = Director::get();
    // Compares a counter instead of a flag, so several scene changes between two frames lead to
    // one release.
    if (director.sceneChanges() != sceneChangesSeen_) {
        sceneChangesSeen_ = director.sceneChanges();
        renderer_->releaseUnusedTextures();
    }
    renderer_->uploadReadyTextures(kUploadBudgetSeconds);
}

void Host::runTicks(long long n) {
    Director& director = Director::get();
    // These ticks play as the headless runner's do: a scene change takes effect at the end of the
    // tick that asks for it, its images on the GPU or not (frames upload them as they come), so a
    // command sees the scene the runner would. A change a frame held takes effect first.
    holdSceneChangesForImages(false);
    try {
        // Called for its effect, not its answer: with the readiness gone, a change that was held
        // goes through here, before the first tick and even when n is 0.
        director.sceneChangeWaits();
        // The pause and the end are checked again before each tick, so a tick that causes either
        // stops the rest of the run.
        for (long long i = 0; i < n && !director.hasEnded() && !pause_.paused(); ++i) {
            // Unlike beforeFrameTick(), this does not stop at the end of the replay: ticks asked
            // for beyond it still run, without input.
            if (player_) player_->deliverDue([this](const ReplayInput& input) { deliverReplayed(input); });
            director.tick();
        }
    } catch (...) {
        // Restored on this path too; otherwise a tick that throws would leave later frames
        // changing scenes without waiting for their images.
        holdSceneChangesForImages(renderer_ != nullptr && waitForImages_);
        throw;
    }
    holdSceneChangesForImages(renderer_ != nullptr && waitForImages_);
    // No frame supplies a time here, so the notice ages by game time: its last clock plus n ticks.
    // max() keeps a negative n from turning that clock back.
    updateNotice(noticeClock_ + static_cast<double>(std::max(n, 0LL)) * kTickSeconds);
}

// Just one notice can be pending: a newer one replaces it, and an empty one is ignored instead of
// clearing it.
void Host::notify(std::vector<std::string> lines) {
    if (!lines.empty()) pendingNotice_ = std::move(lines);
}

void Host::updateNotice(double now) {
    noticeClock_ = now;
    ScreenOverlay& overlay = Director::get().overlay();
    if (std::vector<std::string> fromStore = Director::get().store().takeNotice(); !fromStore.empty())
        pendingNotice_ = std::move(fromStore);
    // Another user of the overlay (a pause screen, the loading mark) may have taken it meanwhile.
    if (noticeShown_ && !showsOurNotice()) noticeShown_ = false;
    // A full-frame overlay such as the pause screen keeps a notice waiting; it stays pending until
    // a later call finds the overlay free.
    const bool fullFrame = overlay.shown() && overlay.style() == ScreenOverlay::Style::FullFrame;
    if (!pendingNotice_.empty() && !fullFrame) {
        // exchange() empties the pending lines so that the notice is shown once, while
        // noticeLines_ keeps them for showsOurNotice() to compare with.
        noticeLines_ = std::exchange(pendingNotice_, {});
        overlay.show(noticeLines_, ScreenOverlay::Style::Notice);
        noticeShown_ = true;
        // The time counts from the showing, not from notify(), so a notice that had to wait still
        // gets its full kNoticeSeconds.
        noticeSince_ = now;
    }
    if (noticeShown_ && now - noticeSince_ >= kNoticeSeconds) dismissNotice();
}

// The host recognises its notice by style and text, as other code may have put something else on
// the overlay since.
bool Host::showsOurNotice() const {
    const ScreenOverlay& overlay = Director::get().overlay();
    return overlay.shown() && overlay.style() == ScreenOverlay::Style::Notice &&
           overlay.lines() == noticeLines_;
}

void Host::dismissNotice() {
    if (!noticeShown_) return;
    noticeShown_ = false;
    // Hides the overlay only if it still shows this notice, so that another user's lines are not
    // taken away.
    if (showsOurNotice()) Director::get().overlay().hide();
}

// Before each tick of a frame: a replay's input due then. False once the replay is over.
bool Host::beforeFrameTick() {
    if (!player_) return true;
    if (player_->finished()) return false;
    player_->deliverDue([this](const ReplayInput& input) { deliverReplayed(input); });
    return true;
}

Host::ReplayEnd Host::playReplay() {
    Director& director = Director::get();
    if (!player_) return ReplayEnd::Finished;
    while (!player_->finished() && !director.hasEnded()) {
        player_->deliverDue([this](const ReplayInput& input) { deliverReplayed(input); });
        const std::uint64_t before = director.getTickCount();
        director.tick();
        // A tick that leaves the count where it was made no progress, as when a scene change is
        // held. Without this return the loop could spin forever.
        if (director.getTickCount() == before && !director.hasEnded()) return ReplayEnd::Stuck;
    }
    // With an endTick of 600, a game that ended at tick 450 gives GameEnded; one that reached 600
    // gives Finished.
    return director.getTickCount() < player_->replay().endTick ? ReplayEnd::GameEnded : ReplayEnd::Finished;
}

// A recorded input handed to the engine as the player's was: touches and keys to the Director's
// queue, the moves to the background and back as they happened (each one, as recorded).
void Host::deliverReplayed(const ReplayInput& input) {
    // These call apply...() and not enter...(): the application is told of the recorded move, but
    // background_ stays as it is, so a replay in a visible window goes on drawing.
    switch (input.kind) {
        case InputKind::Background:
            applyBackground();
            return;
        case InputKind::Foreground:
            applyForeground();
            return;
        default:
            // Goes past playerScriptInput(), so neither the pause nor the player's keys can
            // swallow a recorded input.
            scriptInput(input.kind, input.point, input.key);
            return;
    }
}

bool Host::pointerDown(std::int64_t pointer, Vec2 pixel) {
    dismissNotice();
    // The controls answer also while paused and while a replay plays.
    if (const int slot = controlsShown_ ? controls_.slotAt(pixel) : -1; slot >= 0 && !controlPointer_) {
        // The slot is remembered because a control acts on release, and only if the pointer is
        // then still on the same slot. Sliding off cancels it.
        controlPointer_ = pointer;
        controlSlot_ = slot;
        return true;
    }
    if (pause_.takesPointerDown(pointer)) return true;
    // The game gets one touch at a time: while touch_ is set, further fingers are refused.
    if (!takesPlayerInput() || touch_) return false;
    Director& director = Director::get();
    // A touch has to begin in the design area, whereas moves and the end are taken Anywhere, so a
    // drag that runs over the border is not lost.
    const std::optional<Vec2> p = frameToDesign(pixel, director.getFrameSize(), director.getWinSize(),
                                                FrameArea::DesignOnly, director.getSafeArea());
    if (!p) return false;
    // Set only once the pixel has mapped to a point, so a refused down leaves the place free for
    // the next finger.
    touch_ = pointer;
    director.touchBegan(*p);
    return true;
}

void Host::pointerMove(std::int64_t pointer, Vec2 pixel) {
    if (controlPointer_ == pointer || pause_.takesPointer(pointer)) return;
    if (!isTouch(pointer)) return;
    Director& director = Director::get();
    if (const std::optional<Vec2> p = frameToDesign(pixel, director.getFrameSize(), director.getWinSize(),
                                                    FrameArea::Anywhere, director.getSafeArea()))
        director.touchMoved(*p);
}

void Host::pointerUp(std::int64_t pointer, Vec2 pixel) {
    if (controlPointer_ == pointer) {
        controlPointer_.reset();
        // The controls may have changed since the press, for example when Share went away, so the
        // slot is checked against the present list before it is used as an index.
        const std::vector<Control> shown = shownControls();
        const int slot = controls_.slotAt(pixel);
        if (slot == controlSlot_ && slot >= 0 && static_cast<std::size_t>(slot) < shown.size())
            activate(shown[static_cast<std::size_t>(slot)]);
        return;
    }
    if (pause_.takesPointer(pointer)) {
        pause_.pointerReleased(pointer);
        return;
    }
    if (!isTouch(pointer)) return;
    // Cleared before the pixel is mapped, so the next touch can begin even if this one ends where
    // no point is found.
    touch_.reset();
    Director& director = Director::get();
    if (const std::optional<Vec2> p = frameToDesign(pixel, director.getFrameSize(), director.getWinSize(),
                                                    FrameArea::Anywhere, director.getSafeArea()))
        director.touchEnded(*p);
}

void Host::keyDown(int code) {
    dismissNotice();
    // The player's keys come first, so that M mutes during a pause instead of ending it.
    if (playerKeyDown(code) || pause_.takesKeyDown(code)) return;
    if (takesPlayerInput()) Director::get().keyPressed(code);
}

void Host::keyUp(int code) {
    // The pause comes first here: if it took the press of P, it must also see the release, which
    // playerKeyUp() would swallow.
    if (pause_.takesKeyUp(code) || playerKeyUp(code)) return;
    if (takesPlayerInput()) Director::get().keyReleased(code);
}

// P (or Pause) pauses, and goes on like any key while paused; M mutes and unmutes, paused or not.
bool Host::playerKeyDown(int code) {
    if (code == kKeyMute) {
        setMuted(!muted());
        return true;
    }
    if (code == kKeyPause && !pause_.paused()) {
        pause();
        return true;
    }
    return false;
}

// Nothing happens on these releases; claiming them keeps the game from seeing a release whose
// press it was not given.
bool Host::playerKeyUp(int code) {
    return code == kKeyMute || code == kKeyPause;
}

void Host::playerScriptInput(InputKind kind, Vec2 point, int key) {
    // The script's one pointer; its `tap` is a down and an up like a finger's.
    constexpr std::int64_t kScriptPointer = kMousePointer + 1;
    switch (kind) {
        case InputKind::TouchBegan:
            if (pause_.takesPointerDown(kScriptPointer)) return;
            break;
        case InputKind::TouchMoved:
            if (pause_.takesPointer(kScriptPointer)) return;
            break;
        case InputKind::TouchEnded:
            if (pause_.takesPointer(kScriptPointer)) {
                pause_.pointerReleased(kScriptPointer);
                return;
            }
            break;
        case InputKind::KeyPressed:
            if (playerKeyUp(key)) return;  // the player's keys count on their release
            if (pause_.takesKeyDown(key)) return;
            break;
        case InputKind::KeyReleased:
            if (pause_.takesKeyUp(key)) return;
            // The `key` command sends a release without a press, so the keys that act on press in
            // keyDown() act here instead.
            if (playerKeyDown(key)) return;
            if (pause_.paused()) {  // any key, P too, only goes on
                pause_.resume();
                return;
            }
            if (playerKeyUp(key)) return;
            break;
        case InputKind::Background:
        case InputKind::Foreground:
            break;
    }
    scriptInput(kind, point, key);
}

void Host::pause() {
    pause_.pause(PlayerPause::Cause::Asked);
}

void Host::focusLost() {
    pause_.pause(PlayerPause::Cause::FocusLost);
}

void Host::minimised() {
    pause_.pause(PlayerPause::Cause::Minimised);
}

void Host::setCovered(bool covered) {
    pause_.setCovered(covered);
}

void Host::setMuted(bool muted) {
    Director::get().sound().setMuted(muted);
    // The listener is told on each call, even when the setting stays the same.
    if (muteListener_) muteListener_(muted);
}

bool Host::muted() const {
    return Director::get().sound().muted();
}

std::vector<Host::Control> Host::shownControls() const {
    if (!controlsShown_) return {};
    std::vector<Control> shown = {Control::Pause, Control::Sound};
    // Share comes last so that its coming and going does not shift the slot numbers of Pause and
    // Sound. A replay does not offer it.
    if (share_ && !player_ && Director::get().shareableMoments() > 0) shown.push_back(Control::Share);
    return shown;
}

void Host::layOutControls() {
    const std::size_t count = shownControls().size();
    // The old slots stay in controls_ in this case; they do no harm because pointerDown() and
    // syncOverlay() go by what is shown.
    if (count == 0) return;
    Director& director = Director::get();
    const Scene* scene = director.getRunningScene();
    controls_.update(director.getFrameSize(), director.getWinSize(), director.getSafeArea(), count,
                     scene ? placedByTheGame(*scene) : std::vector<Rect>{});
}

void Host::syncOverlay() {
    static const std::vector<std::string> kPauseLines = {"PAUSED", "tap to go on"};
    ScreenOverlay& overlay = Director::get().overlay();
    // Acts only when the pause begins or ends, as pauseScreenShown_ remembers. Showing the lines
    // on each frame would overwrite whatever else took the overlay during the pause.
    if (pause_.paused() && !pauseScreenShown_) {
        overlay.show(kPauseLines, ScreenOverlay::Style::FullFrame);
        pauseScreenShown_ = true;
    } else if (!pause_.paused() && pauseScreenShown_) {
        // A notice shown over the pause screen since stays.
        if (overlay.shown() && overlay.lines() == kPauseLines) overlay.hide();
        pauseScreenShown_ = false;
    }
    std::vector<ScreenOverlay::Image> images;
    const std::vector<Control> shown = shownControls();
    const std::vector<Rect>& slots = controls_.slots();
    // Bounded by both lists because command() syncs without laying out the controls first, so
    // there may be fewer slots than controls.
    for (std::size_t i = 0; i < shown.size() && i < slots.size(); ++i) {
        const char* file = shown[i] == Control::Pause   ? "ctl-pause.png"
                           : shown[i] == Control::Share ? "ctl-share.png"
                           : muted()                    ? "ctl-soundoff.png"
                                                        : "ctl-sound.png";
        images.push_back({file, slots[i]});
    }
    // The comparison leaves the overlay untouched on frames where no image or slot has changed.
    if (images != overlay.images()) overlay.setImages(std::move(images));
}

void Host::activate(Control control) {
    switch (control) {
        case Control::Pause:
            if (pause_.paused())
                pause_.resume();
            else
                pause();
            break;
        case Control::Sound:
            setMuted(!muted());
            break;
        case Control::Share:
            if (share_) share_();
            break;
    }
}

void Host::scriptInput(InputKind kind, Vec2 point, int key) {
    // A press dismisses the notice as in pointerDown() and keyDown(), and this holds for replayed
    // input too.
    if (kind == InputKind::TouchBegan || kind == InputKind::KeyPressed) dismissNotice();
    Director& director = Director::get();
    switch (kind) {
        case InputKind::TouchBegan:
            director.touchBegan(point);
            break;
        case InputKind::TouchMoved:
            director.touchMoved(point);
            break;
        case InputKind::TouchEnded:
            director.touchEnded(point);
            break;
        case InputKind::KeyPressed:
            director.keyPressed(key);
            break;
        case InputKind::KeyReleased:
            director.keyReleased(key);
            break;
        case InputKind::Background:
        case InputKind::Foreground:
            break;  // not input for the Director: enterBackground / enterForeground
    }
}

void Host::enterBackground() {
    // A shell may report the same move twice; the application is told once.
    if (background_) return;
    background_ = true;
    // During a replay the application hears of the recorded moves through deliverReplayed(), so
    // the real window's own moves are kept from it.
    if (!player_) applyBackground();
}

void Host::enterForeground() {
    if (!background_) return;
    background_ = false;
    if (!player_) applyForeground();
    loop_.holdClock();  // time spent hidden is not played
}

// The one move to the background: recorded, the application told, what the player reached saved.
void Host::applyBackground() {
    if (recorder_) recorder_->note(InputKind::Background);
    app_.applicationDidEnterBackground();
    // Flushed after the application was told, so that what it stores in response is saved as well.
    Director::get().store().flush();
}

void Host::applyForeground() {
    // A platform may drop what a hidden window or page showed.
    redrawNextFrame();
    if (recorder_) recorder_->note(InputKind::Foreground);
    app_.applicationWillEnterForeground();
}

void Host::enableCommands(RecordingSoundPlayer& sounds, CommandInterpreter::Screenshot screenshot) {
    // The interpreter keeps a reference to sounds, which therefore has to outlive this host or the
    // next call of enableCommands().
    commands_ = std::make_unique<CommandInterpreter>(*this, sounds, std::move(screenshot));
}

std::string Host::command(std::string_view line) {
    if (!commands_) throw CommandError("commands are not available here");
    syncOverlay();  // a screenshot shows the pause as a frame would
    std::string out = commands_->execute(line);
    // The command may have paused or resumed the game, so the overlay follows at once and not at
    // the next frame. If the command throws, the next sync catches up.
    syncOverlay();
    return out;
}

std::optional<Replay> Host::recording() const {
    // A replaying host has no recorder, so quit() writes no recording for it.
    if (!recorder_ || !recorder_->started()) return std::nullopt;
    return recorder_->replay();
}

void Host::writeRecordingTo(std::string path, bool required) {
    targets_.push_back({std::move(path), required});
}

int Host::quit(int status) {
    // A second call saves nothing and hands its status back unchanged.
    if (quit_) return status;
    quit_ = true;
    bool failed = false;
    // A store that cannot be saved is reported, but the recordings below are still written.
    try {
        Director::get().store().flush();
    } catch (const std::exception& e) {
        err_ << "fletchway: " << e.what() << "\n";
        failed = true;
    }
    if (const std::optional<Replay> replay = recording()) {
        for (const Target& target : targets_) {
            // Each target has its own try, so one path that cannot be written does not cost the
            // others. Only a required one counts as a failure.
            try {
                writeReplayFile(target.path, *replay);
            } catch (const std::exception& e) {
                err_ << "fletchway: " << e.what() << "\n";
                failed = failed || target.required;
            }
        }
    }
    err_.flush();
    // A failure turns 0 into 1 but does not hide an earlier error: a status of 2 stays 2.
    return failed && status == 0 ? 1 : status;
}

}  // namespace engine
