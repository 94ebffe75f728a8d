// The team event over several tries in a row (practice, try again after each run): whether the
// cost of a frame stays flat as runs leave their faded floating texts behind in the scene.
//
// Each try is played out by tapping the three shoot buttons in turn, one tap every 7 ticks, until
// the end-of-run menu offers try again. At the start of each try (right after try again, or after
// the instruction sign of the first run) it measures, on the offscreen GL context at 960x640:
//   nodes   nodes in the running scene
//   quads   quads in the draw list
//   tick    median of 120 ticks with no input, in microseconds
//   tap     median of 20 ticks that deliver a tap on an empty spot (it reaches the scene's
//           touch listener after the search for a button under it), microseconds
//   list    median draw-list build, microseconds
//   frame   median offscreen frame (draw list + renderer + glFinish), milliseconds
// Random numbers are the engine's default sequence (never seeded), so every run plays the same.
// llvmpipe rasterises on worker threads, so frame times follow the machine's load; with
// LP_NUM_THREADS=0 it draws in the calling thread and the frame figures repeat within a few %.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/platform/headless/offscreen.h"
#include "engine/render/gl_functions.h"
#include "engine/render/renderer.h"
#include "events/TeamEvent.h"
#include "tests/game/harness.h"

namespace {

constexpr int kTries = 6;
constexpr int kQuietTicks = 120;
constexpr int kFrames = 40;
constexpr int kTaps = 20;

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

template <class F>
double microseconds(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

std::size_t countNodes(const engine::Node* n) {
    std::size_t count = 1;
    for (const engine::Node* c : n->getChildren()) count += countNodes(c);
    return count;
}

// Plays until the end-of-run menu shows try again; false if it never does.
bool playRun(GameHarness& h, TeamEvent* e) {
    for (int tap = 0; tap < 2000; ++tap) {
        if (engine::Button* again = h.buttonWithImage("buttryagain.png")) {
            h.tapNode(again);
            return true;
        }
        h.tapNode(e->shootButtons[static_cast<std::size_t>(tap % 3)]);
        h.tick(6);
    }
    return false;
}

}  // namespace

int main() {
    std::string error;
    auto ctx = engine::OffscreenContext::create(960, 640, error);
    if (!ctx) {
        std::fprintf(stderr, "team_tries_bench: %s\n", error.c_str());
        return 1;
    }
    GameHarness h;
    engine::Renderer& renderer = ctx->renderer();
    const engine::GlFunctions& gl = renderer.gl();
    h.store().setBool("gfg", false);
    h.run(TeamEvent::createScene());
    auto* e = dynamic_cast<TeamEvent*>(h.layer());
    if (!e) {
        std::fprintf(stderr, "team_tries_bench: the team event did not open\n");
        return 1;
    }
    h.wait(2.0);  // the instruction sign

    std::printf("team_tries_bench: team event, practice, %d tries in a row, 960x640 offscreen\n", kTries);
    std::printf("  try   nodes   quads   tick us    tap us   list us   frame ms\n");
    for (int attempt = 1; attempt <= kTries; ++attempt) {
        renderer.drawDirector();  // uploads what this try shows first
        gl.Finish();
        std::vector<double> ticks, lists, frames;
        for (int i = 0; i < kQuietTicks; ++i) ticks.push_back(microseconds([&] { h.tick(); }));
        std::vector<double> taps;
        for (int i = 0; i < kTaps; ++i)
            taps.push_back(microseconds([&] {
                h.director().touchBegan({240, 200});
                h.director().touchEnded({240, 200});
                h.tick();
            }));
        engine::DrawList list;
        for (int i = 0; i < kFrames; ++i)
            lists.push_back(microseconds([&] { h.director().buildDrawList(list); }));
        for (int i = 0; i < kFrames; ++i)
            frames.push_back(microseconds([&] {
                                 renderer.drawDirector();
                                 gl.Finish();
                             }) /
                             1000.0);
        std::printf("  %3d %7zu %7zu %9.1f %9.1f %9.1f %10.3f\n", attempt, countNodes(h.scene()), list.size(),
                    median(ticks), median(taps), median(lists), median(frames));
        if (attempt < kTries && !playRun(h, e)) {
            std::fprintf(stderr, "team_tries_bench: try %d never ended\n", attempt);
            return 1;
        }
    }
    return 0;
}
