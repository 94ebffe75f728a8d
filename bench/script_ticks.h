// Runner scripts (tests/e2e) fed to the runner one tick at a time by the whole-process benchmarks:
// the script's input commands, with "tick N" and "wait S" split into single ticks and the output
// commands (dump, store, sounds, screenshot) dropped.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "app/GameApp.h"
#include "engine/core/director.h"
#include "engine/core/node.h"
#include "engine/platform/headless/runner.h"
#include "engine/platform/host/launch_options.h"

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

// The type of the running screen's layer ("(none)" before the first scene).
inline std::string screenName() {
    const engine::Scene* scene = engine::Director::get().getRunningScene();
    const engine::Layer* layer = scene ? scene->getScreenLayer() : nullptr;
    return layer ? layer->typeName() : std::string("(none)");
}

// Hands the runner a script one line at a time. `between(handed)` runs before each request is
// answered, with the number of lines handed out so far: 0 before the first, the whole count once
// the script is done.
class LineByLine : public std::streambuf {
  public:
    LineByLine(std::vector<std::string> lines, std::function<void(std::size_t)> between)
        : lines_(std::move(lines)), between_(std::move(between)) {}

  protected:
    int_type underflow() override {
        between_(next_);
        if (next_ >= lines_.size()) return traits_type::eof();
        current_ = lines_[next_++] + "\n";
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        return traits_type::to_int_type(current_[0]);
    }

  private:
    std::vector<std::string> lines_;
    std::function<void(std::size_t)> between_;
    std::size_t next_ = 0;
    std::string current_;
};

// Runs the game headless on `script`, reading its commands from `input` (the script's tick lines,
// stepped as the benchmark wants) and dropping what it prints, in a frame of width x height pixels
// (the runner's 960x640 when not given); the runner's exit status.
inline int runHeadless(std::streambuf& input, const std::string& script, const std::string& assetsDir,
                       int width = 0, int height = 0) {
    std::istream in(&input);
    std::ostringstream out;
    engine::LaunchOptions options;
    options.headless = true;
    options.script = script;
    options.assetsDir = assetsDir;
    if (width > 0 && height > 0) {
        options.frameWidth = width;
        options.frameHeight = height;
        options.sizeGiven = true;
    }
    GameApp app;
    return engine::runScript(in, out, std::cerr, options, app);
}
