// The headless runner: sets the engine up like a shell (frame size, assets, store, recorded sound),
// starts the application and then runs one script command a line as the lines arrive, printing one
// JSON document a line for each output command and flushing after every command.
#include "engine/platform/headless/runner.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "engine/audio/sound_player.h"
#include "engine/core/director.h"
#include "engine/platform/command_interpreter.h"
#include "engine/platform/headless/offscreen.h"
#include "engine/store/key_value_store.h"

namespace engine {

namespace {

class Session {
  public:
    Session(std::ostream& out, std::ostream& err, const LaunchOptions& options, Application& app)
        : out_(out), err_(err), options_(options), app_(app) {}

    int run(std::istream& script) {
        try {
            setUp();
            if (!app_.applicationDidFinishLaunching()) {
                err_ << "fletchway: the game failed to start\n";
                return 1;
            }
            std::string line;
            int lineNumber = 0;
            while (std::getline(script, line)) {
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
                out_.flush();
                if (commands_->ended()) break;
            }
            if (script.bad()) {
                Director::get().store().flush();
                err_ << "fletchway: cannot read the script any further\n";
                return 1;
            }
            Director::get().store().flush();
            return 0;
        } catch (const std::exception& e) {
            out_.flush();
            err_ << "fletchway: " << e.what() << "\n";
            err_.flush();
            return 1;
        }
    }

  private:
    void setUp() {
        Director& d = Director::get();
        d.reset();
        configureDirector(
            options_, Size(static_cast<float>(options_.frameWidth), static_cast<float>(options_.frameHeight)),
            [] { return std::make_unique<MemoryStore>(); });
        auto sound = std::make_unique<RecordingSoundPlayer>();
        RecordingSoundPlayer& played = *sound;
        d.setSoundPlayer(std::move(sound));
        commands_ = std::make_unique<CommandInterpreter>(
            app_, played, [this](const std::string& path) { screenshot(path); });
    }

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
    std::unique_ptr<CommandInterpreter> commands_;
    std::unique_ptr<OffscreenContext> offscreen_;
};

}  // namespace

int runScript(std::istream& script, std::ostream& out, std::ostream& err, const LaunchOptions& options,
              Application& app) {
    Session session(out, err, options, app);
    return session.run(script);
}

int runHeadless(const LaunchOptions& options, Application& app) {
    if (options.script == "-") return runScript(std::cin, std::cout, std::cerr, options, app);
    std::error_code ec;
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
