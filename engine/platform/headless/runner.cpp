// The headless runner: sets the engine up like a shell (frame size, assets, store, recorded sound),
// starts the application and then runs one script command a line as the lines arrive, printing one
// JSON document a line for each output command and flushing after every command; or plays a
// recorded replay and prints where it ended.
#include "engine/platform/headless/runner.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/platform/headless/offscreen.h"
#include "engine/platform/host/command_interpreter.h"
#include "engine/platform/host/host.h"
#include "engine/store/key_value_store.h"

namespace engine {

namespace {

// One run, scripted or replayed, from setting up the Director to the exit status. Both kinds share
// setUp() and the host; a session is used for one of them, once.
class Session {
  public:
    // `replay` is handed on to the host; it stays null for a script run, and runReplay() needs it.
    Session(std::ostream& out, std::ostream& err, const LaunchOptions& options, Application& app,
            std::unique_ptr<ReplayStream> replay = nullptr)
        : out_(out), err_(err), options_(options), host_(app, err, std::move(replay)) {
        if (!options_.recordPath.empty()) host_.writeRecordingTo(options_.recordPath, true);
    }

    // The status is 0 when the script ran through or the game ended, 1 when the start, a read or
    // anything that throws failed, and 2 for a bad command. After the launch it goes through
    // host_.quit(), which has the last word on it.
    int runScript(std::istream& script) {
        int status = 0;
        try {
            setUp(Size(static_cast<float>(options_.frameWidth), static_cast<float>(options_.frameHeight)));
            if (!host_.launch(recordedOptions(options_))) {
                err_ << "fletchway: the game failed to start\n";
                return 1;
            }
            status = runLines(script);
        } catch (const std::exception& e) {
            // What was printed so far goes out before the message, so the two keep their order
            // when both streams end in the same place.
            out_.flush();
            err_ << "fletchway: " << e.what() << "\n";
            status = 1;
        }
        return host_.quit(status);
    }

    // Plays the replay on a copy of its store, then prints the final dump and store.
    int runReplay() {
        // Dereferenced unchecked: the session must have been built with a replay. The frame size
        // comes from the recording, not from the options.
        const Replay& replay = *host_.replaying();
        try {
            setUp(Size(static_cast<float>(replay.frameWidth), static_cast<float>(replay.frameHeight)));
            if (!host_.launch()) {
                err_ << "fletchway: the game failed to start\n";
                return 1;
            }
            // Stuck returns 2 without printing any state. A game that ended early still prints its
            // dump and store, to show where it got to, and then returns 1.
            const Host::ReplayEnd end = host_.playReplay();
            const std::uint64_t tick = Director::get().getTickCount();
            if (end == Host::ReplayEnd::Stuck) {
                err_ << "fletchway: replay \"" << options_.replayPath << "\": the game stays paused at tick "
                     << tick << " and the replay never brings it back\n";
                return 2;
            }
            out_ << host_.command("dump") << "\n" << host_.command("store") << "\n";
            out_.flush();
            if (end == Host::ReplayEnd::GameEnded) {
                err_ << "fletchway: replay \"" << options_.replayPath << "\": the game ended at tick " << tick
                     << ", before the recording's end at tick " << replay.endTick
                     << ": it no longer plays as it was recorded\n";
                return 1;
            }
            return 0;
        } catch (const std::exception& e) {
            out_.flush();
            err_ << "fletchway: " << e.what() << "\n";
            return 1;
        }
    }

  private:
    // A CommandError ends the script with a normal return, so runScript() still reaches quit;
    // other exceptions pass through to its catch.
    int runLines(std::istream& script) {
        std::string line;
        int lineNumber = 0;
        while (std::getline(script, line)) {
            ++lineNumber;
            try {
                const std::string printed = host_.command(line);
                if (!printed.empty()) out_ << printed << "\n";
            } catch (const CommandError& e) {
                // What the game saved up to here is kept (quit flushes): a typo in a script loses
                // no progress.
                err_ << "fletchway: script line " << lineNumber << ": " << e.what() << "\n";
                err_.flush();
                return 2;
            }
            // Flushed for each line, so a program that drives the runner through a pipe can read
            // one answer before it sends the next command.
            out_.flush();
            // Tested after the output, so the command that ends the game still prints; the lines
            // after it are not read.
            if (Director::get().hasEnded()) break;
        }
        // The plain end of the input sets the stream's eof and fail bits but not bad, which is
        // left for real read errors.
        if (script.bad()) {
            err_ << "fletchway: cannot read the script any further\n";
            return 1;
        }
        return 0;
    }

    // The Director is shared by the whole process, so it is reset before anything is set on it.
    void setUp(Size frame) {
        Director& d = Director::get();
        d.reset();
        configureDirector(options_, frame, [] { return std::make_unique<MemoryStore>(); });
        auto sound = std::make_unique<RecordingSoundPlayer>();
        // Taken before the move: the player stays at the same address when its ownership passes
        // on, so the host can use this reference for as long as the player lives.
        RecordingSoundPlayer& played = *sound;
        d.setSoundPlayer(std::move(sound));
        host_.enableCommands(played, [this](const std::string& path) { screenshot(path); });
    }

    // The GL context is made on the first screenshot and reused, so a script without one needs no
    // GL at all. The callback returns nothing, so failures are thrown.
    void screenshot(const std::string& path) {
        std::string error;
        if (!offscreen_) {
            offscreen_ = OffscreenContext::create(options_.frameWidth, options_.frameHeight, error);
            if (!offscreen_) throw std::runtime_error("screenshot \"" + path + "\": " + error);
        }
        if (!offscreen_->screenshot(path, error)) {
            throw std::runtime_error("screenshot \"" + path + "\": " + error);
        }
    }

    std::ostream& out_;
    std::ostream& err_;
    // Not a copy: the caller's options must outlive the session.
    const LaunchOptions& options_;
    Host host_;
    std::unique_ptr<OffscreenContext> offscreen_;
};

}  // namespace

int runScript(std::istream& script, std::ostream& out, std::ostream& err, const LaunchOptions& options,
              Application& app) {
    Session session(out, err, options, app);
    return session.runScript(script);
}

// The replay is opened before there is a session, so one that cannot be used returns 2 with no
// game started.
int runReplay(std::ostream& out, std::ostream& err, const LaunchOptions& options, Application& app) {
    std::unique_ptr<ReplayStream> replay;
    try {
        replay = std::make_unique<ReplayStream>(options.replayPath);
    } catch (const ReplayError& e) {
        err << "fletchway: " << e.what() << "\n";
        return 2;
    }
    Session session(out, err, options, app, std::move(replay));
    return session.runReplay();
}

int runHeadless(const LaunchOptions& options, Application& app) {
    // A replay path wins over a script when both are given.
    if (!options.replayPath.empty()) return runReplay(std::cout, std::cerr, options, app);
    if (options.script == "-") return runScript(std::cin, std::cout, std::cerr, options, app);
    std::error_code ec;
    // On Linux a folder can be opened as a stream and fails only when read, so it is caught here.
    // An error in this check, such as a missing path, counts as no folder and is left to the open
    // below.
    if (std::filesystem::is_directory(options.script, ec)) {
        std::cerr << "fletchway: script \"" << options.script << "\" is a folder, not a file\n";
        return 1;
    }
    std::ifstream file(options.script);
    if (!file) {
        std::cerr << "fletchway: cannot open script \"" << options.script << "\"\n";
        return 1;
    }
    return runScript(file, std::cout, std::cerr, options, app);
}

}  // namespace engine
