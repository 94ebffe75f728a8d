// The web shell: the game in a browser page through emscripten. A WebGL 1 context on the page's
// canvas drives the same Renderer as the desktop; the browser's animation-frame callback runs the
// host's frame (engine/platform/host), which also records the run and keeps only the running
// scene's images on the GPU. Touch, mouse and the game's keys come through the html5 callbacks
// and go to the host; the page being hidden or shown moves it to the background and back; the
// save data lives in localStorage and sounds play through Web Audio. The asset folder is the
// preloaded "/assets".
//
// The page (web/index.html) provides the canvas "#canvas" and may define window.fletchwayPage
// with started(), ended() and failed(message), called when the first frame is drawn, when the
// game ends from its title menu, and when it cannot run; watching(on), share(link) and
// say(message) for watching a shared run, sharing the player's and telling the player something.
// window.fletchway.command(line) runs one command of the headless runner's language and returns
// what the runner would print for it; replayLink() is the link to the session so far (null before
// any input); watch(linkOrFileText) plays a run on a copy of its store (watch mode: the player's
// save is never touched and no input reaches the game) and returns a promise that resolves when it
// is over, or rejects with the message the player is shown. An address with "#replay=" opens in
// watch mode. The page reports its sideways cover (fletchway_covered) and focus loss
// (fletchway_focus): the game pauses under the one and after the other.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "engine/assets/asset_pack.h"
#include "engine/assets/assets.h"
#include "engine/core/director.h"
#include "engine/core/keys.h"
#include "engine/core/random.h"
#include "engine/platform/host/host.h"
#include "engine/platform/host/launch_options.h"
#include "engine/platform/host/replay_link.h"
#include "engine/platform/run.h"
#include "engine/platform/web/browser_images.h"
#include "engine/platform/web/local_storage_store.h"
#include "engine/platform/web/web_audio_player.h"
#include "engine/platform/web/web_gl.h"
#include "engine/platform/web/web_replays.h"
#include "engine/platform/web/web_settings.h"
#include "engine/render/renderer.h"
#include "engine/store/key_value_store.h"

namespace engine {

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kAssetFolder = "/assets";
// The time a step of the start may spend reading the title's files, or decoding and uploading its
// images (one file or image at least a step).
constexpr double kStartBudgetSeconds = 0.008;
// How long the start lets the shader program build before it waits for it.
constexpr double kMaxBuildingMs = 1000;

// Whether the event being handled may be cancelled: a touch can arrive uncancelable (while the
// browser scrolls or zooms, and every touchcancel), and cancelling it anyway is reported as an error.
// clang-format off
EM_JS(int, fw_event_cancelable, (), {
    return window.event && window.event.cancelable === false ? 0 : 1;
});
// clang-format on

// clang-format off
EM_JS(void, fw_page_call, (const char* hook, const char* message), {
    var page = window.fletchwayPage;
    var name = UTF8ToString(hook);
    if (page && typeof page[name] === "function") page[name](message ? UTF8ToString(message) : undefined);
});
// clang-format on

// The page's side of the shell: visibility into fletchway_visibility, and window.fletchway.
// clang-format off
EM_JS(void, fw_install_page_hooks, (), {
    var report = function(hidden) {
        Module._fletchway_visibility(hidden ? 1 : 0);
    };
    document.addEventListener(
        "visibilitychange", function() { report(document.visibilityState === "hidden"); });
    window.addEventListener(
        "pagehide", function() { report(true); });
    window.addEventListener(
        "pageshow", function() { report(document.visibilityState === "hidden"); });
    var api = window.fletchway = window.fletchway || {};
    api.command = function(line) {
        var out = Module.ccall("fletchway_command", "string", ["string"], [String(line)]);
        if (Module._fletchway_command_failed()) throw new Error(out);
        return out;
    };
    api.audioState = function() {
        var audio = Module.fletchwayAudio;
        return audio ? (audio.context ? audio.context.state : "not made yet") : "none";
    };
    api.replayLink = function() {
        var link = Module.ccall("fletchway_replay_link", "string", [], []);
        return link ? link : null;
    };
    var watchers = [];
    api.watch = function(text) {
        return new Promise(function(resolve, reject) {
            var problem = Module.ccall("fletchway_watch", "string", ["string"], [String(text)]);
            if (problem) {
                reject(new Error(problem));
            } else {
                watchers.push(resolve);
            }
        });
    };
    Module.fletchwayWatchOver = function() {
        var done = watchers;
        watchers = [];
        done.forEach(function(resolve) { resolve(); });
    };
});
// clang-format on

// clang-format off
EM_JS(void, fw_watch_over, (), {
    window.fletchway.watchOverAt = performance.now();
    if (Module.fletchwayWatchOver) Module.fletchwayWatchOver();
});
// clang-format on

// The Director's sound player while the shell keeps the real one: watching a run starts the
// Director afresh, which drops its player, and a page may open only a few audio contexts.
class SoundPlayerRef : public SoundPlayer {
  public:
    explicit SoundPlayerRef(SoundPlayer& player) : player_(player) { SoundPlayer::setMuted(player.muted()); }
    void playEffect(const std::string& file) override { player_.playEffect(file); }
    void preloadEffect(const std::string& file) override { player_.preloadEffect(file); }
    void setMuted(bool muted) override {
        SoundPlayer::setMuted(muted);
        player_.setMuted(muted);
    }

  private:
    SoundPlayer& player_;
};

// Records window.fletchway.<name>At = performance.now(), so a page can see where start-up time goes.
// clang-format off
EM_JS(void, fw_mark, (const char* name), {
    var api = window.fletchway = window.fletchway || {};
    api[UTF8ToString(name) + "At"] = performance.now();
});
// clang-format on

// Where the canvas's top left lies in the viewport, in CSS pixels.
// clang-format off
EM_JS(void, fw_canvas_origin, (double* x, double* y), {
    var rect = document.querySelector("#canvas").getBoundingClientRect();
    HEAPF64[x >> 3] = rect.left;
    HEAPF64[y >> 3] = rect.top;
});
// clang-format on

// The page's safe-area insets (the padding of #safe-area: env(safe-area-inset-*)), in CSS pixels,
// left, top, right, bottom; zeros when the page has no such box.
// clang-format off
EM_JS(void, fw_safe_insets, (double* out), {
    var box = document.getElementById("safe-area");
    var style = box ? getComputedStyle(box) : null;
    var sides = ["paddingLeft", "paddingTop", "paddingRight", "paddingBottom"];
    for (var i = 0; i < 4; i++) HEAPF64[(out >> 3) + i] = style ? (parseFloat(style[sides[i]]) || 0) : 0;
});
// clang-format on

// The keyboard keys the engine knows (engine/core/keys.h), by the browser's key names (what the key
// types, like the desktop's key codes): Enter, Space, the arrows, W, 1 to 3, Escape or a browser's
// back key, and Backspace. nullopt for every other key.
std::optional<int> engineKey(const EmscriptenKeyboardEvent& e) {
    const std::string key = e.key;
    if (key == "Enter") return kKeyEnter;
    if (key == " " || key == "Spacebar") return kKeySpace;
    if (key == "ArrowLeft" || key == "Left") return kKeyLeft;
    if (key == "ArrowRight" || key == "Right") return kKeyRight;
    if (key == "ArrowUp" || key == "Up") return kKeyUp;
    if (key == "ArrowDown" || key == "Down") return kKeyDown;
    if (key == "w" || key == "W") return kKeyW;
    if (key == "1") return kKey1;
    if (key == "2") return kKey2;
    if (key == "3") return kKey3;
    if (key == "Escape" || key == "Esc" || key == "GoBack" || key == "BrowserBack") return kKeyBack;
    if (key == "Backspace") return kKeyBackspace;
    if (key == "p" || key == "P" || key == "Pause") return kKeyPause;
    if (key == "m" || key == "M") return kKeyMute;
    return std::nullopt;
}

class WebShell {
  public:
    explicit WebShell(Application& app) : app_(app) {}

    // Makes the context and starts the loop, whose first iterations start the game (or, with
    // "#replay=" in the page's address, watch that run), one step a task (see startStep), so that
    // no task of the start-up is long.
    bool init() {
        try {
            if (!openContext()) return false;
            if (const std::optional<std::string> link = replayLinkInAddress()) {
                try {
                    toWatch_ = decodeReplayLink(*link, "the link");
                } catch (const ReplayError& e) {
                    problem_ = cannotWatchMessage(e);  // the player's own game starts instead
                }
            }
        } catch (const std::exception& e) {
            return fail(e.what());
        }
        emscripten_set_main_loop_arg(&WebShell::frameCallback, this, 0, 0);
        runStartStepsBackToBack();
        return true;
    }

    // Watches `text` (a link or a replay file) in place of the game running now: the player's
    // game is saved as it stands, then the Director starts afresh on a copy of the replay's store
    // (the next frames start it, step by step). "" when it will play, else why not (the game
    // running now goes on).
    std::string watch(const std::string& text) {
        if (!started_ || stopped_) return "the game is not running";
        Replay replay;
        try {
            replay = replayFromText(text, "the replay");
        } catch (const ReplayError& e) {
            const std::string problem = cannotWatchMessage(e);
            fw_page_call("say", problem.c_str());
            return problem;
        }
        try {
            host_->quit(0);
            host_.reset();
            Director::get().reset();  // keeps the asset pack for the same folder, which sound uses
            resetRandomSource();      // the run was recorded from a fresh start of the game
        } catch (const std::exception& e) {
            fail(e.what());
            return e.what();
        }
        toWatch_ = std::move(replay);
        configured_ = titleFilesRead_ = started_ = firstSceneReady_ = false;
        runStartStepsBackToBack();
        return {};
    }

    // The link to the session so far; "" before any input and while watching.
    std::string replayLinkNow() const {
        if (!host_ || !started_) return {};
        const std::optional<Replay> replay = host_->recording();
        if (!replay || replay->inputs.empty()) return {};
        return replayLink(pageAddress(), *replay);
    }

    void setCovered(bool covered) {
        if (started_ && !stopped_) host_->setCovered(covered);
    }
    void focusLost() {
        if (started_ && !stopped_) host_->focusLost();
    }

    // One iteration of the loop: the next step of the start, or (an animation frame): follow the
    // canvas size, run the due ticks, draw.
    void frame() {
        if (stopped_) return;
        try {
            if (!firstSceneReady_) {
                startStep();
                return;
            }
            Director::get().setFrameSize(fitCanvas());
            // While the WebGL context is lost the game plays on and nothing is drawn.
            if (!host_->frame(emscripten_get_now() / 1000.0).running) {
                quit();
                return;
            }
            if (stepsBackToBack_) {
                // The first frame is drawn: from now on the loop follows the display, and images
                // decode in the engine, which knows which of them are opaque (see BrowserImages).
                stepsBackToBack_ = false;
                emscripten_set_main_loop_timing(EM_TIMING_RAF, 1);
                if (renderer_) renderer_->setPlatformImages(nullptr);
                startImages_.reset();
            }
            host_->afterFrame();
            if (watching_ && host_->replayOver()) {
                watching_ = false;  // the last frame stays; the page may go on to play
                fw_watch_over();
            }
        } catch (const std::exception& e) {
            fail(e.what());
            return;
        }
        if (!drawn_ && !host_->inBackground()) {
            drawn_ = true;
            fw_page_call("started", nullptr);
            sound_->decodeInBackground();
        }
    }

    // The background and foreground: the game pauses while the page is hidden.
    void setHidden(bool hidden) {
        if (stopped_ || !started_) return;
        if (hidden)
            host_->enterBackground();
        else
            host_->enterForeground();
    }

    // One command of the runner's language; `failed` tells an error message from an output. A bad
    // command is only refused; a fault of the game while it runs stops it, as it stops the runner.
    std::string command(const std::string& line, bool& failed) {
        failed = true;
        if (!started_) return "the game has not started";
        if (broken_) return "the game has stopped after an error";
        try {
            std::string out = host_->command(line);
            failed = false;
            return out;
        } catch (const CommandError& e) {
            return e.what();
        } catch (const std::exception& e) {
            fail(e.what());
            return e.what();
        }
    }

  private:
    // The steps of the start run one a task, each as soon as the last is done (a posted message),
    // not one an animation frame: a step then never waits for the display, and no task is long.
    // The first frame of the game goes back to the display's pace.
    void runStartStepsBackToBack() {
        stepsBackToBack_ = true;
        emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
        // The iteration already asked for an animation frame: paused and resumed, the loop drops
        // it and asks for the next step at once.
        emscripten_pause_main_loop();
        emscripten_resume_main_loop();
    }

    // The start, a step a task (see runStartStepsBackToBack): the asset pack opened (its manifest
    // read and checked), the engine set up (store, sound, host), the title's images, the atlas
    // index and the bitmap fonts read and checked, as many a step as its budget allows, the renderer
    // completed, then the game launched (the title built), then the title's images decoded and uploaded, one
    // at most a step; the iteration after draws the title. No tick runs before that.
    //
    // A run to watch (toWatch_) starts the same way in the frame it was recorded in, on a memory
    // copy of its store: the player's save is never touched.
    void startStep() {
        Director& director = Director::get();
        LaunchOptions options;
        options.assetsDir = kAssetFolder;
        options.assetsArriveLater = true;  // the page fetches the pack's bundles after the title
        if (!configured_ && !opened_) {
            // The manifest, read and checked, is a step of its own.
            opened_ = openAssets(options);
            return;
        }
        if (!configured_) {
            const bool watching = toWatch_.has_value();
            // The game is played sideways: on a phone held upright at launch, the design resolution
            // is chosen for the same screen turned to landscape.
            const Size frame = fitCanvas();
            const Size launchFrame =
                watching ? Size(static_cast<float>(toWatch_->frameWidth),
                                static_cast<float>(toWatch_->frameHeight))
                         : Size(std::max(frame.width, frame.height), std::min(frame.width, frame.height));
            configureDirector(
                options, launchFrame,
                [watching]() -> std::unique_ptr<KeyValueStore> {
                    if (watching) return std::make_unique<MemoryStore>();
                    return std::make_unique<LocalStorageStore>();
                },
                std::move(opened_));
            fw_mark("configured");
            // The title's backgrounds decode in the browser, off the main thread.
            startImages_ = std::make_unique<BrowserImages>(director.assets());
            if (!sound_) {
                sound_ = std::make_unique<WebAudioSoundPlayer>(director.assets());
                sound_->setMuted(loadWebMute());
            }
            sound_->takePlayed();
            director.setSoundPlayer(std::make_unique<SoundPlayerRef>(*sound_));
            fw_mark("soundQueued");
            host_ = std::make_unique<Host>(app_, std::cerr, std::move(toWatch_));
            toWatch_.reset();
            watching_ = watching;
            host_->enableCommands(*sound_);
            host_->setMuteListener([](bool muted) { saveWebMute(muted); });
            host_->setShareHandler([this] { share(); });
            if (touchSeen_) host_->showControls();
            configured_ = true;
            return;
        }
        if (!titleFilesRead_) {
            // The title's images, then the atlas index and the bitmap fonts, are read and checked
            // against the manifest before the title is built, which then finds them loaded: as many
            // files a step as the step's budget allows, one at least (a slow phone takes a step a
            // file, a fast one few steps in all).
            Assets& assets = director.assets();
            const double until = emscripten_get_now() + kStartBudgetSeconds * 1000;
            do {
                titleFilesRead_ =
                    assets.prefetchBundle(kLaunchBundle, 1) == 0 && assets.prefetchIndexes(1) == 0;
            } while (!titleFilesRead_ && emscripten_get_now() < until);
            return;
        }
        if (!rendererFinished_) {
            // The shader program has been building since the context was made; a step that
            // would only wait for it gives the browser its turn.
            finishRenderer(emscripten_get_now() - rendererStartedAt_ > kMaxBuildingMs);
            return;
        }
        if (!started_) {
            // A new screen shows once its files have arrived and its images are uploaded; the
            // old one stays on screen (and game time stands still) meanwhile.
            host_->setRenderer(renderer_.get(), true);
            started_ = true;
            if (!host_->launch()) {
                fail("the game did not start");
                return;
            }
            fw_mark("launched");
            director.setFrameSize(fitCanvas());
            if (!listening_) {
                listening_ = true;
                listen();
                fw_install_page_hooks();
            }
            fw_page_call("watching", watching_ ? "on" : nullptr);
            if (!problem_.empty()) {
                std::fprintf(stderr, "fletchway: %s\n", problem_.c_str());
                fw_page_call("say", problem_.c_str());
                problem_.clear();
            }
            return;
        }
        const Scene* title = director.getRunningScene();
        if (renderer_) renderer_->setPlatformImages(startImages_.get());
        firstSceneReady_ =
            title == nullptr || !renderer_ || renderer_->prepareScene(*title, kStartBudgetSeconds);
    }

    // The share control: the session's link to the page's share sheet (or clipboard).
    void share() {
        const std::string link = replayLinkNow();
        if (!link.empty()) fw_page_call("share", link.c_str());
    }

    bool openContext() {
        EmscriptenWebGLContextAttributes attributes;
        emscripten_webgl_init_context_attributes(&attributes);
        attributes.alpha = EM_FALSE;
        attributes.depth = EM_FALSE;
        attributes.stencil = EM_FALSE;
        attributes.antialias = EM_FALSE;
        attributes.premultipliedAlpha = EM_FALSE;
        attributes.preserveDrawingBuffer = EM_FALSE;
        attributes.majorVersion = 1;
        attributes.minorVersion = 0;
        // The renderer needs no extension; enabling every one the browser offers takes a good part
        // of a frame at start-up.
        attributes.enableExtensionsByDefault = EM_FALSE;
        context_ = emscripten_webgl_create_context(kCanvas, &attributes);
        if (context_ <= 0) return fail("this browser cannot draw with WebGL");
        parallelShaderCompile_ =
            emscripten_webgl_enable_extension(context_, "KHR_parallel_shader_compile") != 0;
        return makeRenderer();
    }

    // A renderer for the context: its program, buffers and, as they are drawn, every texture,
    // uploaded from its pixels (an image from a file is decoded again). At start-up the browser
    // builds its shader program while the engine is set up (finishRenderer completes it); a
    // context given back gets a whole renderer at once.
    bool makeRenderer() {
        emscripten_webgl_make_context_current(context_);
        if (host_) host_->setRenderer(nullptr);
        renderer_.reset();
        std::string error;
        renderer_ = Renderer::start(&webGlProcLoader, true, error);
        rendererStartedAt_ = emscripten_get_now();
        rendererFinished_ = false;
        if (!renderer_) return fail("WebGL: " + error);
        if (!started_) return true;
        if (!finishRenderer()) return false;
        host_->setRenderer(renderer_.get(), true);
        return true;
    }

    // Completes the renderer that makeRenderer started; false when it cannot draw (the page is
    // told). `wait`: false to return false, without failing, while the program is still building.
    bool finishRenderer(bool wait = true) {
        if (rendererFinished_) return true;
        if (!wait && parallelShaderCompile_ && renderer_->building()) return false;
        std::string error;
        if (!renderer_->finishStart(error)) return fail("WebGL: " + error);
        rendererFinished_ = true;
        return true;
    }

    // The browser may take the WebGL context away (the GPU reset, too many contexts, a tab in the
    // background on a phone). Refusing the default lets it give the context back; until then
    // nothing is drawn, and then every GL object is made anew.
    static EM_BOOL onContextLost(int, const void*, void* user) {
        auto& shell = *static_cast<WebShell*>(user);
        if (shell.host_) shell.host_->setRenderer(nullptr);  // the game plays on, undrawn
        return EM_TRUE;
    }
    static EM_BOOL onContextRestored(int, const void*, void* user) {
        auto& shell = *static_cast<WebShell*>(user);
        if (shell.stopped_) return EM_TRUE;
        try {
            shell.makeRenderer();
        } catch (const std::exception& e) {
            shell.fail(e.what());
        }
        return EM_TRUE;
    }

    // Sizes the canvas's backing store to its CSS size times the device pixel ratio, so it is
    // sharp at any ratio, and returns that size in pixels.
    Size fitCanvas() {
        double cssWidth = 0, cssHeight = 0;
        emscripten_get_element_css_size(kCanvas, &cssWidth, &cssHeight);
        const double ratio = emscripten_get_device_pixel_ratio();
        const int width = std::max(1, static_cast<int>(std::lround(cssWidth * ratio)));
        const int height = std::max(1, static_cast<int>(std::lround(cssHeight * ratio)));
        int current[2] = {0, 0};
        emscripten_get_canvas_element_size(kCanvas, &current[0], &current[1]);
        if (current[0] != width || current[1] != height)
            emscripten_set_canvas_element_size(kCanvas, width, height);
        pixelsPerCssX_ = cssWidth > 0 ? width / cssWidth : ratio;
        pixelsPerCssY_ = cssHeight > 0 ? height / cssHeight : ratio;
        // The play field keeps inside the screen's safe area; the scenery bleeds under its insets.
        double inset[4] = {0, 0, 0, 0};
        fw_safe_insets(inset);
        Director::get().setSafeArea(Insets{
            static_cast<float>(inset[0] * pixelsPerCssX_), static_cast<float>(inset[1] * pixelsPerCssY_),
            static_cast<float>(inset[2] * pixelsPerCssX_), static_cast<float>(inset[3] * pixelsPerCssY_)});
        return Size(static_cast<float>(width), static_cast<float>(height));
    }

    // A point in CSS pixels from the canvas's top left to backing-store pixels.
    Vec2 toPixels(double x, double y) const {
        return Vec2(static_cast<float>(x * pixelsPerCssX_), static_cast<float>(y * pixelsPerCssY_));
    }
    // A point in CSS pixels from the viewport's top left to backing-store pixels.
    Vec2 clientToPixels(double x, double y) const {
        double left = 0, top = 0;
        fw_canvas_origin(&left, &top);
        return toPixels(x - left, y - top);
    }

    void listen() {
        emscripten_set_touchstart_callback(kCanvas, this, EM_TRUE, &WebShell::onTouch);
        emscripten_set_touchmove_callback(kCanvas, this, EM_TRUE, &WebShell::onTouch);
        emscripten_set_touchend_callback(kCanvas, this, EM_TRUE, &WebShell::onTouch);
        emscripten_set_touchcancel_callback(kCanvas, this, EM_TRUE, &WebShell::onTouch);
        // A press begins on the canvas; its moves and release are followed over the whole window.
        emscripten_set_mousedown_callback(kCanvas, this, EM_TRUE, &WebShell::onMouse);
        emscripten_set_mousemove_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebShell::onMouse);
        emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebShell::onMouse);
        emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebShell::onKey);
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_TRUE, &WebShell::onKey);
        emscripten_set_webglcontextlost_callback(kCanvas, this, EM_TRUE, &WebShell::onContextLost);
        emscripten_set_webglcontextrestored_callback(kCanvas, this, EM_TRUE, &WebShell::onContextRestored);
    }

    // Every finger goes to the host, which keeps the first one down as the touch; a cancelled finger
    // ends it. Handled touches return true (their default action is cancelled), so the browser
    // sends no emulated mouse events after them; one that cannot be cancelled (every touchcancel,
    // a touch while the browser scrolls or zooms) is answered false, as cancelling it is an error.
    static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* user) {
        auto& shell = *static_cast<WebShell*>(user);
        if (shell.stopped_ || !shell.started_) return EM_FALSE;
        if (!shell.touchSeen_) {
            shell.touchSeen_ = true;  // a touch screen: the player's controls show from now on
            shell.host_->showControls();
        }
        for (int i = 0; i < e->numTouches; ++i) {
            const EmscriptenTouchPoint& t = e->touches[i];
            if (!t.isChanged) continue;
            const Vec2 pixel = shell.toPixels(static_cast<double>(t.targetX), static_cast<double>(t.targetY));
            const std::int64_t finger = t.identifier;
            if (type == EMSCRIPTEN_EVENT_TOUCHSTART)
                shell.host_->pointerDown(finger, pixel);
            else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE)
                shell.host_->pointerMove(finger, pixel);
            else
                shell.host_->pointerUp(finger, pixel);
        }
        return type != EMSCRIPTEN_EVENT_TOUCHCANCEL && fw_event_cancelable() ? EM_TRUE : EM_FALSE;
    }

    static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* user) {
        auto& shell = *static_cast<WebShell*>(user);
        if (shell.stopped_ || !shell.started_) return EM_FALSE;
        Host& host = *shell.host_;
        if (host.isTouchDown() && !host.isTouch(Host::kMousePointer)) return EM_FALSE;
        if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
            if (e->button != 0) return EM_FALSE;
            host.pointerDown(Host::kMousePointer, shell.toPixels(static_cast<double>(e->targetX),
                                                                 static_cast<double>(e->targetY)));
            return EM_TRUE;
        }
        if (!host.isTouch(Host::kMousePointer)) return EM_FALSE;
        const Vec2 pixel =
            shell.clientToPixels(static_cast<double>(e->clientX), static_cast<double>(e->clientY));
        if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
            host.pointerMove(Host::kMousePointer, pixel);
        } else if (e->button == 0) {
            host.pointerUp(Host::kMousePointer, pixel);
        }
        return EM_TRUE;
    }

    // The game's keys: a press when a key goes down (not its repeats), a release when it comes up.
    // Their default actions are kept from the browser (Space and the arrows would scroll,
    // Backspace leave the page in some browsers); keys with modifiers stay the browser's.
    static EM_BOOL onKey(int type, const EmscriptenKeyboardEvent* e, void* user) {
        auto& shell = *static_cast<WebShell*>(user);
        if (shell.stopped_ || !shell.started_ || e->ctrlKey || e->altKey || e->metaKey) return EM_FALSE;
        const std::optional<int> code = engineKey(*e);
        if (!code) return EM_FALSE;
        if (type == EMSCRIPTEN_EVENT_KEYUP)
            shell.host_->keyUp(*code);
        else if (!e->repeat)
            shell.host_->keyDown(*code);
        return EM_TRUE;
    }

    static void frameCallback(void* user) { static_cast<WebShell*>(user)->frame(); }

    // The end of the program (from the title menu): what the player reached is saved, the loop
    // stops and the page shows its end screen.
    void quit() {
        stop();
        if (watching_) fw_watch_over();  // the watched run ended the game before its end
        fw_page_call("ended", nullptr);
    }

    bool fail(const std::string& message) {
        std::fprintf(stderr, "fletchway: %s\n", message.c_str());
        broken_ = true;
        stop();
        fw_page_call("failed", message.c_str());
        return false;
    }

    // The host's end of the run: what the player reached is saved.
    void stop() {
        if (stopped_) return;
        stopped_ = true;
        emscripten_cancel_main_loop();
        if (host_) host_->quit(0);
    }

    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<BrowserImages> startImages_;  // lent to renderer_ until the first frame
    Application& app_;
    std::unique_ptr<WebAudioSoundPlayer> sound_;  // lent to the Director (SoundPlayerRef)
    std::unique_ptr<Host> host_;                  // made anew for a run to watch
    std::optional<Replay> toWatch_;               // the run the next start watches
    std::string problem_;                         // why the address's run cannot be watched
    double pixelsPerCssX_ = 1;
    double pixelsPerCssY_ = 1;
    std::unique_ptr<Assets> opened_;      // the asset pack, opened a step before the engine's set-up
    bool configured_ = false;             // the engine is set up and the host has its commands
    bool titleFilesRead_ = false;         // the title's files are read and checked (see startStep)
    bool started_ = false;                // the host has its renderer and the game is launched
    bool firstSceneReady_ = false;        // the title's images are on the GPU: frames run the game
    bool stepsBackToBack_ = false;        // the loop runs the start's steps, not at the display's pace
    bool rendererFinished_ = false;       // finishRenderer() has completed renderer_
    bool parallelShaderCompile_ = false;  // the context tells when its program is built
    double rendererStartedAt_ = 0;        // ms (emscripten_get_now) when makeRenderer started it
    bool drawn_ = false;
    bool listening_ = false;  // the page's events and hooks are in place
    bool watching_ = false;   // a watched run plays and its end is still to be told
    bool touchSeen_ = false;
    bool stopped_ = false;
    bool broken_ = false;  // stopped by an error
};

WebShell* gShell = nullptr;
std::string gCommandOutput;
bool gCommandFailed = false;

}  // namespace

int runApplication(int, char**, Application& app) {
    // The shell outlives main(): the browser calls back into it for every frame and event.
    gShell = new WebShell(app);
    return gShell->init() ? 0 : 1;
}

}  // namespace engine

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* fletchway_command(const char* line) {
    if (engine::gShell == nullptr) {
        engine::gCommandFailed = true;
        engine::gCommandOutput = "the game has not started";
    } else {
        engine::gCommandOutput = engine::gShell->command(line ? line : "", engine::gCommandFailed);
    }
    return engine::gCommandOutput.c_str();
}

EMSCRIPTEN_KEEPALIVE int fletchway_command_failed() {
    return engine::gCommandFailed ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void fletchway_visibility(int hidden) {
    if (engine::gShell != nullptr) engine::gShell->setHidden(hidden != 0);
}

EMSCRIPTEN_KEEPALIVE void fletchway_covered(int covered) {
    if (engine::gShell != nullptr) engine::gShell->setCovered(covered != 0);
}

EMSCRIPTEN_KEEPALIVE void fletchway_focus(int focused) {
    if (engine::gShell != nullptr && focused == 0) engine::gShell->focusLost();
}

EMSCRIPTEN_KEEPALIVE const char* fletchway_replay_link() {
    engine::gCommandOutput = engine::gShell != nullptr ? engine::gShell->replayLinkNow() : std::string();
    return engine::gCommandOutput.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* fletchway_watch(const char* text) {
    engine::gCommandOutput = engine::gShell != nullptr ? engine::gShell->watch(text ? text : "")
                                                       : std::string("the game has not started");
    return engine::gCommandOutput.c_str();
}
}
