// The desktop's window and its GL context: GL ES 2 first, desktop GL 2.1 as the fallback
// (FLETCHWAY_GL=gl21 skips GL ES, so CI can run the fallback too), with the renderer made for it.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "engine/render/renderer.h"

namespace engine {

class GlWindow {
  public:
    // Opens a resizable window of `width` x `height` (full screen when asked); nullptr with
    // `error` set (every context tried, and why it failed) when none can be made.
    static std::unique_ptr<GlWindow> open(int width, int height, bool fullscreen, std::string& error);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    SDL_Window* window() const { return window_; }
    Renderer& renderer() { return *renderer_; }
    bool isGles() const { return gles_; }
    bool hasVsync() const { return vsync_; }
    // The drawable size in pixels (larger than the window's size on a high-density display).
    Size drawableSize() const;
    // Window coordinates (what SDL reports for the mouse) to drawable pixels.
    Vec2 windowToPixels(float x, float y) const;
    void present() { SDL_GL_SwapWindow(window_); }

  private:
    GlWindow() = default;
    bool tryContext(int width, int height, Uint32 flags, bool gles, std::string& error);

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    bool gles_ = true;
    bool vsync_ = false;
};

}  // namespace engine
