// Launch to the title's first frame of the desktop game, in a real window (under Xvfb when no
// display is set: the program runs itself again through xvfb-run). Each run starts the game with
// the launch probe preloaded (bench/launch_probe.c), which notes when SDL_Init, the window, the GL
// context and the audio device returned and when the first frame was swapped. Every run of the game
// alternates with one of the floor, a bare SDL window with a GL ES 2 context that clears and swaps
// (window_floor_bench under the same probe), so the two medians and their ratio come from the same
// minutes of a shared machine. Then runs that stay
// on the title for 3 s note the worst frame after the first (the frames that upload what the
// background decoding made ready), and a final run stays on the title for 10 s and notes the
// memory and the frames it swapped after its first second (a screen at rest swaps none). With
// --replay FILE the game plays that recorded run in the window instead and notes the
// worst frame and the memory at its end. With --before OLD, a second build of the game (one from
// before a change) takes its turn in every round too, so the change's figures and ratio come from
// the same run as the floor's (OLD must find its asset pack: a binary in a build tree, or pass
// --assets-before DIR).
//
//   launch_bench [--runs N] [--title-seconds S] [--replay FILE] [--binary FLETCHWAY]
//                [--before OLD [--assets-before DIR]]
//
// Figures: medians over the runs, in ms since just before exec; memory as peak resident (VmHWM)
// and resident anonymous and file-backed (RssAnon, RssFile) at the end.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/process_support.h"

namespace fs = std::filesystem;

namespace {

// Runs `binary` once under the probe: the game with its own store (or playing `replay`), or, with
// `floor`, the bare window.
std::map<std::string, double> runGame(const std::string& binary, const std::string& probe, double seconds,
                                      const std::string& replay = {}, bool floor = false,
                                      const std::string& assets = {}) {
    const fs::path out =
        fs::temp_directory_path() / ("fletchway-launch-" + std::to_string(getpid()) + ".txt");
    fs::remove(out);
    // In a folder of its own, as a player's save is: the store sweeps its folder for temporaries left
    // by a crash at launch, and a shared /tmp would make that sweep the slowest step.
    const fs::path storeFolder =
        fs::temp_directory_path() / ("fletchway-launch-store-" + std::to_string(getpid()));
    fs::create_directories(storeFolder);
    const fs::path store = storeFolder / "store.json";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("LD_PRELOAD", probe.c_str(), 1);
        setenv("FLETCHWAY_PROBE_OUT", out.c_str(), 1);
        setenv("FLETCHWAY_PROBE_SECONDS", std::to_string(seconds).c_str(), 1);
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        setenv("FLETCHWAY_PROBE_T0_NS",
               std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()).c_str(), 1);
        if (FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), STDERR_FILENO);
            if (floor) dup2(fileno(null), STDOUT_FILENO);
        }
        if (floor) execl(binary.c_str(), binary.c_str(), "--seconds", "1", static_cast<char*>(nullptr));
        if (!replay.empty()) {
            setenv("FLETCHWAY_PROBE_REPLAY_END", "1", 1);
            execl(binary.c_str(), binary.c_str(), "--replay", replay.c_str(), static_cast<char*>(nullptr));
        }
        if (!assets.empty())
            execl(binary.c_str(), binary.c_str(), "--store", store.c_str(), "--assets", assets.c_str(),
                  static_cast<char*>(nullptr));
        execl(binary.c_str(), binary.c_str(), "--store", store.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::map<std::string, double> fields;
    std::ifstream in(out);
    std::string key;
    double value = 0;
    while (in >> key >> value) fields[key] = value;
    fs::remove(out);
    fs::remove_all(storeFolder);
    if (fields.count("first_frame") == 0) {
        std::fprintf(stderr, "launch_bench: the game drew no frame (status %d)\n", status);
        std::exit(1);
    }
    return fields;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    double titleSeconds = 10;
    std::string replay, binaryGiven, before, assetsBefore;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--runs")
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::string(argv[i]) == "--title-seconds")
            titleSeconds = std::atof(argv[++i]);
        else if (std::string(argv[i]) == "--replay")
            replay = fs::absolute(argv[++i]).string();
        else if (std::string(argv[i]) == "--binary")
            binaryGiven = fs::absolute(argv[++i]).string();
        else if (std::string(argv[i]) == "--before")
            before = fs::absolute(argv[++i]).string();
        else if (std::string(argv[i]) == "--assets-before")
            assetsBefore = fs::absolute(argv[++i]).string();
    }
    if (rerunUnderXvfbWithoutDisplay(argc, argv, "launch_bench") != 0) return 1;
    const fs::path folder = fs::path(FLETCHWAY_ASSET_DIR).parent_path();
    const std::string binary = binaryGiven.empty() ? (folder / "fletchway").string() : binaryGiven;
    const std::string probe = (folder / "liblaunch_probe.so").string();
    const auto printMemory = [](const std::map<std::string, double>& run) {
        std::printf(
            "peak %.1f MiB resident (VmHWM); now %.1f MiB anonymous (RssAnon), %.1f MiB file-backed "
            "(RssFile)\n",
            run.at("vmhwm_kb") / 1024.0, run.at("rssanon_kb") / 1024.0, run.at("rssfile_kb") / 1024.0);
    };
    if (!replay.empty()) {
        std::printf("launch_bench: %s played in the window\n", replay.c_str());
        for (int i = 0; i < runs; ++i) {
            const auto run = runGame(binary, probe, 0, replay);
            std::printf("  run %d: %ld frames, worst frame %.1f ms; ", i + 1,
                        static_cast<long>(run.at("frames")), run.at("worst_frame"));
            printMemory(run);
        }
        return 0;
    }

    std::map<std::string, std::vector<double>> samples, floorSamples, beforeSamples;
    const std::string floor = (folder / "window_floor_bench").string();
    runGame(binary, probe, 0);  // warms the file cache
    runGame(floor, probe, 0, {}, true);
    if (!before.empty()) runGame(before, probe, 0, {}, false, assetsBefore);
    for (int i = 0; i < runs; ++i) {
        for (const auto& [key, value] : runGame(binary, probe, 0)) samples[key].push_back(value);
        for (const auto& [key, value] : runGame(floor, probe, 0, {}, true))
            floorSamples[key].push_back(value);
        if (before.empty()) continue;
        for (const auto& [key, value] : runGame(before, probe, 0, {}, false, assetsBefore))
            beforeSamples[key].push_back(value);
    }
    std::printf(
        "launch_bench: %d alternating runs of the game%s and of a bare GL window, medians, ms since exec\n"
        "(-1: not reached before the first frame)\n",
        runs, before.empty() ? "" : ", of the game before (--before)");
    std::printf("  %-12s %8s %8s", "", "game", "floor");
    if (!before.empty()) std::printf(" %8s", "before");
    std::printf("\n");
    for (const char* key : {"sdl_init", "window", "context", "audio", "first_frame"}) {
        std::printf("  %-12s %8.1f %8.1f", key, median(samples[key]), median(floorSamples[key]));
        if (!before.empty()) std::printf(" %8.1f", median(beforeSamples[key]));
        std::printf(" ms\n");
    }
    std::printf("  launch to first frame over the bare window: %.2fx\n",
                median(samples["first_frame"]) / median(floorSamples["first_frame"]));
    if (!before.empty())
        std::printf("  the game before, over the bare window: %.2fx\n",
                    median(beforeSamples["first_frame"]) / median(floorSamples["first_frame"]));
    std::vector<double> worst, index;
    for (int i = 0; i < std::max(1, runs / 3); ++i) {
        const auto run = runGame(binary, probe, 3);
        worst.push_back(run.at("worst_frame"));
        index.push_back(run.at("worst_frame_index"));
    }
    std::printf(
        "  worst frame in the first 3 s after the first: %.1f ms (median of %zu runs; max %.1f; "
        "at frame %.0f, median)\n",
        median(worst), worst.size(), *std::max_element(worst.begin(), worst.end()), median(index));
    const auto title = runGame(binary, probe, titleSeconds);
    std::printf("  after %.0f s on the title: ", titleSeconds);
    printMemory(title);
    std::printf("  frames the title at rest swapped after its first second: %.0f in %.0f s\n",
                title.at("frames_after_1s"), titleSeconds - 1);
    return 0;
}
