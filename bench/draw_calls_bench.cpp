// Draw calls per frame of every screen, through the headless runner: the runner scripts (tests/e2e)
// are replayed one tick at a time and after every tick the running scene is drawn by the real
// renderer in a 960x640 offscreen GL context. Prints, per screen, the median and the largest number
// of draw calls and of quads in a frame, and the distinct textures its frames drew from.
//
//   draw_calls_bench [--assets DIR] [SCRIPT...]
//
// Draw calls equal the texture changes in draw order, so this shows what packing images that are
// drawn together into one texture gains.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "bench/script_ticks.h"
#include "engine/assets/texture.h"
#include "engine/core/director.h"
#include "engine/core/node.h"
#include "engine/platform/headless/offscreen.h"
#include "engine/platform/headless/runner.h"
#include "engine/platform/host/launch_options.h"
#include "engine/render/renderer.h"

namespace {

struct ScreenFrames {
    std::vector<int> calls, quads;
    std::set<std::string> textures;
    std::string busiest;  // the textures of the frame with the most draw calls, in draw order
};

int median(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string assetsDir = FLETCHWAY_ASSET_DIR;
    std::vector<std::string> scripts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--assets" && i + 1 < argc)
            assetsDir = argv[++i];
        else
            scripts.push_back(arg);
    }
    if (scripts.empty()) scripts = defaultScripts();
    std::string error;
    auto offscreen = engine::OffscreenContext::create(960, 640, error);
    if (!offscreen) {
        std::fprintf(stderr, "draw_calls_bench: no offscreen GL context: %s\n", error.c_str());
        return 3;
    }

    std::map<std::string, ScreenFrames> screens;
    engine::DrawList frame;
    for (const std::string& script : scripts) {
        LineByLine stepped(scriptTickLines(script, "draw_calls_bench"), [&](std::size_t handed) {
            if (handed == 0) return;  // nothing has run yet
            engine::Director& director = engine::Director::get();
            frame.clear();
            director.buildDrawList(frame);
            offscreen->renderer().draw(frame, director.getFrameSize(), director.getWinSize());
            ScreenFrames& s = screens[screenName()];
            s.calls.push_back(offscreen->renderer().drawCalls());
            s.quads.push_back(static_cast<int>(frame.size()));
            std::string order;
            const engine::Texture* last = nullptr;
            for (std::size_t i = 0; i < frame.size(); ++i) {
                const engine::Texture* t = frame[i].texture;
                const std::string name = t ? t->name : "(flat)";
                s.textures.insert(name);
                if (i == 0 || t != last) order += (i == 0 ? "" : " ") + name;
                last = t;
            }
            if (s.calls.back() >= *std::max_element(s.calls.begin(), s.calls.end())) s.busiest = order;
        });
        if (runHeadless(stepped, script, assetsDir) != 0) {
            std::fprintf(stderr, "draw_calls_bench: %s failed\n", script.c_str());
            return 4;
        }
    }

    std::printf("draw_calls_bench: draw calls per frame, every tick of the scripts drawn at 960x640\n");
    std::printf("%-20s %7s %14s %9s %14s %9s\n", "screen", "frames", "calls med/max", "quads", "",
                "textures");
    for (const auto& [name, s] : screens) {
        std::printf("%-20s %7zu %7d / %-5d %7d / %-5d %9zu\n", name.c_str(), s.calls.size(), median(s.calls),
                    *std::max_element(s.calls.begin(), s.calls.end()), median(s.quads),
                    *std::max_element(s.quads.begin(), s.quads.end()), s.textures.size());
    }
    std::printf("\nthe busiest frame of each screen, its textures in draw order:\n");
    for (const auto& [name, s] : screens) std::printf("%-20s %s\n", name.c_str(), s.busiest.c_str());
    return 0;
}
