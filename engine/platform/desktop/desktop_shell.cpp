// The desktop shell: SDL2 window + GL ES 2 context (desktop GL 2.1 as the fallback), the fixed
// 60 Hz tick driven from real time, mouse/touch/keys into the Director, the three application
// calls, SDL2_mixer sound and the save file in SDL's per-user preference folder. Beside the save
// file: the window's settings (full screen, window size; F11 or Alt+Enter toggles full screen)
// and last.replay, the recording of the latest run. With --replay the window plays a recorded run
// on a copy of its store and takes no input from the player.
#include "engine/platform/desktop/desktop_shell.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/platform/desktop/mixer_sound_player.h"
#include "engine/platform/desktop/sdl_keys.h"
#include "engine/platform/desktop/sdl_support.h"
#include "engine/platform/frame_loop.h"
#include "engine/platform/headless/gl_drivers.h"
#include "engine/platform/replay.h"
#include "engine/platform/touch_input.h"
#include "engine/platform/window_settings.h"
#include "engine/render/renderer.h"
#include "engine/store/atomic_file.h"
#include "engine/store/key_value_store.h"

namespace engine {

namespace {

void reportNoDisplay(const std::string& reason) {
    std::fprintf(stderr,
                 "fletchway: no display found (SDL: %s); run the game headless with: fletchway --headless "
                 "--script FILE\n",
                 reason.c_str());
}

// For CI: FLETCHWAY_SMOKE_SECONDS=N makes the shell tap the window's centre after one second
// (through SDL's own event queue, so the whole input path runs) and close the window after N s;
// FLETCHWAY_SMOKE_KEY=NAME (an SDL key name: "F11", "Return") also presses that key after half a
// second.
struct SmokeTest {
    double seconds = 0;
    SDL_Keycode key = SDLK_UNKNOWN;
    bool keyed = false;
    bool tapped = false;
    bool closed = false;
    std::uint64_t frames = 0;

    static SmokeTest fromEnvironment() {
        SmokeTest smoke;
        if (const char* text = std::getenv("FLETCHWAY_SMOKE_SECONDS")) smoke.seconds = std::atof(text);
        if (const char* name = std::getenv("FLETCHWAY_SMOKE_KEY")) smoke.key = SDL_GetKeyFromName(name);
        return smoke;
    }
    bool active() const { return seconds > 0; }

    void step(double elapsed, SDL_Window* window) {
        if (!active()) return;
        if (!keyed && key != SDLK_UNKNOWN && elapsed >= 0.5) {
            keyed = true;
            SDL_Event e{};
            e.type = SDL_KEYDOWN;
            e.key.windowID = SDL_GetWindowID(window);
            e.key.state = SDL_PRESSED;
            e.key.keysym.sym = key;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            SDL_PushEvent(&e);
            e.type = SDL_KEYUP;
            e.key.state = SDL_RELEASED;
            SDL_PushEvent(&e);
            std::fprintf(stderr, "fletchway: smoke: key %s\n", SDL_GetKeyName(key));
        }
        if (!tapped && elapsed >= 1.0) {
            tapped = true;
            int w = 0, h = 0;
            SDL_GetWindowSize(window, &w, &h);
            SDL_Event e{};
            e.type = SDL_MOUSEBUTTONDOWN;
            e.button.windowID = SDL_GetWindowID(window);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = SDL_PRESSED;
            e.button.clicks = 1;
            e.button.x = w / 2;
            e.button.y = h / 2;
            SDL_PushEvent(&e);
            e.type = SDL_MOUSEBUTTONUP;
            e.button.state = SDL_RELEASED;
            SDL_PushEvent(&e);
            std::fprintf(stderr, "fletchway: smoke: tap at %d,%d (window)\n", w / 2, h / 2);
        }
        if (!closed && elapsed >= seconds) {
            closed = true;
            SDL_Event e{};
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
        }
    }
};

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

std::vector<std::string> replayOptions(const LaunchOptions& options, bool fullscreen) {
    std::vector<std::string> out;
    if (options.mute) out.emplace_back("mute");
    if (fullscreen) out.emplace_back("fullscreen");
    return out;
}

// The time a frame may spend uploading images, also while a scene change waits for them.
constexpr double kUploadBudgetSeconds = 0.002;

int decodeThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u));
}

class Shell {
  public:
    Shell(const LaunchOptions& options, Application& app, std::optional<Replay> replay)
        : options_(options), app_(app) {
        if (replay) player_.emplace(std::move(*replay));
    }

    ~Shell() {
        // The decode threads and the mixer stop with the window, before SDL does; GPU objects go
        // before their context.
        Director::get().assets().setDecodeThreads(0);
        Director::get().setSceneReadiness(nullptr);  // it asks this shell's renderer
        Director::get().setSoundPlayer(std::make_unique<RecordingSoundPlayer>());
        renderer_.reset();
        if (context_ != nullptr) SDL_GL_DeleteContext(context_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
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
        prefFolder_ = preferenceFolder();
        if (!prefFolder_.empty()) {
            std::string problem;
            settings_ = loadWindowSettings(prefFolder_ + "settings.json", problem);
            if (!problem.empty()) std::fprintf(stderr, "fletchway: %s\n", problem.c_str());
        }
        if (options_.sizeGiven) {
            settings_.width = options_.frameWidth;
            settings_.height = options_.frameHeight;
        }
        // A replay's window has the size it was recorded in; the remembered size stays the player's.
        windowWidth_ = player_ ? player_->replay().frameWidth : settings_.width;
        windowHeight_ = player_ ? player_->replay().frameHeight : settings_.height;
        if (options_.fullscreen) settings_.fullscreen = true;
        if (!openWindow()) return false;

        // A replay starts in the frame it was recorded in, which chose the game's layout, and on
        // a copy of the store it recorded: the player's own save file is never touched.
        const Size launchFrame = player_ ? Size(static_cast<float>(player_->replay().frameWidth),
                                                static_cast<float>(player_->replay().frameHeight))
                                         : drawableSize();
        configureDirector(options_, launchFrame, [this] { return defaultStore(); });
        Director& director = Director::get();
        if (player_) director.store().loadJson(player_->replay().store);
        director.assets().setDecodeThreads(decodeThreads());
        // A new screen shows once its images are decoded and uploaded, so its first frame does not
        // wait for them; the old one stays on screen (and time stands still) meanwhile.
        director.setSceneReadiness(
            [this](const Scene& next) { return renderer_->prepareScene(next, kUploadBudgetSeconds); });
        auto sound = std::make_unique<MixerSoundPlayer>(options_.mute);
        sound_ = sound.get();
        director.setSoundPlayer(std::move(sound));

        if (!player_) recording_.emplace(app_, replayOptions(options_, settings_.fullscreen));
        if (!game().applicationDidFinishLaunching()) {
            std::fprintf(stderr, "fletchway: the game did not start\n");
            return false;
        }
        director.setFrameSize(drawableSize());
        if (player_) loop_.setBeforeTick([this] { return playReplay(); });
        frequency_ = static_cast<double>(SDL_GetPerformanceFrequency());
        start_ = SDL_GetPerformanceCounter();
        return true;
    }

    // One frame: events, due ticks, draw, present. False when the program should end.
    bool frame() {
        SDL_Event e;
        bool running = true;
        if (background_) {
            // Hidden: nothing to draw, so sleep until something happens.
            if (SDL_WaitEventTimeout(&e, 100) != 0) running = handle(e);
        }
        while (running && SDL_PollEvent(&e) != 0) running = handle(e);
        if (!running) return false;

        const double now = seconds();
        smoke_.step(now, window_);
        if (background_) {
            loop_.holdClock();  // time spent hidden is not played
            return true;
        }
        if (!loop_.frame(now, renderer_.get())) return false;
        if (smoke_.active() && smoke_.frames == 30) reportDrawnShare();
        SDL_GL_SwapWindow(window_);
        ++smoke_.frames;
        // Off the path to the first frame: the audio device, and the images the running scene holds
        // but has not drawn yet. After a scene change only what the new scene holds stays
        // resident: the old scene's images go (they decode again if a later scene asks).
        sound_->openDevice();
        if (Director::get().sceneChanges() != sceneChangesSeen_) {
            sceneChangesSeen_ = Director::get().sceneChanges();
            renderer_->releaseUnusedTextures();
        }
        renderer_->uploadReadyTextures(kUploadBudgetSeconds);
        if (!vsync_) {
            // No vsync: sleep until the next tick is due instead of spinning.
            const double due = loop_.secondsUntilNextTick();
            if (due > 0.002) SDL_Delay(static_cast<Uint32>((due - 0.001) * 1000.0));
        }
        return true;
    }

    // The end of the program: what the player reached is saved, with the window's settings and
    // the run's replay.
    int quit() {
        Director::get().store().flush();
        int status = 0;
        if (!prefFolder_.empty()) {
            std::string problem;
            if (!saveWindowSettings(prefFolder_ + "settings.json", settings_, problem))
                std::fprintf(stderr, "fletchway: %s\n", problem.c_str());
        }
        if (!saveRecording()) status = 1;
        if (smoke_.active())
            std::fprintf(stderr, "fletchway: smoke: %llu ticks, %llu frames, clean exit\n",
                         static_cast<unsigned long long>(loop_.ticksRun()),
                         static_cast<unsigned long long>(smoke_.frames));
        return status;
    }

    // Writes the run's replay to last.replay in the preference folder, and to --record FILE when
    // asked (also after an error, whose run it then shows). False when FILE cannot be written.
    bool saveRecording() {
        if (!recording_ || !recording_->launched()) return true;
        const std::string text = formatReplay(recording_->replay());
        std::string problem;
        if (!prefFolder_.empty() && !writeFileAtomically(prefFolder_ + "last.replay", text, problem))
            std::fprintf(stderr, "fletchway: %s\n", problem.c_str());
        if (options_.recordPath.empty() || writeFileAtomically(options_.recordPath, text, problem))
            return true;
        std::fprintf(stderr, "fletchway: %s\n", problem.c_str());
        return false;
    }

  private:
    // The application as the shell calls it: through the recording of the run when there is one.
    Application& game() { return recording_ ? static_cast<Application&>(*recording_) : app_; }

    // Before each tick of a replay: the input recorded for it. False once the replay is over; the
    // window then shows its last frame until it is closed.
    bool playReplay() {
        if (player_->finished()) {
            if (!replayOver_) {
                replayOver_ = true;
                SDL_SetWindowTitle(window_, "Fletchway (replay over)");
                std::fprintf(
                    stderr,
                    "fletchway: the replay is over at tick %llu; close the window (or Escape) to quit\n",
                    static_cast<unsigned long long>(Director::get().getTickCount()));
            }
            return false;
        }
        player_->deliverDue(app_);
        return true;
    }

    void toggleFullScreen() {
        const bool on = !settings_.fullscreen;
        if (SDL_SetWindowFullscreen(window_, on ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u) !=
            0) {
            std::fprintf(stderr, "fletchway: cannot %s full screen (SDL: %s)\n", on ? "enter" : "leave",
                         SDL_GetError());
            return;
        }
        settings_.fullscreen = on;
        // Back in a window, at the size it had (a window that started full screen has none of its
        // own to return to on some systems).
        if (!on) SDL_SetWindowSize(window_, windowWidth_, windowHeight_);
        Director::get().setFrameSize(drawableSize());
        if (smoke_.active()) {
            int w = 0, h = 0;
            SDL_GetWindowSize(window_, &w, &h);
            std::fprintf(stderr, "fletchway: smoke: full screen %s, window %dx%d\n", on ? "on" : "off", w, h);
        }
    }

    // The size the window has when it is not full screen, kept for the next launch. The events of
    // a toggle arrive after it, so the shell's own choice (not SDL's window flags) tells them apart.
    void noteWindowSize() {
        if (settings_.fullscreen) return;
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w <= 0 || h <= 0) return;
        windowWidth_ = w;
        windowHeight_ = h;
        if (player_) return;
        settings_.width = w;
        settings_.height = h;
    }

    // A key: full screen, or one of the game's keys for the Director (not while a replay plays).
    void key(const SDL_KeyboardEvent& e) {
        if (isFullScreenToggle(e)) {
            if (e.type == SDL_KEYDOWN && e.repeat == 0) toggleFullScreen();
            return;
        }
        if (player_) {
            // A replay takes no input; Escape closes its window.
            if (e.type == SDL_KEYUP && e.keysym.sym == SDLK_ESCAPE) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            }
            return;
        }
        const std::optional<int> code = engineKey(e.keysym.sym);
        if (!code) return;
        if (e.type == SDL_KEYUP)
            Director::get().keyReleased(*code);
        else if (e.repeat == 0)
            Director::get().keyPressed(*code);
    }

    bool openWindow() {
        SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
        const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                             SDL_WINDOW_SHOWN |
                             (settings_.fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
        std::string reasons;
        // FLETCHWAY_GL=gl21 skips GL ES, so CI can run the desktop GL 2.1 fallback too.
        const char* forced = std::getenv("FLETCHWAY_GL");
        const bool onlyDesktopGl = forced != nullptr && std::string(forced) == "gl21";
        for (const bool gles : {true, false}) {
            if (gles && onlyDesktopGl) continue;
            SDL_GL_ResetAttributes();
            if (gles) {
                SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
                SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
                SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
            } else {
                SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
                SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
                SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
            }
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
            window_ = SDL_CreateWindow("Fletchway", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       windowWidth_, windowHeight_, flags);
            if (window_ != nullptr) context_ = SDL_GL_CreateContext(window_);
            if (context_ != nullptr) {
                SDL_GL_MakeCurrent(window_, context_);
                keepGlDriversLoaded();
                std::string error;
                renderer_ = Renderer::create(&sdlProcLoader, gles, error);
                if (renderer_) {
                    vsync_ = SDL_GL_SetSwapInterval(1) == 0;
                    if (smoke_.active())
                        std::fprintf(stderr, "fletchway: smoke: %s context, GL_VERSION %s\n",
                                     gles ? "GL ES" : "GL 2.1",
                                     reinterpret_cast<const char*>(renderer_->gl().GetString(GL_VERSION)));
                    return true;
                }
                reasons += std::string(reasons.empty() ? "" : "; ") + error;
                SDL_GL_DeleteContext(context_);
                context_ = nullptr;
            } else {
                reasons += std::string(reasons.empty() ? "" : "; ") + (gles ? "GL ES 2: " : "GL 2.1: ") +
                           SDL_GetError();
            }
            if (window_ != nullptr) SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
        std::fprintf(stderr, "fletchway: cannot open a GL window (%s)\n", reasons.c_str());
        return false;
    }

    // The save file in SDL's per-user preference folder (a memory store when there is none, and
    // for a replay, which brings its own).
    std::unique_ptr<KeyValueStore> defaultStore() {
        if (player_ || prefFolder_.empty()) return std::make_unique<MemoryStore>();
        return std::make_unique<FileStore>(prefFolder_ + "store.json");
    }

    Size drawableSize() const {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return Size(static_cast<float>(w), static_cast<float>(h));
    }

    // Window coordinates (what SDL reports for the mouse) to drawable pixels.
    Vec2 windowToPixels(float x, float y) const {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_, &ww, &wh);
        const Size frame = drawableSize();
        const float sx = ww > 0 ? frame.width / static_cast<float>(ww) : 1.0f;
        const float sy = wh > 0 ? frame.height / static_cast<float>(wh) : 1.0f;
        return Vec2(x * sx, y * sy);
    }

    // A replay plays the moves to the background it recorded; the window hidden meanwhile only
    // holds the replay where it is.
    void enterBackground() {
        if (background_) return;
        background_ = true;
        if (player_) return;
        game().applicationDidEnterBackground();
        Director::get().store().flush();
    }

    void enterForeground() {
        if (!background_) return;
        background_ = false;
        if (!player_) game().applicationWillEnterForeground();
        loop_.holdClock();  // time spent hidden is not played
    }

    // False when the program should end.
    bool handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                return false;
            case SDL_APP_WILLENTERBACKGROUND:
                enterBackground();
                break;
            case SDL_APP_DIDENTERFOREGROUND:
                enterForeground();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_HIDDEN:
                        enterBackground();
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN:
                    case SDL_WINDOWEVENT_MAXIMIZED:
                        enterForeground();
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESIZED:
                        // The design resolution stays; only the letterbox follows the window.
                        Director::get().setFrameSize(drawableSize());
                        noteWindowSize();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (player_) break;
                if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID) {
                    const Vec2 pixel =
                        windowToPixels(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                    if (e.type == SDL_MOUSEBUTTONDOWN)
                        touch_.began(pixel);
                    else
                        touch_.ended(pixel);
                }
                break;
            case SDL_MOUSEMOTION:
                if (player_) break;
                if (e.motion.which != SDL_TOUCH_MOUSEID && (e.motion.state & SDL_BUTTON_LMASK) != 0)
                    touch_.moved(
                        windowToPixels(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                if (player_) break;
                // Single touch: the first finger down is the touch; others are ignored.
                if (e.type == SDL_FINGERDOWN && finger_) break;
                if (e.type != SDL_FINGERDOWN && (!finger_ || *finger_ != e.tfinger.fingerId)) break;
                const Size frame = drawableSize();
                const Vec2 pixel(e.tfinger.x * frame.width, e.tfinger.y * frame.height);
                if (e.type == SDL_FINGERDOWN) {
                    if (touch_.began(pixel)) finger_ = e.tfinger.fingerId;
                } else if (e.type == SDL_FINGERMOTION) {
                    touch_.moved(pixel);
                } else {
                    touch_.ended(pixel);
                    finger_.reset();
                }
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
        const Size frame = drawableSize();
        const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
        const std::vector<std::uint8_t> px = renderer_->readPixels(w, h);
        std::size_t lit = 0;
        for (std::size_t i = 0; i + 3 < px.size(); i += 4)
            lit += (px[i] | px[i + 1] | px[i + 2]) != 0 ? 1 : 0;
        std::fprintf(stderr, "fletchway: smoke: %d%% of the frame drawn\n",
                     px.empty() ? 0 : static_cast<int>(lit * 100 / (px.size() / 4)));
    }

    // Seconds since init() on SDL's high-resolution clock.
    double seconds() const { return static_cast<double>(SDL_GetPerformanceCounter() - start_) / frequency_; }

    const LaunchOptions& options_;
    Application& app_;
    std::optional<RecordingApplication> recording_;
    std::optional<ReplayPlayer> player_;
    bool replayOver_ = false;
    std::string prefFolder_;
    WindowSettings settings_;
    int windowWidth_ = 960;  // the window when it is not full screen
    int windowHeight_ = 640;
    bool sdlStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    MixerSoundPlayer* sound_ = nullptr;  // owned by the Director
    bool vsync_ = false;
    bool background_ = false;
    std::uint64_t sceneChangesSeen_ = 0;
    SingleTouch touch_;
    std::optional<SDL_FingerID> finger_;
    SmokeTest smoke_ = SmokeTest::fromEnvironment();
    FrameLoop loop_;
    double frequency_ = 1;
    Uint64 start_ = 0;
};

}  // namespace

int runDesktop(const LaunchOptions& options, Application& app) {
    std::optional<Replay> replay;
    if (!options.replayPath.empty()) {
        try {
            replay = readReplayFile(options.replayPath);
        } catch (const ReplayError& e) {
            std::fprintf(stderr, "fletchway: %s\n", e.what());
            return 2;
        }
    }
    Shell shell(options, app, std::move(replay));
    try {
        if (!shell.init()) return 1;
        while (shell.frame()) {
        }
        return shell.quit();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fletchway: %s\n", e.what());
        try {
            Director::get().store().flush();  // keep what the player had reached
            shell.saveRecording();
        } catch (const std::exception&) {
        }
        return 1;
    }
}

}  // namespace engine
