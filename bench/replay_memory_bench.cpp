// Peak memory of playing a long replay headless, against a replay of one input (the floor) in the
// same run: replays are read as a stream, so a valid 100 MB replay must peak within a few MiB of
// the floor. Medians of alternating runs.
//
//   replay_memory_bench [--megabytes N] [--runs R] [--binary PATH]
//
// Exit status 1 when the long replay peaks more than kAllowedMiB above the floor.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kAllowedMiB = 8;

// A valid replay: the launch state, then `inputs` key releases the title ignores, four a tick.
void writeReplay(const fs::path& path, long inputs) {
    std::ofstream out(path, std::ios::binary);
    out << "fletchway-replay 1\ngame " << FLETCHWAY_VERSION << "\nframe 960 640\noptions\nstore {}\n";
    long tick = 1;
    for (long i = 0; i < inputs; ++i) {
        out << tick << " release 99\n";
        if (i % 4 == 3) ++tick;
    }
    out << tick + 1 << " end\n";
}

// The peak resident memory of `binary --headless --replay path`, in MiB (-1 when it failed).
double peakMiB(const std::string& binary, const fs::path& replay) {
    const pid_t child = fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        execl(binary.c_str(), binary.c_str(), "--headless", "--replay", replay.c_str(), "--assets",
              FLETCHWAY_ASSET_DIR, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    long megabytes = 100;
    int runs = 3;
    std::string binary = (fs::path(FLETCHWAY_ASSET_DIR).parent_path() / "fletchway").string();
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--megabytes") megabytes = std::max(1L, std::atol(argv[++i]));
        if (arg == "--runs") runs = std::max(1, std::atoi(argv[++i]));
        if (arg == "--binary") binary = fs::absolute(argv[++i]).string();
    }
    const fs::path dir = fs::temp_directory_path() / ("fletch-replay-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path small = dir / "one.replay", large = dir / "long.replay";
    writeReplay(small, 1);
    // "N release 99\n" is about 18 bytes at these tick counts.
    writeReplay(large, megabytes * 1024 * 1024 / 18);
    std::vector<double> floors, longs;
    for (int r = 0; r < runs; ++r) {
        floors.push_back(peakMiB(binary, small));
        longs.push_back(peakMiB(binary, large));
    }
    const double size = static_cast<double>(fs::file_size(large)) / 1048576.0;
    fs::remove_all(dir);
    if (std::min(*std::min_element(floors.begin(), floors.end()),
                 *std::min_element(longs.begin(), longs.end())) < 0) {
        std::fprintf(stderr, "replay_memory_bench: a replay did not play (%s)\n", binary.c_str());
        return 1;
    }
    const double floor = median(floors), peak = median(longs);
    std::printf(
        "replay of one input: peak %.1f MiB resident; replay of %.0f MiB: peak %.1f MiB (%.2fx, +%.1f MiB; "
        "allowed +%.0f MiB); medians of %d alternating runs\n",
        floor, size, peak, peak / floor, peak - floor, kAllowedMiB, runs);
    return peak - floor <= kAllowedMiB ? 0 : 1;
}
