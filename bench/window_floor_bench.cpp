// The memory floor of the desktop game on this machine: what an SDL window with a GL ES 2 context
// costs before the game draws anything. Opens a 960x640 window (under Xvfb when no display is set:
// the program runs itself again through xvfb-run), clears and swaps for a few seconds, and prints
// the process's memory after each step: peak resident (VmHWM), resident anonymous (RssAnon) and
// resident file-backed (RssFile: mapped libraries such as the GL driver's LLVM). The next step makes
// the game's renderer (its shader and buffers) and draws empty frames with it; the last one draws
// one textured quad over the whole window with it, from a 2x2 texture, so it shows what drawing
// anything costs the driver (its compiled shader, its rasteriser's buffers) without the
// memory of an image.
//
//   window_floor_bench [--seconds S]
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/process_support.h"
#include "engine/assets/texture.h"
#include "engine/core/director.h"
#include "engine/core/draw_list.h"
#include "engine/platform/sdl/sdl_support.h"
#include "engine/render/renderer.h"

namespace {

void report(const char* step) {
    std::printf("  %-34s VmHWM %6.1f MiB  RssAnon %6.1f MiB  RssFile %6.1f MiB  threads %ld\n", step,
                statusKb("VmHWM") / 1024.0, statusKb("RssAnon") / 1024.0, statusKb("RssFile") / 1024.0,
                statusKb("Threads"));
}

void swapFor(SDL_Window* window, double seconds, const std::function<void()>& draw) {
    const Uint64 start = SDL_GetPerformanceCounter();
    const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
    while (static_cast<double>(SDL_GetPerformanceCounter() - start) / frequency < seconds) {
        SDL_Event e;
        while (SDL_PollEvent(&e) != 0) {
        }
        draw();
        SDL_GL_SwapWindow(window);
        SDL_Delay(15);
    }
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[++i]);
    if (rerunUnderXvfbWithoutDisplay(argc, argv, "window_floor_bench") != 0) return 1;
    std::printf("window_floor_bench: an SDL GL ES 2 window 960x640, %.0f s of empty frames a step\n",
                seconds);
    report("process start");
    engine::ensureRuntimeDir();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "window_floor_bench: SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    report("SDL video started");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 640,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr) {
        std::fprintf(stderr, "window_floor_bench: no GL window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(1);
    report("window and GL context");
    auto clear = reinterpret_cast<void (*)(unsigned)>(SDL_GL_GetProcAddress("glClear"));
    swapFor(window, seconds, [&] { clear(GL_COLOR_BUFFER_BIT); });
    report("cleared and swapped");
    {
        std::string error;
        std::unique_ptr<engine::Renderer> renderer =
            engine::Renderer::create(&engine::sdlProcLoader, true, error);
        if (!renderer) {
            std::fprintf(stderr, "window_floor_bench: no renderer: %s\n", error.c_str());
            return 1;
        }
        engine::Director::get().setFrameSize(engine::Size(960, 640));
        swapFor(window, seconds, [&] { renderer->drawDirector(); });
        report("the game's renderer, nothing drawn");
        const engine::Texture texel("texel", 2, 2, std::vector<std::uint8_t>(16, 200));
        engine::Quad quad;
        quad.texture = &texel;
        const float corners[4][4] = {{0, 0, 0, 1}, {480, 0, 1, 1}, {480, 320, 1, 0}, {0, 320, 0, 0}};
        for (int i = 0; i < 4; ++i) {
            quad.v[i].x = corners[i][0];
            quad.v[i].y = corners[i][1];
            quad.v[i].u = corners[i][2];
            quad.v[i].v = corners[i][3];
        }
        swapFor(window, seconds,
                [&] { renderer->draw({quad}, engine::Size(960, 640), engine::Size(480, 320)); });
        report("one full-window quad drawn");
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
