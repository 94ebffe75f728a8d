// The offscreen GL context: SDL's offscreen video driver (EGL, a pbuffer of the frame's size; on
// a machine without GPU that is Mesa's llvmpipe), the real renderer, and PNG screenshots.
#include "engine/platform/headless/offscreen.h"

#include <SDL.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "engine/core/director.h"
#include "engine/platform/sdl/gl_drivers.h"
#include "engine/platform/sdl/sdl_support.h"
#include "engine/render/renderer.h"
#include "engine/store/atomic_file.h"

namespace engine {

namespace {

class SdlOffscreenContext : public OffscreenContext {
  public:
    ~SdlOffscreenContext() override {
        renderer_.reset();  // frees GPU objects while the context is still current
        if (context_ != nullptr) SDL_GL_DeleteContext(context_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open(int w, int h, std::string& error) {
        width_ = w;
        height_ = h;
        if (w <= 0 || h <= 0) {
            error = "offscreen frame " + std::to_string(w) + "x" + std::to_string(h) + " is empty";
            return false;
        }
        ensureRuntimeDir();
        // Headless drawing never opens a window, whatever the environment asks for.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("no offscreen video (SDL: ") + SDL_GetError() + ")";
            return false;
        }
        videoStarted_ = true;
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow("fletchway", 0, 0, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) {
            error = std::string("no offscreen GL window (SDL: ") + SDL_GetError() + ")";
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (context_ == nullptr) {
            error = std::string("no offscreen GL ES context (SDL: ") + SDL_GetError() + ")";
            return false;
        }
        SDL_GL_MakeCurrent(window_, context_);
        SDL_GL_SetSwapInterval(0);
        keepGlDriversLoaded();
        renderer_ = Renderer::create(&sdlProcLoader, true, error);
        if (!renderer_) {
            error = "offscreen renderer: " + error;
            return false;
        }
        return true;
    }

    // Encodes in memory, then replaces the file whole through writeFileAtomically, which checks
    // each step (a full disk or an unwritable path is an error rather than a silently missing
    // image) and refuses a target that is not a regular file: a FIFO with no reader would block
    // the run for ever, a device would swallow the image.
    bool writePng(const std::string& path, const std::vector<std::uint8_t>& pixels,
                  std::string& error) const {
        std::string png;
        auto append = [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                       static_cast<std::size_t>(size));
        };
        if (stbi_write_png_to_func(append, &png, width_, height_, 4, pixels.data(), width_ * 4) == 0) {
            error = "cannot encode the screenshot";
            return false;
        }
        return writeFileAtomically(path, png, error);
    }

    bool screenshot(const std::string& path, std::string& error) override {
        SDL_GL_MakeCurrent(window_, context_);
        Director& director = Director::get();
        frame_.clear();
        director.buildDrawList(frame_);
        renderer_->draw(frame_, Size(static_cast<float>(width_), static_cast<float>(height_)),
                        director.getWinSize());
        std::vector<std::uint8_t> pixels = readFrame();
        for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // an opaque image
        if (!writePng(path, pixels, error)) return false;
        SDL_GL_SwapWindow(window_);
        return true;
    }

    int width() const override { return width_; }
    int height() const override { return height_; }
    Renderer& renderer() override { return *renderer_; }
    void* (*procLoader() const)(const char*) override { return &sdlProcLoader; }
    std::vector<std::uint8_t> readFrame() override {
        renderer_->gl().Finish();
        return renderer_->readPixels(width_, height_);
    }

  private:
    int width_ = 0;
    int height_ = 0;
    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    DrawList frame_;
};

}  // namespace

std::unique_ptr<OffscreenContext> OffscreenContext::create(int frameWidth, int frameHeight,
                                                           std::string& error) {
    auto context = std::make_unique<SdlOffscreenContext>();
    if (!context->open(frameWidth, frameHeight, error)) return nullptr;
    return context;
}

}  // namespace engine
