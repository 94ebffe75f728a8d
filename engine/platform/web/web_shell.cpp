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
// game ends from its title menu, and when it cannot run. window.fletchway.command(line) runs one
// command of the headless runner's language and returns what the runner would print for it.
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

#include "engine/core/director.h"
#include "engine/core/keys.h"
#include "engine/platform/host/host.h"
#include "engine/platform/host/launch_options.h"
#include "engine/platform/run.h"
#include "engine/platform/web/local_storage_store.h"
#include "engine/platform/web/web_audio_player.h"
#include "engine/platform/web/web_gl.h"
#include "engine/render/renderer.h"
#include "engine/store/key_value_store.h"

namespace engine {

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kAssetFolder = "/assets";
// The time a frame of the start may spend decoding and uploading the title's images (one image at
// least a frame).
constexpr double kStartBudgetSeconds = 0.008;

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
});
// clang-format on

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
    return std::nullopt;
}

class WebShell {
  public:
    explicit WebShell(Application& app) : host_(app, std::cerr) {}

    // Makes the context and starts the animation-frame loop, whose first frames start the game,
    // one step a frame (see startStep), so that no task of the start-up is long.
    bool init() {
        try {
            if (!openContext()) return false;
        } catch (const std::exception& e) {
            return fail(e.what());
        }
        emscripten_set_main_loop_arg(&WebShell::frameCallback, this, 0, 0);
        return true;
    }

    // One animation frame: the next step of the start, or: follow the canvas size, run the due
    // ticks, draw.
    void frame() {
        if (stopped_) return;
        try {
            if (!firstSceneReady_) {
                startStep();
                return;
            }
            Director::get().setFrameSize(fitCanvas());
            // While the WebGL context is lost the game plays on and nothing is drawn.
            if (!host_.frame(emscripten_get_now() / 1000.0).running) {
                quit();
                return;
            }
            host_.afterFrame();
        } catch (const std::exception& e) {
            fail(e.what());
            return;
        }
        if (!drawn_ && !host_.inBackground()) {
            drawn_ = true;
            fw_page_call("started", nullptr);
            sound_->decodeInBackground();
        }
    }

    // The background and foreground: the game pauses while the page is hidden.
    void setHidden(bool hidden) {
        if (stopped_) return;
        if (hidden)
            host_.enterBackground();
        else
            host_.enterForeground();
    }

    // One command of the runner's language; `failed` tells an error message from an output. A bad
    // command is only refused; a fault of the game while it runs stops it, as it stops the runner.
    std::string command(const std::string& line, bool& failed) {
        failed = true;
        if (!started_) return "the game has not started";
        if (broken_) return "the game has stopped after an error";
        try {
            std::string out = host_.command(line);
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
    // The start, a step a frame: the engine set up (assets, store, sound), then the game launched
    // (the title built), then the title's images decoded and uploaded, one at most a frame; the
    // frame after draws the title. No tick runs before that frame.
    void startStep() {
        Director& director = Director::get();
        if (!configured_) {
            // The game is played sideways: on a phone held upright at launch, the design resolution
            // is chosen for the same screen turned to landscape.
            const Size frame = fitCanvas();
            const Size launchFrame(std::max(frame.width, frame.height), std::min(frame.width, frame.height));
            LaunchOptions options;
            options.assetsDir = kAssetFolder;
            options.assetsArriveLater = true;  // the page fetches the pack's bundles after the title
            configureDirector(options, launchFrame, [] { return std::make_unique<LocalStorageStore>(); });
            fw_mark("configured");
            auto sound = std::make_unique<WebAudioSoundPlayer>(director.assets());
            WebAudioSoundPlayer& played = *sound;
            sound_ = sound.get();
            director.setSoundPlayer(std::move(sound));
            fw_mark("soundQueued");
            host_.enableCommands(played);
            configured_ = true;
            return;
        }
        if (!started_) {
            // A new screen shows once its files have arrived and its images are uploaded; the
            // old one stays on screen (and game time stands still) meanwhile.
            host_.setRenderer(renderer_.get(), true);
            started_ = true;
            if (!host_.launch()) {
                fail("the game did not start");
                return;
            }
            fw_mark("launched");
            director.setFrameSize(fitCanvas());
            listen();
            fw_install_page_hooks();
            return;
        }
        const Scene* title = director.getRunningScene();
        firstSceneReady_ =
            title == nullptr || !renderer_ || renderer_->prepareScene(*title, kStartBudgetSeconds);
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
        context_ = emscripten_webgl_create_context(kCanvas, &attributes);
        if (context_ <= 0) return fail("this browser cannot draw with WebGL");
        return makeRenderer();
    }

    // A renderer for the context: its program, buffers and, as they are drawn, every texture,
    // uploaded from its pixels (an image from a file is decoded again).
    bool makeRenderer() {
        emscripten_webgl_make_context_current(context_);
        host_.setRenderer(nullptr);
        renderer_.reset();
        std::string error;
        renderer_ = Renderer::create(&webGlProcLoader, true, error);
        if (!renderer_) return fail("WebGL: " + error);
        if (started_) host_.setRenderer(renderer_.get(), true);
        return true;
    }

    // The browser may take the WebGL context away (the GPU reset, too many contexts, a tab in the
    // background on a phone). Refusing the default lets it give the context back; until then
    // nothing is drawn, and then every GL object is made anew.
    static EM_BOOL onContextLost(int, const void*, void* user) {
        static_cast<WebShell*>(user)->host_.setRenderer(nullptr);  // the game plays on, undrawn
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
    // sends no emulated mouse events after them; a touchcancel cannot be cancelled (the browser
    // reports the attempt as an error), and it is answered false.
    static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* user) {
        auto& shell = *static_cast<WebShell*>(user);
        if (shell.stopped_) return EM_FALSE;
        for (int i = 0; i < e->numTouches; ++i) {
            const EmscriptenTouchPoint& t = e->touches[i];
            if (!t.isChanged) continue;
            const Vec2 pixel = shell.toPixels(static_cast<double>(t.targetX), static_cast<double>(t.targetY));
            const std::int64_t finger = t.identifier;
            if (type == EMSCRIPTEN_EVENT_TOUCHSTART)
                shell.host_.pointerDown(finger, pixel);
            else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE)
                shell.host_.pointerMove(finger, pixel);
            else
                shell.host_.pointerUp(finger, pixel);
        }
        return type == EMSCRIPTEN_EVENT_TOUCHCANCEL ? EM_FALSE : EM_TRUE;
    }

    static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* user) {
        auto& shell = *static_cast<WebShell*>(user);
        Host& host = shell.host_;
        if (shell.stopped_ || (host.isTouchDown() && !host.isTouch(Host::kMousePointer))) return EM_FALSE;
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
        if (shell.stopped_ || e->ctrlKey || e->altKey || e->metaKey) return EM_FALSE;
        const std::optional<int> code = engineKey(*e);
        if (!code) return EM_FALSE;
        if (type == EMSCRIPTEN_EVENT_KEYUP)
            shell.host_.keyUp(*code);
        else if (!e->repeat)
            shell.host_.keyDown(*code);
        return EM_TRUE;
    }

    static void frameCallback(void* user) { static_cast<WebShell*>(user)->frame(); }

    // The end of the program (from the title menu): what the player reached is saved, the loop
    // stops and the page shows its end screen.
    void quit() {
        stop();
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
        host_.quit(0);
    }

    Host host_;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    std::unique_ptr<Renderer> renderer_;
    WebAudioSoundPlayer* sound_ = nullptr;  // owned by the Director
    double pixelsPerCssX_ = 1;
    double pixelsPerCssY_ = 1;
    bool configured_ = false;       // the engine is set up and the host has its commands
    bool started_ = false;          // the host has its renderer and the game is launched
    bool firstSceneReady_ = false;  // the title's images are on the GPU: frames run the game
    bool drawn_ = false;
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
}
