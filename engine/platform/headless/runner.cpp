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
#include "engine/platform/command_interpreter.h"
#include "engine/platform/headless/offscreen.h"
#include "engine/platform/replay.h"
#include "engine/store/key_value_store.h"

namespace engine {

namespace {

// One run of the application, from a script or a replay. Both paths go through setUp(), which has
// to come first because it creates commands_ and installs the store. The streams, options and
// application are held by reference and must outlive the session.
class Session {
  public:
    Session(std::ostream& out, std::ostream& err, const LaunchOptions& options, Application& app)
        : out_(out), err_(err), options_(options), app_(app) {
        // Emplaced before setUp() runs, since the interpreter made there is bound to whatever
        // game() returns.
        if (!options_.recordPath.empty()) recording_.emplace(app, replayOptions(options));
    }

    int runScript(std::istream& script) {
        int status = 0;
        try {
            setUp(Size(static_cast<float>(options_.frameWidth), static_cast<float>(options_.frameHeight)));
            if (!game().applicationDidFinishLaunching()) {
                err_ << "fletchway: the game failed to start\n";
                // Leaves without saveRecording(): a game that did not start yields no replay file.
                return 1;
            }
            status = runLines(script);
        } catch (const std::exception& e) {
            // Flushed first so that documents already printed come before the error when both
            // streams share a terminal.
            out_.flush();
            err_ << "fletchway: " << e.what() << "\n";
            status = 1;
        }
        // Also reached after a bad command or an exception, so a failed run still leaves its
        // recording.
        return saveRecording(status);
    }

    // Plays the replay on a copy of its store, then prints the final dump and store.
    int runReplay(const Replay& replay) {
        try {
            if (replay.gameVersion != FLETCHWAY_VERSION)
                err_ << "fletchway: note: \"" << options_.replayPath << "\" was recorded by version "
                     << replay.gameVersion << "; this is " << FLETCHWAY_VERSION << "\n";
            // The frame size comes from the replay, not from the options, so the game is laid out
            // as it was when recorded.
            setUp(Size(static_cast<float>(replay.frameWidth), static_cast<float>(replay.frameHeight)));
            Director& d = Director::get();
            // Has to sit between setUp(), which installs the store, and the launch, where the game
            // may already read its saved values.
            d.store().loadJson(replay.store);
            if (!app_.applicationDidFinishLaunching()) {
                err_ << "fletchway: the game failed to start\n";
                return 1;
            }
            ReplayPlayer player(replay);
            while (!player.finished() && !d.hasEnded()) {
                player.deliverDue(app_);
                const std::uint64_t before = d.getTickCount();
                d.tick();
                // Input is delivered before the tick, so a count that still does not move means
                // the game is paused. Without this exit the loop could spin on the same tick
                // forever.
                if (d.getTickCount() == before && !d.hasEnded()) {
                    err_ << "fletchway: replay \"" << options_.replayPath
                         << "\": the game stays paused at tick " << before
                         << " and the replay never brings it back\n";
                    return 2;
                }
            }
            // Printed before the length check below, so the final state is available even when the
            // run is reported as failed.
            out_ << commands_->execute("dump") << "\n" << commands_->execute("store") << "\n";
            out_.flush();
            // If the recording ends at tick 500 and the game ends at 420, the result is 1;
            // reaching tick 500 gives 0.
            if (d.getTickCount() < replay.endTick) {
                err_ << "fletchway: replay \"" << options_.replayPath << "\": the game ended at tick "
                     << d.getTickCount() << ", before the recording's end at tick " << replay.endTick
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
    static std::vector<std::string> replayOptions(const LaunchOptions& options) {
        std::vector<std::string> out;
        if (options.mute) out.emplace_back("mute");
        return out;
    }

    // The application as the shell calls it: through the recording when there is one.
    Application& game() { return recording_ ? static_cast<Application&>(*recording_) : app_; }

    // Returns 0 at the end of the input or of the game, 2 for a bad command and 1 for a read
    // error. Exceptions other than CommandError pass through to runScript(), which turns them into
    // status 1.
    int runLines(std::istream& script) {
        std::string line;
        int lineNumber = 0;
        while (std::getline(script, line)) {
            // Counts every line read, blank ones included, so the number in an error matches the
            // script in an editor.
            ++lineNumber;
            try {
                const std::string printed = commands_->execute(line);
                if (!printed.empty()) out_ << printed << "\n";
            } catch (const CommandError& e) {
                // What the game saved up to here is kept: a typo in a script loses no progress.
                Director::get().store().flush();
                err_ << "fletchway: script line " << lineNumber << ": " << e.what() << "\n";
                err_.flush();
                return 2;
            }
            // Flushed after each command so that a program feeding the script through a pipe can
            // read one answer before sending its next line.
            out_.flush();
            if (commands_->ended()) break;
        }
        // getline() stops in the same way at the end of the input and on a read error; bad() is
        // set just for the latter.
        if (script.bad()) {
            Director::get().store().flush();
            err_ << "fletchway: cannot read the script any further\n";
            return 1;
        }
        Director::get().store().flush();
        return 0;
    }

    // Writes the run's replay when --record asked for one; a replay that cannot be written fails
    // a run that had gone well.
    int saveRecording(int status) {
        if (!recording_ || !recording_->launched()) return status;
        try {
            writeReplayFile(options_.recordPath, recording_->replay());
        } catch (const std::exception& e) {
            err_ << "fletchway: " << e.what() << "\n";
            // An earlier failure keeps its own code: 2 stays 2, while 0 becomes 1.
            return status == 0 ? 1 : status;
        }
        return status;
    }

    // The Director is a singleton, so reset() comes first to drop what an earlier session in this
    // process left, and the new assets, store and sound player go in after it. The memory store is
    // used when no --store path was given.
    void setUp(Size frame) {
        Director& d = Director::get();
        d.reset();
        configureDirector(options_, frame, [] { return std::make_unique<MemoryStore>(); });
        auto sound = std::make_unique<RecordingSoundPlayer>();
        // Taken before the move: the Director owns the player from the next line on, and the
        // interpreter keeps using it through this reference.
        RecordingSoundPlayer& played = *sound;
        d.setSoundPlayer(std::move(sound));
        // The callback captures this, so a Session must stay where it was built while commands_
        // exists.
        commands_ = std::make_unique<CommandInterpreter>(
            game(), played, [this](const std::string& path) { screenshot(path); });
    }

    // The GL context is made at the first screenshot and reused for later ones, so a script that
    // takes none runs without GL. Failures leave as exceptions that name the path.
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
    const LaunchOptions& options_;
    Application& app_;
    // Declared before commands_, and so destroyed after it, because the interpreter may hold a
    // reference to this object through game().
    std::optional<RecordingApplication> recording_;
    std::unique_ptr<CommandInterpreter> commands_;
    std::unique_ptr<OffscreenContext> offscreen_;
};

}  // namespace

int runScript(std::istream& script, std::ostream& out, std::ostream& err, const LaunchOptions& options,
              Application& app) {
    Session session(out, err, options, app);
    return session.runScript(script);
}

int runReplay(std::ostream& out, std::ostream& err, const LaunchOptions& options, Application& app) {
    Replay replay;
    try {
        // Read before a Session exists, so an unreadable replay ends here with the Director
        // untouched.
        replay = readReplayFile(options.replayPath);
    } catch (const ReplayError& e) {
        err << "fletchway: " << e.what() << "\n";
        return 2;
    }
    Session session(out, err, options, app);
    return session.runReplay(replay);
}

int runHeadless(const LaunchOptions& options, Application& app) {
    if (!options.replayPath.empty()) return runReplay(std::cout, std::cerr, options, app);
    if (options.script == "-") return runScript(std::cin, std::cout, std::cerr, options, app);
    std::error_code ec;
    // On Linux a folder can be opened as a stream and fails just when read, so it is caught here
    // with a clearer message. A missing path makes this test false, without throwing, and is
    // reported by the open below.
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
