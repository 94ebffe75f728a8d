// Whole-process measure of the game through the headless runner: the cost of every tick, grouped by
// the screen that ran it, the worst tick of each scene change (the tick that builds and switches to
// the new screen, and the new screen's first tick), and optionally the cost of drawing a frame
// after every tick in an offscreen GL context as the desktop shell does (decode threads, uploads,
// the release of the old scene's images after a change included), with the process's peak memory.
//
//   scene_ticks_bench [--runs N] [--draw] [--title-seconds S] [--assets DIR] [SCRIPT...]
//
// Each run is a fresh process (fork), so every run starts with cold caches as a launch does. The
// scripts are runner scripts (tests/e2e); "tick N" and "wait S" are fed to the runner one tick at a
// time and output commands are skipped, so the time between two lines handed to the runner is the
// cost of one tick. With --draw, --title-seconds S first draws S seconds of frames of each script's
// title screen (the background work of each frame included, no ticks, so the script replays as
// written), as a player looks at the title before tapping (the scripts tap at once). With --draw,
// scene changes wait for their new scene's images as in the desktop shell: frames of the old scene
// are drawn meanwhile, and "new scene after" is the wall time from the change's tick to the new
// scene's first frame. Figures printed are medians over the runs.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "app/GameApp.h"
#include "bench/process_support.h"
#include "bench/script_ticks.h"
#include "engine/assets/assets.h"
#include "engine/core/director.h"
#include "engine/core/node.h"
#include "engine/platform/headless/offscreen.h"
#include "engine/platform/headless/runner.h"
#include "engine/platform/host/launch_options.h"
#include "engine/platform/run.h"
#include "engine/render/renderer.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct TickRecord {
    std::string before, after;
    double tickUs = 0;
    double drawUs = -1;
    double waitUs = 0;  // a held scene change: from the end of its tick to the new scene's first frame
};

// Hands the runner one line at a time and times what it does between two requests.
class TimedScript : public LineByLine {
  public:
    TimedScript(std::vector<std::string> lines, std::function<void(TickRecord&)> afterTick,
                std::function<void()> beforeFirst)
        : LineByLine(lines, [this, total = lines.size()](std::size_t handed) { between(handed, total); }),
          afterTick_(std::move(afterTick)),
          beforeFirst_(std::move(beforeFirst)) {}
    std::vector<TickRecord> records;

  private:
    void between(std::size_t handed, std::size_t total) {
        const Clock::time_point now = Clock::now();
        if (handed > 0) {
            TickRecord& r = records.back();
            r.tickUs = std::chrono::duration<double, std::micro>(now - handedOut_).count();
            r.after = screenName();
            afterTick_(r);
        } else {
            beforeFirst_();
        }
        if (handed >= total) return;
        records.push_back(TickRecord{screenName(), {}, 0, -1});
        handedOut_ = Clock::now();
    }

    std::function<void(TickRecord&)> afterTick_;
    std::function<void()> beforeFirst_;
    Clock::time_point handedOut_;
};

json runOnce(const std::vector<std::string>& scripts, const std::string& assetsDir, bool draw,
             long leadTicks) {
    std::unique_ptr<engine::OffscreenContext> offscreen;
    if (draw) {
        std::string error;
        offscreen = engine::OffscreenContext::create(960, 640, error);
        if (!offscreen) {
            std::fprintf(stderr, "scene_ticks_bench: no offscreen GL context: %s\n", error.c_str());
            std::exit(3);
        }
    }
    long peakAnonKb = 0;
    std::size_t tickCount = 0;
    double leadWorstUs = 0, launchFrameUs = 0;
    // One frame as the desktop shell draws it, with its background decoding and uploads after.
    std::uint64_t changesSeen = 0;
    auto backgroundFrame = [&] {
        offscreen->renderer().drawDirector();
        if (engine::Director::get().sceneChanges() != changesSeen) {
            changesSeen = engine::Director::get().sceneChanges();
            offscreen->renderer().releaseUnusedTextures();
        }
        offscreen->renderer().uploadReadyTextures(0.002);
        offscreen->renderer().gl().Finish();
    };
    engine::Director& director = engine::Director::get();
    const auto since = [](Clock::time_point t) {
        return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
    };
    auto afterTick = [&](TickRecord& r) {
        if (offscreen) {
            // A held scene change: frames of the old scene until the new one is ready, as the
            // desktop shell draws them (the readiness check and its uploads are part of the frame).
            const Clock::time_point held = Clock::now();
            r.drawUs = 0;
            for (;;) {
                const Clock::time_point t0 = Clock::now();
                const bool waiting = director.sceneChangeWaits();
                backgroundFrame();
                r.drawUs = std::max(r.drawUs, since(t0));
                if (!waiting) break;
                r.waitUs = since(held);
            }
            r.after = screenName();
        }
        if (++tickCount % 10 == 0) peakAnonKb = std::max(peakAnonKb, statusKb("RssAnon"));
    };

    json result;
    result["ticks"] = json::array();
    for (const std::string& script : scripts) {
        TimedScript timed(scriptTickLines(script, "scene_ticks_bench"), afterTick, [&] {
            if (!offscreen) return;
            // As the desktop shell sets it up: scene changes wait for their images.
            director.setSceneReadiness(
                [&](const engine::Scene& next) { return offscreen->renderer().prepareScene(next, 0.002); });
            // The title's first frame (the launch: its images decode and go up in that frame),
            // drawn before the first tick as the shells do, then the frames of the title shown first.
            for (long i = 0; i <= leadTicks; ++i) {
                const Clock::time_point t0 = Clock::now();
                backgroundFrame();
                if (i == 0)
                    launchFrameUs = std::max(launchFrameUs, since(t0));
                else
                    leadWorstUs = std::max(leadWorstUs, since(t0));
            }
        });
        if (offscreen) {
            // Decode threads from launch on, as the desktop shell has them: the runner keeps an
            // Assets it finds on the same folder (with its settings) when it sets up.
            engine::Director::get().setAssets(std::make_unique<engine::Assets>(assetsDir));
            engine::Director::get().assets().setDecodeThreads(
                std::clamp(static_cast<int>(std::thread::hardware_concurrency()) - 1, 1, 3));
        }
        const int status = runHeadless(timed, script, assetsDir);
        if (status != 0) {
            std::fprintf(stderr, "scene_ticks_bench: %s ended with status %d\n", script.c_str(), status);
            std::exit(4);
        }
        for (const TickRecord& r : timed.records)
            result["ticks"].push_back({r.before, r.after, r.tickUs, r.drawUs, r.waitUs});
    }
    peakAnonKb = std::max(peakAnonKb, statusKb("RssAnon"));
    result["peakRssKb"] = statusKb("VmHWM");
    result["peakAnonKb"] = peakAnonKb;
    result["leadWorstUs"] = leadWorstUs;
    result["launchFrameUs"] = launchFrameUs;
    return result;
}

json runInChild(const std::vector<std::string>& scripts, const std::string& assetsDir, bool draw,
                long leadTicks) {
    int fds[2];
    if (pipe(fds) != 0) std::exit(5);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string text = runOnce(scripts, assetsDir, draw, leadTicks).dump();
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) _exit(6);
            done += static_cast<std::size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "scene_ticks_bench: a run failed\n");
        std::exit(7);
    }
    return json::parse(text);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    engine::returnLargeBlocksWhenFreed();  // as the game's entry point does
    int runs = 5;
    bool draw = false;
    long leadTicks = 0;
    std::string assetsDir = FLETCHWAY_ASSET_DIR;
    std::vector<std::string> scripts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--draw")
            draw = true;
        else if (arg == "--title-seconds" && i + 1 < argc)
            leadTicks = std::lround(std::atof(argv[++i]) * 60.0);
        else if (arg == "--assets" && i + 1 < argc)
            assetsDir = argv[++i];
        else
            scripts.push_back(arg);
    }
    if (scripts.empty()) scripts = defaultScripts();

    // Per run: every screen's median and worst tick (changes excluded), each change's worst tick
    // (the switching tick and the next one), the worst frame of each change, the peak memory.
    std::map<std::string, std::vector<double>> screenMedian, screenWorst, changeWorst, changeFrame,
        changeWait;
    std::vector<double> peakRss, peakAnon, worstTickAll, worstFrameAll, leadWorst, launchFrame;
    for (int run = 0; run < runs; ++run) {
        const json result = runInChild(scripts, assetsDir, draw, leadTicks);
        std::map<std::string, std::vector<double>> ticksOf;
        std::map<std::string, double> worstOfChange, frameOfChange, waitOfChange;
        double worstAll = 0, worstFrame = 0;
        const json& ticks = result["ticks"];
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const std::string before = ticks[i][0], after = ticks[i][1];
            const double us = ticks[i][2], drawUs = ticks[i][3], waitUs = ticks[i][4];
            worstAll = std::max(worstAll, us);
            worstFrame = std::max(worstFrame, drawUs);
            if (before != after) {
                const std::string change = before + " -> " + after;
                double worst = us, frame = drawUs;
                if (i + 1 < ticks.size()) {
                    worst = std::max(worst, ticks[i + 1][2].get<double>());
                    frame = std::max(frame, ticks[i + 1][3].get<double>());
                }
                worstOfChange[change] = std::max(worstOfChange[change], worst);
                frameOfChange[change] = std::max(frameOfChange[change], frame);
                waitOfChange[change] = std::max(waitOfChange[change], waitUs);
                if (i + 1 < ticks.size()) {
                    worstAll = std::max(worstAll, ticks[i + 1][2].get<double>());
                    worstFrame = std::max(worstFrame, ticks[i + 1][3].get<double>());
                }
                ++i;  // the new screen's first tick belongs to the change
                continue;
            }
            ticksOf[before].push_back(us);
        }
        for (auto& [screen, v] : ticksOf) {
            screenMedian[screen].push_back(median(v));
            screenWorst[screen].push_back(*std::max_element(v.begin(), v.end()));
        }
        for (auto& [change, us] : worstOfChange) changeWorst[change].push_back(us);
        for (auto& [change, us] : frameOfChange) changeFrame[change].push_back(us);
        for (auto& [change, us] : waitOfChange) changeWait[change].push_back(us);
        worstFrameAll.push_back(worstFrame);
        leadWorst.push_back(result["leadWorstUs"].get<double>());
        launchFrame.push_back(result["launchFrameUs"].get<double>());
        peakRss.push_back(result["peakRssKb"].get<double>() / 1024.0);
        peakAnon.push_back(result["peakAnonKb"].get<double>() / 1024.0);
        worstTickAll.push_back(worstAll);
    }

    std::printf("scene_ticks_bench: %d runs%s, title shown %.1f s first, medians over the runs\n", runs,
                draw ? ", a frame drawn offscreen after every tick" : "",
                static_cast<double>(leadTicks) / 60.0);
    std::printf("%-22s %12s %14s\n", "screen", "median tick", "worst tick");
    for (auto& [screen, v] : screenMedian)
        std::printf("%-22s %9.1f us %11.1f us\n", screen.c_str(), median(v), median(screenWorst[screen]));
    std::printf("%-40s %14s%s\n", "scene change", "worst tick",
                draw ? "    worst frame   new scene after" : "");
    for (auto& [change, v] : changeWorst) {
        if (draw)
            std::printf("%-40s %11.2f ms %11.2f ms %14.1f ms\n", change.c_str(), median(v) / 1000.0,
                        median(changeFrame[change]) / 1000.0, median(changeWait[change]) / 1000.0);
        else
            std::printf("%-40s %11.2f ms\n", change.c_str(), median(v) / 1000.0);
    }
    std::printf("worst tick anywhere: %.2f ms\n", median(worstTickAll) / 1000.0);
    if (draw) {
        std::printf("title's first frame (the launch): %.2f ms\n", median(launchFrame) / 1000.0);
        std::printf("worst frame anywhere after it: %.2f ms\n", median(worstFrameAll) / 1000.0);
        if (leadTicks > 0)
            std::printf("worst frame while the title is shown first: %.2f ms\n", median(leadWorst) / 1000.0);
    }
    std::printf("peak memory: %.1f MiB resident (VmHWM), %.1f MiB anonymous (RssAnon, sampled)\n",
                median(peakRss), median(peakAnon));
    return 0;
}
