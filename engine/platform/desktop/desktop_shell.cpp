// The desktop shell: an SDL2 window with its GL context (gl_window.h), SDL2_mixer sound, the save
// file in SDL's per-user preference folder, and SDL's events translated for the host. Beside the
// save file: the window's settings (full screen, window size; F11 or Alt+Enter toggles full
// screen; the sound muted with M) and last.replay, the recording of the latest run. The game
// pauses when the window loses the focus or is minimised. With --replay the window plays a
// recorded run on a copy of its store and takes no input from the player.
#include "engine/platform/desktop/desktop_shell.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/platform/desktop/freed_memory.h"
#include "engine/platform/desktop/gl_window.h"
#include "engine/platform/desktop/mixer_sound_player.h"
#include "engine/platform/desktop/sdl_keys.h"
#include "engine/platform/desktop/smoke_test.h"
#include "engine/platform/desktop/window_settings.h"
#include "engine/platform/host/assets_ahead.h"
#include "engine/platform/host/host.h"
#include "engine/platform/sdl/gl_warm_up.h"
#include "engine/platform/sdl/sdl_support.h"
#include "engine/render/renderer.h"
#include "engine/store/key_value_store.h"

namespace engine {

namespace {

void reportNoDisplay(const std::string& reason) {
    std::fprintf(stderr,
                 "fletchway: no display found (SDL: %s); run the game headless with: fletchway --headless "
                 "--script FILE\n",
                 reason.c_str());
}

// SDL's per-user preference folder, ending in '/'; "" (with the reason on stderr) when there is none.
std::string preferenceFolder() {
    char* pref = SDL_GetPrefPath("Fletchway", "fletchway");
    if (pref == nullptr) {
        std::fprintf(stderr, "fletchway: no preference folder (SDL: %s); progress will not be saved\n",
                     SDL_GetError());
        return {};
    }
    std::string folder = pref;
    SDL_free(pref);
    return folder;
}

// The folder of the save file, ending in '/': that of --store PATH, else the preference folder (""
// when there is none). The window's settings and last.replay sit there, beside the save.
std::string saveFolder(const LaunchOptions& options) {
    if (options.storePath.empty()) return preferenceFolder();
    const std::filesystem::path folder = std::filesystem::path(options.storePath).parent_path();
    return (folder.empty() ? std::string(".") : folder.string()) + "/";
}

// The usable area of the display the window opens on, in window coordinates (0 x 0 if unknown).
std::pair<int, int> usableDisplaySize() {
    SDL_Rect bounds{};
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) return {0, 0};
    return {bounds.w, bounds.h};
}

int decodeThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u));
}

class Shell {
  public:
    Shell(const LaunchOptions& options, Application& app, std::unique_ptr<ReplayStream> replay,
          AssetsAhead& assets, GlWarmUp& glWarmUp)
        : options_(options),
          host_(app, std::cerr, std::move(replay)),
          assetsAhead_(assets),
          glWarmUp_(glWarmUp) {}

    ~Shell() {
        // The decode threads and the mixer stop with the window, before SDL does; GPU objects go
        // before their context.
        Director::get().assets().setDecodeThreads(0);
        Director::get().setSoundPlayer(std::make_unique<RecordingSoundPlayer>());
        host_.setRenderer(nullptr);
        window_.reset();
        if (sdlStarted_) SDL_Quit();
    }

    // Opens the window and starts the game. False (with the reason on stderr) when it cannot.
    bool init() {
        ensureRuntimeDir();
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
            reportNoDisplay(SDL_GetError());
            return false;
        }
        sdlStarted_ = true;
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (driver == "offscreen" || driver == "dummy") {
            reportNoDisplay("video driver \"" + driver + "\" shows no window");
            return false;
        }
        saveFolder_ = saveFolder(options_);
        if (!saveFolder_.empty()) {
            std::string problem;
            settings_ = loadWindowSettings(saveFolder_ + "settings.json", problem);
            if (!problem.empty()) std::fprintf(stderr, "fletchway: %s\n", problem.c_str());
            const auto [displayWidth, displayHeight] = usableDisplaySize();
            settings_ = fitWindowToDisplay(settings_, displayWidth, displayHeight);
        }
        if (options_.sizeGiven) {
            settings_.width = options_.frameWidth;
            settings_.height = options_.frameHeight;
        }
        // A replay's window has the size it was recorded in; the remembered size stays the player's.
        const Replay* replay = host_.replaying();
        windowWidth_ = replay ? replay->frameWidth : settings_.width;
        windowHeight_ = replay ? replay->frameHeight : settings_.height;
        if (options_.fullscreen) settings_.fullscreen = true;
        std::string error;
        window_ = GlWindow::open(windowWidth_, windowHeight_, settings_.fullscreen, error);
        if (!window_) {
            std::fprintf(stderr, "fletchway: %s\n", error.c_str());
            return false;
        }
        if (smoke_.active())
            std::fprintf(stderr, "fletchway: smoke: %s context, GL_VERSION %s\n",
                         window_->isGles() ? "GL ES" : "GL 2.1",
                         reinterpret_cast<const char*>(window_->renderer().gl().GetString(GL_VERSION)));

        // A replay starts in the frame it was recorded in, which chose the game's layout, and on
        // a copy of the store it recorded: the player's own save file is never touched.
        const Size launchFrame =
            replay ? Size(static_cast<float>(replay->frameWidth), static_cast<float>(replay->frameHeight))
                   : window_->drawableSize();
        configureDirector(
            options_, launchFrame, [this] { return defaultStore(); }, assetsAhead_.take());
        Director& director = Director::get();
        // A new screen shows once its images are decoded and uploaded, so its first frame does not
        // wait for them.
        host_.setRenderer(&window_->renderer(), true);
        // Muted by --mute for this run, or by the player's M, which is remembered.
        auto sound = std::make_unique<MixerSoundPlayer>(options_.mute || settings_.mute);
        sound_ = sound.get();
        director.setSoundPlayer(std::move(sound));
        host_.setMuteListener([this](bool muted) { rememberMute(muted); });

        if (!replay) {
            if (!saveFolder_.empty()) host_.writeRecordingTo(saveFolder_ + "last.replay", false);
            if (!options_.recordPath.empty()) host_.writeRecordingTo(options_.recordPath, true);
        }
        if (!host_.launch(recordedOptions(options_, settings_.fullscreen))) {
            std::fprintf(stderr, "fletchway: the game did not start\n");
            return false;
        }
        if (saveFolder_.empty() && !replay)
            host_.notify({"Your progress will not be saved", "There is no folder to keep it in"});
        director.setFrameSize(window_->drawableSize());
        frequency_ = static_cast<double>(SDL_GetPerformanceFrequency());
        start_ = SDL_GetPerformanceCounter();
        return true;
    }

    // One frame: events, due ticks, draw, present. False when the program should end.
    bool frame() {
        SDL_Event e;
        bool running = true;
        if (host_.inBackground()) {
            // Hidden: nothing to draw, so sleep until something happens.
            if (SDL_WaitEventTimeout(&e, 100) != 0) running = handle(e);
        }
        while (running && SDL_PollEvent(&e) != 0) running = handle(e);
        if (!running) return false;

        const double now = seconds();
        smoke_.step(now, window_->window());
        const bool report = smoke_.reportDue();
        if (report) host_.redrawNextFrame();
        const Host::Frame drawn = host_.frame(now);
        if (!drawn.running) return false;
        noteReplayOver();
        smoke_.frameRan();
        if (drawn.drew) {
            if (report) reportDrawnShare();
            window_->present();
            // The window's renderer has its shaders: the warm-up's context may go, off this thread.
            glWarmUp_.release();
        }
        // Off the path to the first frame: the audio device, and the images still to upload.
        sound_->openDevice();
        host_.afterFrame();
        returnFreedMemoryAfterLargeWork();
        if (!window_->hasVsync() || !drawn.drew) {
            // No vsync, or nothing presented to wait on: sleep until the next tick is due instead
            // of spinning.
            const double due = host_.secondsUntilNextTick();
            if (due > 0.002) SDL_Delay(static_cast<Uint32>((due - 0.001) * 1000.0));
        }
        return true;
    }

    // The end of the program, also after an error: what the player reached is saved with the
    // run's replay (the host's quit), and the window's settings beside them.
    int quit(int status) {
        if (!saveFolder_.empty()) {
            std::string problem;
            if (!saveWindowSettings(saveFolder_ + "settings.json", settings_, problem))
                std::fprintf(stderr, "fletchway: %s\n", problem.c_str());
        }
        status = host_.quit(status);
        if (smoke_.active() && status == 0)
            std::fprintf(stderr, "fletchway: smoke: %llu ticks, %llu frames, clean exit\n",
                         static_cast<unsigned long long>(host_.ticksRun()),
                         static_cast<unsigned long long>(smoke_.frames()));
        return status;
    }

  private:
    // See freed_memory.h: after the first frames (the warm-up's context going, the first shaders
    // compiled), when the images on the GPU changed (uploads done, their pixels freed) and after a
    // scene change.
    void returnFreedMemoryAfterLargeWork() {
        const Renderer& renderer = window_->renderer();
        const std::size_t onGpu = renderer.texturesOnGpu();
        const std::uint64_t changes = Director::get().sceneChanges();
        const bool startingUp =
            renderer.framesDrawn() <= kStartFrames && renderer.framesDrawn() != trimmedAtFrame_;
        if (!startingUp && onGpu == trimmedOnGpu_ && changes == trimmedAtChange_) return;
        trimmedOnGpu_ = onGpu;
        trimmedAtChange_ = changes;
        trimmedAtFrame_ = renderer.framesDrawn();
        returnFreedHeapPages();
    }

    // The player's M is kept at once, so a run that ends badly keeps it too.
    void rememberMute(bool muted) {
        settings_.mute = muted;
        if (saveFolder_.empty()) return;
        std::string problem;
        if (!saveWindowSettings(saveFolder_ + "settings.json", settings_, problem))
            std::fprintf(stderr, "fletchway: %s\n", problem.c_str());
    }

    // Once a replay has played its last tick the window shows its last frame until it is closed.
    void noteReplayOver() {
        if (replayOverNoted_ || !host_.replayOver()) return;
        replayOverNoted_ = true;
        SDL_SetWindowTitle(window_->window(), "Fletchway (replay over)");
        std::fprintf(stderr,
                     "fletchway: the replay is over at tick %llu; close the window (or Escape) to quit\n",
                     static_cast<unsigned long long>(Director::get().getTickCount()));
    }

    void toggleFullScreen() {
        const bool on = !settings_.fullscreen;
        SDL_Window* window = window_->window();
        if (SDL_SetWindowFullscreen(window, on ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u) !=
            0) {
            std::fprintf(stderr, "fletchway: cannot %s full screen (SDL: %s)\n", on ? "enter" : "leave",
                         SDL_GetError());
            return;
        }
        settings_.fullscreen = on;
        // Back in a window, at the size it had (a window that started full screen has none of its
        // own to return to on some systems).
        if (!on) SDL_SetWindowSize(window, windowWidth_, windowHeight_);
        Director::get().setFrameSize(window_->drawableSize());
        if (smoke_.active()) {
            int w = 0, h = 0;
            SDL_GetWindowSize(window, &w, &h);
            std::fprintf(stderr, "fletchway: smoke: full screen %s, window %dx%d\n", on ? "on" : "off", w, h);
        }
    }

    // The size the window has when it is not full screen, kept for the next launch. The events of
    // a toggle arrive after it, so the shell's own choice (not SDL's window flags) tells them apart.
    void noteWindowSize() {
        if (settings_.fullscreen) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_->window(), &w, &h);
        if (w <= 0 || h <= 0) return;
        windowWidth_ = w;
        windowHeight_ = h;
        if (host_.replaying()) return;
        settings_.width = w;
        settings_.height = h;
    }

    // A key: full screen, or one of the game's keys for the host (which drops them while a replay
    // plays; Escape then closes the window).
    void key(const SDL_KeyboardEvent& e) {
        if (isFullScreenToggle(e)) {
            if (e.type == SDL_KEYDOWN && e.repeat == 0) toggleFullScreen();
            return;
        }
        if (host_.replaying() && e.type == SDL_KEYUP && e.keysym.sym == SDLK_ESCAPE) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            return;
        }
        const std::optional<int> code = engineKey(e.keysym.sym);
        if (!code) return;
        if (e.type == SDL_KEYUP)
            host_.keyUp(*code);
        else if (e.repeat == 0)
            host_.keyDown(*code);
    }

    // The save file in SDL's per-user preference folder (a memory store when there is none, and
    // for a replay, which brings its own).
    std::unique_ptr<KeyValueStore> defaultStore() {
        if (host_.replaying() || saveFolder_.empty()) return std::make_unique<MemoryStore>();
        return std::make_unique<FileStore>(saveFolder_ + "store.json");
    }

    // False when the program should end.
    bool handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_APP_WILLENTERBACKGROUND:
                host_.enterBackground();
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                host_.enterForeground();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_MINIMIZED:
                        // Back from the background, a minimised game waits for the player.
                        host_.minimised();
                        host_.enterBackground();
                        break;
                    case SDL_WINDOWEVENT_HIDDEN:
                        host_.enterBackground();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        host_.focusLost();
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        host_.enterForeground();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        // What the window showed may be gone (uncovered without a compositor).
                        host_.redrawNextFrame();
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                        // The design resolution stays; only the letterbox follows the window.
                        Director::get().setFrameSize(window_->drawableSize());
                        noteWindowSize();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // A touch screen's fingers come as finger events; SDL's mouse copies of them are left out.
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    const Vec2 pixel = window_->windowToPixels(static_cast<float>(e.button.x),
                                                               static_cast<float>(e.button.y));
                    if (e.type == SDL_MOUSEBUTTONDOWN)
                        host_.pointerDown(Host::kMousePointer, pixel);
                    else
                        host_.pointerUp(Host::kMousePointer, pixel);
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK) != 0)
                    host_.pointerMove(Host::kMousePointer,
                                      window_->windowToPixels(static_cast<float>(e.motion.x),
                                                              static_cast<float>(e.motion.y)));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                const Size frame = window_->drawableSize();
                const Vec2 pixel(e.tfinger.x * frame.width, e.tfinger.y * frame.height);
                host_.showControls();  // a touch screen: the player's controls show from now on
                if (e.type == SDL_FINGERDOWN)
                    host_.pointerDown(e.tfinger.fingerId, pixel);
                else if (e.type == SDL_FINGERMOTION)
                    host_.pointerMove(e.tfinger.fingerId, pixel);
                else
                    host_.pointerUp(e.tfinger.fingerId, pixel);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                key(e.key);
                break;
            default:
                break;
        }
        return true;
    }

    // Smoke runs: how much of the frame is not black, to show the window really draws.
    void reportDrawnShare() {
        const Size frame = window_->drawableSize();
        const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
        const std::vector<std::uint8_t> px = window_->renderer().readPixels(w, h);
        std::size_t lit = 0;
        for (std::size_t i = 0; i + 3 < px.size(); i += 4)
            lit += (px[i] | px[i + 1] | px[i + 2]) != 0 ? 1 : 0;
        std::fprintf(stderr, "fletchway: smoke: %d%% of the frame drawn\n",
                     px.empty() ? 0 : static_cast<int>(lit * 100 / (px.size() / 4)));
    }

    // Seconds since init() on SDL's high-resolution clock.
    double seconds() const { return static_cast<double>(SDL_GetPerformanceCounter() - start_) / frequency_; }

    const LaunchOptions& options_;
    Host host_;
    AssetsAhead& assetsAhead_;  // the asset pack, opened while the window opens
    GlWarmUp& glWarmUp_;        // the GL driver, loaded while SDL starts
    bool replayOverNoted_ = false;
    // The first frames, whose compiles and released warm-up context free most.
    static constexpr std::uint64_t kStartFrames = 3;
    std::size_t trimmedOnGpu_ = 0;
    std::uint64_t trimmedAtChange_ = 0, trimmedAtFrame_ = 0;
    std::string saveFolder_;
    WindowSettings settings_;
    int windowWidth_ = 960;  // the window when it is not full screen
    int windowHeight_ = 640;
    bool sdlStarted_ = false;
    std::unique_ptr<GlWindow> window_;
    MixerSoundPlayer* sound_ = nullptr;  // owned by the Director
    SmokeTest smoke_ = SmokeTest::fromEnvironment();
    double frequency_ = 1;
    Uint64 start_ = 0;
};

}  // namespace

int runDesktop(const LaunchOptions& options, Application& app) {
    std::unique_ptr<ReplayStream> replay;
    if (!options.replayPath.empty()) {
        try {
            replay = std::make_unique<ReplayStream>(options.replayPath);
        } catch (const ReplayError& e) {
            std::fprintf(stderr, "fletchway: %s\n", e.what());
            return 2;
        }
    }
    // While SDL starts and opens the window: the GL driver is loaded and its shader compiler set
    // up, and the title's images are read and decoded.
    GlWarmUp warmUp;
    AssetsAhead assets(options, decodeThreads());
    Shell shell(options, app, std::move(replay), assets, warmUp);
    try {
        if (!shell.init()) return 1;
        while (shell.frame()) {
        }
        return shell.quit(0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fletchway: %s\n", e.what());
        // What the player had reached is kept, with the run's replay (which then shows the error).
        return shell.quit(1);
    }
}

}  // namespace engine
