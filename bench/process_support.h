// What the whole-process benchmarks share: their own memory figures, and a display for the ones
// that open a real window.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// kB from a "Key:   123 kB" line of /proc/self/status (0 when the line is missing).
inline long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size());
    return 0;
}

// With no display set, runs this program again, with the same arguments, through xvfb-run; returns
// only when that cannot start (after saying so), as 1 for main to return. With a display, returns 0.
inline int rerunUnderXvfbWithoutDisplay(int argc, char** argv, const char* program) {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && *display != '\0') return 0;
    std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", argv[0]};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char*> cargs;
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execvp("xvfb-run", cargs.data());
    std::fprintf(stderr, "%s: no display and no xvfb-run\n", program);
    return 1;
}
