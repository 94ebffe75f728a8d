// Director: the one process-wide driver of the engine. It holds the running scene, the engine
// services (store, sound, assets), the display set-up, and runs the fixed 1/60 s tick.
//
// One tick (Director::tick), in this order:
//   1. deliver queued input (touch began / moved / ended, key pressed, key released), in arrival
//      order;
//   2. advance actions (their end callbacks run here);
//   3. per-tick callbacks, in the order scheduled;  4. periodic callbacks that came due;
//   5. apply a pending scene change (the old scene and all its nodes are destroyed, the new one
//      receives ticks from the next tick on), then destroy nodes removed during the tick.
// While paused, tick() does nothing (input stays queued); resume continues every timer and
// action where it stood.
//
// Input dispatch: a touch that begins on a visible, enabled button of a visible, enabled menu
// goes to that button (topmost first, by draw order); the button shows its pressed image while the
// touch stays on it and runs its handler when the touch ends on it. Other touches go to the
// topmost node with a touch listener whose `began` returns true. Key releases go to every node in
// the running scene with a key listener. Key presses go to the buttons and the menu focus: see
// KeyboardFocus in menu.h. Key codes are in keys.h (kKeyBack 6 is Escape / the back key).
//
// Display: the shell sets the frame size (pixels); the game sets the design resolution. With the
// "show all" policy the window size in design points equals the design resolution.
//
// Services are owned by the Director; defaults are a MemoryStore, a RecordingSoundPlayer and
// Assets on the folder "assets".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/core/input_kind.h"
#include "engine/core/keys.h"
#include "engine/core/node.h"
#include "engine/core/scheduler.h"
#include "engine/core/screen_overlay.h"

namespace engine {

class KeyValueStore;
class SoundPlayer;
class Assets;
class Button;
class KeyboardFocus;

// The length of one tick: the simulation advances 60 times a second of game time, on every shell.
constexpr int kTicksPerSecond = 60;
constexpr double kTickSeconds = 1.0 / kTicksPerSecond;

// How the design area fits the frame. The engine has one policy, "show all" (the whole design
// area visible and undistorted, bars on two sides); it keeps its conventional number 2 so that the
// application's display set-up can name it.
enum class FitPolicy { ShowAll = 2 };

// Where the design area lands in the frame under "show all": one uniform factor
// min(fw / W, fh / H), centred, bars on the two other sides. Frame pixels, origin top left. With
// `safe` insets the design area fits the frame less them instead, centred there: the bars (where
// bleeding scenery draws) then run under the insets too.
struct Viewport {
    float x = 0, y = 0, width = 0, height = 0;
    float scale = 1;
};
Viewport computeShowAllViewport(Size framePixels, Size design, const Insets& safe = {});
// Maps a frame pixel (origin top left, y down) to a design point (origin bottom left, y up);
// nullopt when nothing is shown and, for FrameArea::DesignOnly, when the pixel lies in the bars
// (FrameArea::Anywhere maps a pixel in the bars to its point outside the design area).
enum class FrameArea { DesignOnly, Anywhere };
std::optional<Vec2> frameToDesign(Vec2 framePixel, Size framePixels, Size design,
                                  FrameArea area = FrameArea::DesignOnly, const Insets& safe = {});

class Director {
  public:
    static Director& get();

    // Back to a fresh state: no scene, no timers or actions, tick 0, default services, not
    // paused or ended, design resolution 480x320, frame 960x640, no queued input. For tests and
    // shells. The Assets being replaced is kept aside: a later setAssets() on the same folder
    // reuses it with its caches, so tests that reset between cases decode each image only once.
    void reset();

    // --- services ---
    void setStore(std::unique_ptr<KeyValueStore> store);
    KeyValueStore& store();
    void setSoundPlayer(std::unique_ptr<SoundPlayer> player);
    SoundPlayer& sound();
    // Installs `assets`; when the Assets kept aside by reset() reads the same folder, that one
    // (with its caches) is installed instead.
    void setAssets(std::unique_ptr<Assets> assets);
    Assets& assets();

    // --- display ---
    void setFrameSize(Size pixels) { frameSize_ = pixels; }
    Size getFrameSize() const { return frameSize_; }
    // Sets the design resolution, fitted by `policy` (show all is the only one).
    void setDesignResolution(Size design, FitPolicy policy = FitPolicy::ShowAll);
    Size getWinSize() const { return design_; }
    // The frame's safe area (a page on a phone: env(safe-area-inset-*)): the design area stays inside
    // it; the scenery that bleeds fills the insets as it fills the bars. None by default.
    void setSafeArea(const Insets& insets) { safeArea_ = insets; }
    const Insets& getSafeArea() const { return safeArea_; }
    Viewport getViewport() const { return computeShowAllViewport(frameSize_, design_, safeArea_); }
    // The frame interval the application asks for. Recorded and read back only: the simulation
    // always advances in fixed 1/60 s ticks and the shells draw once per displayed frame, so no
    // value changes the game's pace.
    void setAnimationInterval(double seconds) { interval_ = seconds; }
    double getAnimationInterval() const { return interval_; }
    // Whether the application asks for a frame-statistics overlay. Recorded and read back only:
    // the engine draws no such overlay.
    void setDisplayStats(bool on) { displayStats_ = on; }
    bool isDisplayStats() const { return displayStats_; }

    // --- scenes ---
    // Runs `scene` now if none is running; otherwise the same as replaceScene.
    void runWithScene(std::unique_ptr<Scene> scene);
    // Replaces the running scene at the end of the current (or next) tick.
    void replaceScene(std::unique_ptr<Scene> scene);
    Scene* getRunningScene() const { return running_.get(); }
    bool isInRunningScene(const Node* node) const;

    // Scene changes that wait until the new scene is ready to draw (a shell that decodes images in
    // the background sets this; by default a change takes effect at the end of its tick). With
    // `ready` set, a change whose new scene `ready` does not accept is held at the end of its
    // tick: the old scene stays (drawn, receiving nothing) and the shell runs no tick while
    // sceneChangeWaits() is true; once `ready` accepts, the change takes effect as it would have at
    // the end of that tick and ticks go on. Game time stands still meanwhile, so a run plays tick
    // for tick as it would without waiting. `ready` may do a share of the preparing each call.
    using SceneReadiness = std::function<bool(const Scene& next)>;
    void setSceneReadiness(SceneReadiness ready) { sceneReady_ = std::move(ready); }
    // True while a held change waits; asks `ready` again and applies the change once it accepts.
    bool sceneChangeWaits();
    bool isSceneChangeHeld() const { return held_; }
    // Scene changes that have taken effect since reset().
    std::uint64_t sceneChanges() const { return sceneChanges_; }
    // The tick in which the running (or held) scene was asked for by replaceScene: it was built
    // then, asking the assets for its images (see Assets::setUseClock).
    std::uint64_t runningSceneAskedAt() const { return sceneAskedAt_; }

    // --- loop ---
    void tick();
    std::uint64_t getTickCount() const { return tick_; }
    bool isInTick() const { return inTick_; }
    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool isPaused() const { return paused_; }
    // Asks the shell to end the program (it flushes the store and exits with status 0).
    void end() { ended_ = true; }
    bool hasEnded() const { return ended_; }
    // The game marks a moment of the run worth showing someone (an event has ended); from then
    // on the shell offers to share the run. Counts the moments since reset().
    void noteShareableMoment() { ++shareableMoments_; }
    std::uint64_t shareableMoments() const { return shareableMoments_; }

    // --- input, in window design points; queued and delivered at the start of the next tick ---
    void touchBegan(Vec2 p);
    void touchMoved(Vec2 p);
    void touchEnded(Vec2 p);
    void keyReleased(int keyCode);
    void keyPressed(int keyCode);

    // Sees every input as it is queued, before it is delivered (the host records runs with it);
    // reset() removes it.
    using InputObserver = std::function<void(InputKind kind, Vec2 point, int keyCode)>;
    void setInputObserver(InputObserver observer) { inputObserver_ = std::move(observer); }

    // --- drawing: the running scene's quads in draw order, then the overlay's ---
    // Invisible nodes and their subtrees add nothing; a node at opacity 0 adds no quads of its
    // own (they would change no pixel), while its children draw with their own opacity.
    void buildDrawList(DrawList& out) const;
    // The engine-drawn layer over the scene (notices, a pause screen): see screen_overlay.h. It is
    // no node: dump, touches and the rules never see it. reset() hides it and forgets its font.
    ScreenOverlay& overlay() { return overlay_; }
    // The same for any scene or subtree (a scene about to be shown).
    static void buildDrawList(const Node& root, DrawList& out);

    Scheduler& scheduler() { return scheduler_; }
    ActionManager& actionManager() { return actions_; }
    // Takes a removed node; it is destroyed at the end of the current tick.
    void retire(std::unique_ptr<Node> node);
    // Called by ~Node: forgets a node the Director tracks (the button or listener of the
    // current touch).
    void nodeDestroyed(const Node* node);
    ~Director();

  private:
    Director();
    struct InputEvent;
    void deliverInput();
    void dispatch(const InputEvent& e);
    void applyPendingScene();
    void swapInPendingScene();
    void destroyRetired();
    // Runs `work` as a tick runs it: inside the tick, with the nodes it removed destroyed after it,
    // also when it throws.
    template <class Work>
    void runAsTick(Work&& work);
    void refreshFocus();
    void destroyAll();

    std::unique_ptr<KeyValueStore> store_;
    std::unique_ptr<SoundPlayer> sound_;
    std::unique_ptr<Assets> assets_;
    std::unique_ptr<Assets> spareAssets_;
    Size frameSize_{960, 640};
    Size design_{480, 320};
    Insets safeArea_;
    double interval_ = kTickSeconds;
    bool displayStats_ = false;
    std::unique_ptr<Scene> running_;
    std::unique_ptr<Scene> pending_;
    std::vector<std::unique_ptr<Node>> retired_;
    std::vector<InputEvent> input_;
    Scheduler scheduler_;
    ActionManager actions_;
    ScreenOverlay overlay_;
    std::uint64_t tick_ = 0;
    bool inTick_ = false;
    bool paused_ = false;
    bool ended_ = false;
    SceneReadiness sceneReady_;
    bool held_ = false;
    std::uint64_t sceneChanges_ = 0;
    std::uint64_t shareableMoments_ = 0;
    std::uint64_t sceneAskedAt_ = 0;
    // touch tracking
    Button* trackedButton_ = nullptr;
    Node* touchOwner_ = nullptr;
    std::unique_ptr<KeyboardFocus> focus_;
    InputObserver inputObserver_;
};

}  // namespace engine
