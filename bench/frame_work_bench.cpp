// The work of every screen's frames, through the headless runner: the runner scripts (tests/e2e)
// are replayed one tick at a time, and after every tick the running scene is offered to the real
// renderer (960x640 offscreen GL context) as a shell offers it, drawn only when it changed. Prints,
// per screen:
//   ticks, drawn      ticks run and frames drawn on the screen
//   at rest           ticks and frames drawn after the screen's first second, during stretches of
//                     at least a second without input (a screen that shows nothing new draws 0)
//   overdraw          pixels drawn / pixels of the frame, median and largest over the frames drawn,
//                     with the quads that opaque quads hide left out as the renderer leaves them,
//                     and (all) with every quad counted, as before the occlusion pass
//
//   frame_work_bench [--assets DIR] [SCRIPT...]
//
// Without scripts: the championship and the screens around it (as the other script benchmarks)
// and bench/screens_at_rest.script, which leaves every screen alone for three seconds.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/script_ticks.h"
#include "engine/assets/texture.h"
#include "engine/core/director.h"
#include "engine/platform/headless/offscreen.h"
#include "engine/render/occlusion.h"
#include "engine/render/renderer.h"

namespace {

struct ScreenWork {
    int ticks = 0, drawn = 0;
    int restTicks = 0, restDrawn = 0;
    std::vector<double> overdraw, overdrawAll;
    std::string worst;  // the largest areas drawn in the frame of most overdraw
};

// The largest areas that `quads` draws (hidden ones left out), as "image share" pairs.
std::string largestAreas(const engine::DrawList& quads, const engine::DrawableAreas& areas) {
    const std::vector<bool> hidden = engine::findHiddenQuads(quads, areas);
    std::vector<std::pair<double, std::string>> drawn;
    const double frame =
        static_cast<double>(areas.frame.size.width) * static_cast<double>(areas.frame.size.height);
    for (std::size_t i = 0; i < quads.size(); ++i) {
        if (hidden[i]) continue;
        const engine::Rect r = engine::drawnArea(quads[i], areas);
        const double share = static_cast<double>(r.size.width) * static_cast<double>(r.size.height) / frame;
        drawn.emplace_back(share, quads[i].texture ? quads[i].texture->name : "(flat)");
    }
    std::sort(drawn.rbegin(), drawn.rend());
    std::string out;
    char buf[96];
    for (std::size_t i = 0; i < drawn.size() && i < 5; ++i) {
        std::snprintf(buf, sizeof buf, "%s%s %.2f", i ? ", " : "", drawn[i].second.c_str(), drawn[i].first);
        out += buf;
    }
    return out;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
double largest(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

// Every quad counted, none hidden.
double overdrawOfAll(const engine::DrawList& quads, const engine::DrawableAreas& areas) {
    double drawn = 0;
    for (const engine::Quad& q : quads) {
        const engine::Rect r = engine::drawnArea(q, areas);
        drawn += static_cast<double>(r.size.width) * static_cast<double>(r.size.height);
    }
    return drawn /
           (static_cast<double>(areas.frame.size.width) * static_cast<double>(areas.frame.size.height));
}

}  // namespace

int main(int argc, char** argv) {
    std::string assetsDir = FLETCHWAY_ASSET_DIR;
    std::vector<std::string> scripts;
    const int width = 960, height = 640;  // the runner's frame
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--assets" && i + 1 < argc)
            assetsDir = argv[++i];
        else
            scripts.push_back(arg);
    }
    if (scripts.empty()) {
        scripts = defaultScripts();
        scripts.push_back(std::string(FLETCHWAY_SOURCE_DIR) + "/bench/screens_at_rest.script");
    }
    std::string error;
    auto offscreen = engine::OffscreenContext::create(width, height, error);
    if (!offscreen) {
        std::fprintf(stderr, "frame_work_bench: no offscreen GL context: %s\n", error.c_str());
        return 3;
    }
    engine::Renderer& renderer = offscreen->renderer();

    std::map<std::string, ScreenWork> screens;
    for (const std::string& script : scripts) {
        const std::vector<std::string> lines = scriptTickLines(script, "frame_work_bench");
        std::string current;
        int ticksOnScreen = 0, ticksSinceInput = 0;
        renderer.forgetDrawnFrame();
        LineByLine stepped(lines, [&](std::size_t handed) {
            if (handed == 0) return;  // nothing has run yet
            const bool input = lines[handed - 1] != "tick 1";
            ticksSinceInput = input ? 0 : ticksSinceInput + 1;
            if (input) return;  // delivered with the next tick
            engine::Director& director = engine::Director::get();
            const std::string name = screenName();
            if (name != current) current = name, ticksOnScreen = 0;
            ++ticksOnScreen;
            ScreenWork& s = screens[name];
            ++s.ticks;
            const bool drew = renderer.drawDirectorIfChanged();
            if (drew) {
                ++s.drawn;
                engine::DrawList frame;
                director.buildDrawList(frame);
                const engine::DrawableAreas areas =
                    engine::drawableAreas(director.getFrameSize(), director.getWinSize());
                s.overdraw.push_back(engine::overdraw(frame, areas));
                if (s.overdraw.back() >= largest(s.overdraw)) s.worst = largestAreas(frame, areas);
                s.overdrawAll.push_back(overdrawOfAll(frame, areas));
            }
            if (ticksOnScreen > engine::kTicksPerSecond && ticksSinceInput > engine::kTicksPerSecond) {
                ++s.restTicks;
                if (drew) ++s.restDrawn;
            }
        });
        if (runHeadless(stepped, script, assetsDir) != 0) {
            std::fprintf(stderr, "frame_work_bench: %s failed\n", script.c_str());
            return 4;
        }
    }

    std::printf("frame_work_bench: every tick of the scripts offered to the renderer at %dx%d\n", width,
                height);
    std::printf("%-22s %7s %7s %9s %9s %20s %20s\n", "screen", "ticks", "drawn", "rest tks", "rest drn",
                "overdraw med / max", "(all) med / max");
    for (const auto& [name, s] : screens) {
        std::printf("%-22s %7d %7d %9d %9d %9.2f / %-8.2f %9.2f / %-8.2f\n", name.c_str(), s.ticks, s.drawn,
                    s.restTicks, s.restDrawn, median(s.overdraw), largest(s.overdraw), median(s.overdrawAll),
                    largest(s.overdrawAll));
    }
    std::printf("\nthe largest areas drawn in each screen's frame of most overdraw (share of the frame):\n");
    for (const auto& [name, s] : screens) std::printf("%-22s %s\n", name.c_str(), s.worst.c_str());
    return 0;
}
