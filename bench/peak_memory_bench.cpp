// Peak resident memory of the desktop game playing a recorded run in a real window (under Xvfb when
// no display is set: the program runs itself again through xvfb-run), against the floor: a bare SDL
// window with a GL ES 2 context that clears and swaps (window_floor_bench, its peak before it makes
// the game's renderer). The same window drawing one textured quad over the whole frame with the
// game's renderer is the second floor, what drawing anything costs the driver; the target is read
// over the first. The game runs twice a round: with the asset pack as built, and with a copy
// whose manifest has no texels= fields, so every image keeps 8 bits a channel; the difference is
// what the two-byte texel formats save (on llvmpipe the GPU's copies of the textures live in the
// process). --baseline runs another build of the game in every round too, on the pack as built (an
// older build ignores the manifest fields it does not know). Each round runs them one after another;
// medians of the rounds.
//
//   peak_memory_bench [--runs N] [--replay FILE] [--binary FLETCHWAY] [--assets DIR] [--baseline FLETCHWAY]
//
// The game quits when the replay is over through the launch probe (bench/launch_probe.c). Peak
// resident is the process's maximum resident set (wait4's ru_maxrss).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/process_support.h"

namespace fs = std::filesystem;

namespace {

constexpr double kTargetMiB = 32;

struct Run {
    double peakMiB = -1;
    std::string out;  // what the program printed
};

// A process started with its output to a file of its own; finish() waits for it.
struct Started {
    pid_t pid = -1;
    fs::path out;
};

Started start(const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& env) {
    static int count = 0;
    Started started;
    started.out = fs::temp_directory_path() /
                  ("fletchway-peak-" + std::to_string(getpid()) + "-" + std::to_string(count++) + ".txt");
    started.pid = fork();
    if (started.pid == 0) {
        for (const auto& [key, value] : env) setenv(key.c_str(), value.c_str(), 1);
        const int file = ::open(started.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(file, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return started;
}

Run finish(const Started& started) {
    int status = 0;
    rusage usage{};
    Run run;
    if (wait4(started.pid, &status, 0, &usage) == started.pid && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0)
        run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    std::ifstream in(started.out);
    run.out.assign(std::istreambuf_iterator<char>(in), {});
    fs::remove(started.out);
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// A copy of the asset folder whose manifest gives no texel formats.
fs::path copyAtEightBits(const fs::path& assets) {
    const fs::path copy = fs::temp_directory_path() / ("fletchway-peak-assets-" + std::to_string(getpid()));
    fs::remove_all(copy);
    fs::copy(assets, copy, fs::copy_options::recursive);
    std::ifstream in(assets / "manifest.txt");
    std::stringstream text;
    text << in.rdbuf();
    std::ofstream(copy / "manifest.txt")
        << std::regex_replace(text.str(), std::regex(" texels=[a-z0-9]+"), "");
    return copy;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each round's line as it comes, also into a file
    int runs = 3;
    const fs::path built = fs::path(FLETCHWAY_ASSET_DIR);
    std::string replay = (fs::path(FLETCHWAY_SOURCE_DIR) / "tests/replays/championship_full.replay").string();
    std::string binary = (built.parent_path() / "fletchway").string();
    std::string assets = built.string();
    std::string baseline;  // another build of the game to compare with, on the same pack
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs") runs = std::max(1, std::atoi(argv[++i]));
        if (arg == "--replay") replay = fs::absolute(argv[++i]).string();
        if (arg == "--binary") binary = fs::absolute(argv[++i]).string();
        if (arg == "--assets") assets = fs::absolute(argv[++i]).string();
        if (arg == "--baseline") baseline = fs::absolute(argv[++i]).string();
    }
    if (rerunUnderXvfbWithoutDisplay(argc, argv, "peak_memory_bench") != 0) return 1;
    const std::string probe = (built.parent_path() / "liblaunch_probe.so").string();
    const std::string floor = (built.parent_path() / "window_floor_bench").string();
    const fs::path eightBits = copyAtEightBits(assets);
    const std::vector<std::pair<std::string, std::string>> gameEnv = {
        {"LD_PRELOAD", probe},
        {"FLETCHWAY_PROBE_REPLAY_END", "1"},
        {"FLETCHWAY_PROBE_OUT", "/dev/null"},
        {"SDL_AUDIODRIVER", "dummy"},
    };
    const std::regex floorPeak("cleared and swapped +VmHWM +([0-9.]+) MiB");
    const std::regex quadPeak("one full-window quad drawn +VmHWM +([0-9.]+) MiB");
    std::vector<double> game, full, bare, earlier, quad;
    std::printf("peak_memory_bench: %s played in a 960x640 window, %d alternating rounds\n", replay.c_str(),
                runs);
    for (int i = 0; i < runs; ++i) {
        // One after another: a game whose window another covers on the one display may count as
        // hidden, and a hidden game stops its ticks.
        const Run g = finish(start({binary, "--replay", replay, "--assets", assets, "--mute"}, gameEnv));
        const Run f =
            finish(start({binary, "--replay", replay, "--assets", eightBits.string(), "--mute"}, gameEnv));
        const Run e = finish(
            start({baseline.empty() ? binary : baseline, "--replay", replay, "--assets", assets, "--mute"},
                  gameEnv));
        const Run windowRun = finish(start({floor, "--seconds", "1"}, {}));
        std::smatch m;
        const double floorMiB =
            std::regex_search(windowRun.out, m, floorPeak) ? std::atof(m[1].str().c_str()) : -1;
        const double quadMiB =
            std::regex_search(windowRun.out, m, quadPeak) ? std::atof(m[1].str().c_str()) : -1;
        std::printf(
            "  round %d: game %.1f MiB, at 8 bits a channel %.1f MiB, %s %.1f MiB, bare GL window %.1f MiB, "
            "drawing one quad %.1f MiB\n",
            i + 1, g.peakMiB, f.peakMiB, baseline.empty() ? "game again" : "baseline", e.peakMiB, floorMiB,
            quadMiB);
        if (g.peakMiB < 0 || f.peakMiB < 0 || e.peakMiB < 0 || floorMiB < 0 || quadMiB < 0) {
            std::fprintf(stderr, "peak_memory_bench: a run failed\n");
            fs::remove_all(eightBits);
            return 1;
        }
        game.push_back(g.peakMiB);
        full.push_back(f.peakMiB);
        earlier.push_back(e.peakMiB);
        bare.push_back(floorMiB);
        quad.push_back(quadMiB);
    }
    fs::remove_all(eightBits);
    const double g = median(game), f = median(full), b = median(bare), e = median(earlier), q = median(quad);
    std::printf(
        "medians: game %.1f MiB, at 8 bits %.1f MiB, %s %.1f MiB (share %.1f MiB), bare window %.1f MiB\n", g,
        f, baseline.empty() ? "game again" : "baseline", e, e - b, b);
    std::printf(
        "the game's share over the bare window: %.1f MiB (target <= %.0f); at 8 bits %.1f MiB; "
        "the texel formats save %.1f MiB\n",
        g - b, kTargetMiB, f - b, f - g);
    std::printf("over the window drawing one full-window quad (%.1f MiB): the game %.1f MiB, %s %.1f MiB\n",
                q, g - q, baseline.empty() ? "again" : "the baseline", e - q);
    return 0;
}
