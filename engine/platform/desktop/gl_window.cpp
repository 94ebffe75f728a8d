/*
 * Builds a window, its GL context and a renderer as one unit that lives and dies together. open()
 * runs tryContext() on the same object for each kind of GL until one succeeds; a failed try leaves
 * window_ and context_ null, so the next starts afresh. The size functions ask SDL at each call,
 * so they follow resizes and full-screen changes.
 */
#include "engine/platform/desktop/gl_window.h"

#include <cstdlib>

#include "engine/platform/sdl/gl_drivers.h"
#include "engine/platform/sdl/sdl_support.h"

namespace engine {

std::unique_ptr<GlWindow> GlWindow::open(int width, int height, bool fullscreen, std::string& error) {
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                         SDL_WINDOW_SHOWN |
                         (fullscreen ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u);
    const char* forced = std::getenv("FLETCHWAY_GL");
    const bool onlyDesktopGl = forced != nullptr && std::string(forced) == "gl21";
    std::unique_ptr<GlWindow> out(new GlWindow());
    std::string reasons;
    for (const bool gles : {true, false}) {
        if (gles && onlyDesktopGl) continue;
        std::string why;
        if (out->tryContext(width, height, flags, gles, why)) return out;
        reasons += (reasons.empty() ? "" : "; ") + why;
    }
    error = "cannot open a GL window (" + reasons + ")";
    return nullptr;
}

bool GlWindow::tryContext(int width, int height, Uint32 flags, bool gles, std::string& error) {
    // These attributes must be set before SDL_CreateWindow, which chooses the window's pixel
    // format from them, so each try makes a new window, not just a new context.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 0 : 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    window_ =
        SDL_CreateWindow("Fletchway", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    // Without a window context_ stays null, so both failures end in the SDL_GetError() branch.
    if (window_ != nullptr) context_ = SDL_GL_CreateContext(window_);
    if (context_ != nullptr) {
        SDL_GL_MakeCurrent(window_, context_);
        keepGlDriversLoaded();
        renderer_ = Renderer::create(&sdlProcLoader, gles, error);
        if (renderer_) {
            gles_ = gles;
            // A refused swap interval does not fail the try: hasVsync() turns false and the
            // shell's frame loop sleeps between ticks instead.
            vsync_ = SDL_GL_SetSwapInterval(1) == 0;
            return true;
        }
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    } else {
        error = std::string(gles ? "GL ES 2: " : "GL 2.1: ") + SDL_GetError();
    }
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
}

GlWindow::~GlWindow() {
    renderer_.reset();  // GPU objects go before their context
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

Size GlWindow::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return Size(static_cast<float>(w), static_cast<float>(h));
}

Vec2 GlWindow::windowToPixels(float x, float y) const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    const Size frame = drawableSize();
    // With a 960-wide window and a 1920-pixel drawable, sx is 2 and x = 100 becomes 200. A zero
    // window size keeps the scale at 1, avoiding a division by zero.
    const float sx = ww > 0 ? frame.width / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 ? frame.height / static_cast<float>(wh) : 1.0f;
    return Vec2(x * sx, y * sy);
}

}  // namespace engine
