// Runner scripts (tests/e2e) fed to the runner one tick at a time by the whole-process benchmarks:
// the script's input commands, with "tick N" and "wait S" split into single ticks and the output
// commands (dump, store, sounds, screenshot) dropped.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The scripts run when none is given: a whole championship and the screens around it.
inline std::vector<std::string> defaultScripts() {
    std::vector<std::string> scripts;
    for (const char* name : {"championship_full", "screens_high_scores", "screens_practice_roundtrip"})
        scripts.push_back(std::string(FLETCHWAY_SOURCE_DIR) + "/tests/e2e/" + name + ".script");
    return scripts;
}

inline std::vector<std::string> scriptTickLines(const std::string& path, const char* tool) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", tool, path.c_str());
        std::exit(2);
    }
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "tick" || command == "wait") {
            double amount = 0;
            words >> amount;
            const long n = command == "tick" ? std::lround(amount) : std::lround(amount * 60.0);
            for (long i = 0; i < n; ++i) out.emplace_back("tick 1");
        } else if (command == "tap" || command == "down" || command == "up" || command == "move" ||
                   command == "key" || command == "background" || command == "foreground") {
            out.push_back(line);
        }
    }
    return out;
}
