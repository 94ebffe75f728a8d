// The command line shared by the shells: options, their errors, and runApplication's exit codes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/platform/host/launch_options.h"
#include "engine/platform/host/option_table.h"
#include "engine/platform/run.h"
#include "tests/engine/never_started_app.h"

namespace {

// Checks the command line at two levels: the parser that turns arguments into launch options or an
// error text, and runApplication, which turns the outcome into an exit status and output. The
// runApplication tests use an application that records whether it was started, since each of them
// must end before that point. A refused command line gives 2, a script that cannot be opened gives
// 1, and help or version gives 0. The last test ties the option table to the usage text, the
// README and the man page, so adding an option means updating all of them.
std::optional<engine::LaunchOptions> parse(std::vector<std::string> args, std::string& error) {
    std::vector<char*> argv;
    // The pointers lead into the by-value copy of the arguments, which lives until this function
    // returns. No program name is put in front: the parser's first element is already an option,
    // unlike the argv given to runApplication.
    for (std::string& a : args) argv.push_back(a.data());
    return engine::parseLaunchOptions(static_cast<int>(argv.size()), argv.data(), error);
}

TEST(LaunchOptions, ReadsEveryOption) {
    std::string error;
    // Mixes both spellings of a value, "--size 1136x640" as two arguments and
    // "--assets=/data/assets" as one.
    auto o = parse({"--headless", "--script", "run.txt", "--size", "1136x640", "--store", "/tmp/s.json",
                    "--assets=/data/assets", "--mute"},
                   error);
    ASSERT_TRUE(o) << error;
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->script, "run.txt");
    EXPECT_EQ(o->frameWidth, 1136);
    EXPECT_EQ(o->frameHeight, 640);
    EXPECT_EQ(o->storePath, "/tmp/s.json");
    EXPECT_EQ(o->assetsDir, "/data/assets");
    EXPECT_TRUE(o->mute);
    EXPECT_TRUE(o->sizeGiven);

    // Parsed separately from the options above because --fullscreen is refused with --headless,
    // and --record is refused with --replay.
    auto window = parse({"--fullscreen", "--record=run.replay"}, error);
    ASSERT_TRUE(window) << error;
    EXPECT_TRUE(window->fullscreen);
    EXPECT_EQ(window->recordPath, "run.replay");
    auto replay = parse({"--headless", "--replay", "run.replay"}, error);
    ASSERT_TRUE(replay) << error;
    EXPECT_EQ(replay->replayPath, "run.replay");

    auto defaults = parse({}, error);
    ASSERT_TRUE(defaults) << error;
    EXPECT_FALSE(defaults->headless);
    EXPECT_EQ(defaults->frameWidth, 960);
    EXPECT_EQ(defaults->frameHeight, 640);
    EXPECT_EQ(defaults->storePath, "");
    EXPECT_EQ(defaults->assetsDir, "");
    // The size is 960x640 here without having been asked for; sizeGiven is what tells this from an
    // explicit --size 960x640.
    EXPECT_FALSE(defaults->sizeGiven);
    EXPECT_FALSE(defaults->fullscreen);
}

TEST(LaunchOptions, RejectsBadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        const char* errorPart;
    };
    // Only a part of each message is compared. The groups are unknown names, malformed or
    // out-of-range sizes, missing or unwanted values, and options that are valid alone but refused
    // in combination, such as --replay with --store.
    const std::vector<Case> cases = {
        {{"--turbo"}, "unknown option \"--turbo\""},
        {{"script.txt"}, "unknown option \"script.txt\""},
        {{"--size", "960"}, "--size"},
        {{"--size", "0x640"}, "--size"},
        {{"--size", "-960x640"}, "--size"},
        {{"--size", "960x640x2"}, "--size"},
        {{"--size", "99999x640"}, "--size"},
        {{"--size"}, "option --size needs a value"},
        {{"--store"}, "option --store needs a value"},
        {{"--store="}, "non-empty"},
        {{"--mute=yes"}, "takes no value"},
        {{"--headless"}, "--headless needs --script"},
        {{"--script", "-"}, "only used with --headless"},
        {{"--fullscreen=yes"}, "takes no value"},
        {{"--record"}, "option --record needs a value"},
        {{"--headless", "--replay", "a.replay", "--script", "-"}, "cannot be used together"},
        {{"--replay", "a.replay", "--record", "b.replay"}, "cannot be used together"},
        {{"--replay", "a.replay", "--store", "s.json"}, "--store cannot be used with it"},
        {{"--replay", "a.replay", "--size", "960x640"}, "--size cannot be used with it"},
        {{"--headless", "--script", "-", "--fullscreen"}, "only used in the window"},
    };
    for (const Case& c : cases) {
        std::string error;
        SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
        // A refusal has two halves: no options come back, and the error string is filled in.
        EXPECT_FALSE(parse(c.args, error));
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
}

TEST(LaunchOptions, ExecutableFolderHoldsThisBinary) {
    const std::string folder = engine::executableFolder();
    ASSERT_FALSE(folder.empty());
    // The path is absolute and has no trailing slash, so a caller can append "/" and a name.
    EXPECT_EQ(folder.front(), '/');
    EXPECT_NE(folder.back(), '/');
}

TEST(RunApplication, BadOptionPrintsUsageAndExitsTwo) {
    NeverStarted app;
    // Named strings, because argv needs writable char pointers that stay valid during the call.
    std::string a0 = "fletchway", a1 = "--bogus";
    char* argv[] = {a0.data(), a1.data()};
    testing::internal::CaptureStderr();
    const int status = engine::runApplication(2, argv, app);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(app.started);
    EXPECT_NE(err.find("fletchway: unknown option \"--bogus\""), std::string::npos) << err;
    EXPECT_NE(err.find("usage: fletchway"), std::string::npos) << err;
}

TEST(RunApplication, RecordingIntoAMissingFolderIsRefusedBeforeTheRun) {
    NeverStarted app;
    // Everything here is valid except the folder in the --record path, so the refusal can only
    // come from checking the target ahead of the run.
    std::string a0 = "fletchway", a1 = "--headless", a2 = "--script", a3 = "-", a4 = "--record",
                a5 = "/nonexistent/folder/run.replay";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data()};
    testing::internal::CaptureStderr();
    const int status = engine::runApplication(6, argv, app);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(app.started);
    EXPECT_NE(err.find("no folder \"/nonexistent/folder\""), std::string::npos) << err;
}

// The recording is written when the run ends: a target it could not replace is refused at launch,
// before a whole session is played for nothing.
TEST(RunApplication, RecordingToWhatIsNotARegularFileIsRefusedBeforeTheRun) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("fletch-record-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "folder.replay");
    const std::string fifo = (dir / "fifo.replay").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The first element spells out the pair type; the bare braces after it could not be deduced by
    // themselves.
    for (const auto& [target, kind] : {std::pair<std::string, std::string>{fifo, "a FIFO"},
                                       {(dir / "folder.replay").string(), "a folder"},
                                       {"/dev/null", "a character device"}}) {
        SCOPED_TRACE(target);
        NeverStarted app;
        std::string a0 = "fletchway", a1 = "--headless", a2 = "--script", a3 = "-", a4 = "--record",
                    a5 = target;
        char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), a5.data()};
        testing::internal::CaptureStderr();
        const int status = engine::runApplication(6, argv, app);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        EXPECT_FALSE(app.started);
        EXPECT_NE(err.find("--record " + target + ": it is " + kind), std::string::npos) << err;
    }
    // The refusal must leave the target alone: the FIFO is still a FIFO and has not been replaced
    // by a recording.
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    std::filesystem::remove_all(dir);
}

TEST(RunApplication, MissingScriptFileExitsOne) {
    NeverStarted app;
    std::string a0 = "fletchway", a1 = "--headless", a2 = "--script", a3 = "/nonexistent/run.script";
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data()};
    testing::internal::CaptureStderr();
    const int status = engine::runApplication(4, argv, app);
    const std::string err = testing::internal::GetCapturedStderr();
    // 1 and not 2: the options themselves are well formed, and it is opening the script that
    // fails.
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(app.started);
    EXPECT_NE(err.find("/nonexistent/run.script"), std::string::npos) << err;
}

// --help and --version answer before anything starts; the help names every option the parser takes.
TEST(RunApplication, HelpAndVersionPrintAndExitZero) {
    // Kept by hand, so a new option has to be added here as well for the help output to be checked
    // for it.
    const std::vector<std::string> options = {"--size",       "--store",   "--assets", "--mute",
                                              "--fullscreen", "--record",  "--replay", "--headless",
                                              "--script",     "--version", "--help"};
    const std::vector<std::string> keys = {"Space", "Enter",  "Up",  "W",        "1, 2, 3",
                                           "arrow", "Escape", "F11", "Alt+Enter"};
    for (std::string flag : {"--help", "-h", "--version"}) {
        SCOPED_TRACE(flag);
        NeverStarted app;
        std::string a0 = "fletchway";
        std::string a1 = "--bogus";  // later options are not looked at
        char* argv[] = {a0.data(), flag.data(), a1.data()};
        testing::internal::CaptureStdout();
        const int status = engine::runApplication(3, argv, app);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(app.started);
        if (flag == "--version") {
            // rfind with position 0 can match only at the very start, so this reads as "begins
            // with". Together with the count below, the version output is exactly one line.
            EXPECT_EQ(out.rfind("fletchway ", 0), 0u) << out;
            EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        } else {
            for (const std::string& option : options)
                EXPECT_NE(out.find(option), std::string::npos) << option;
            EXPECT_NE(out.find("Escape"), std::string::npos) << out;
        }
    }
}

// A file that cannot be opened records a failure and yields an empty string; the caller goes on
// and its own checks fail after it.
std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(FLETCHWAY_SOURCE_DIR) + "/" + relative);
    EXPECT_TRUE(in) << relative;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The options table is the one list of options: the README's usage block is the usage --help
// prints, and the man page's OPTIONS section describes every option in the table.
TEST(OptionTable, TheReadmeAndTheManPageNameEveryOption) {
    const std::string readme = readSource("README.md");
    const std::string usage = engine::usageText();
    const std::string block = usage.substr(std::string("usage: ").size());
    std::string indented;  // the README shows the lines without "usage: " and its indent
    std::istringstream lines(block);
    // Each line is cut from its first "fletchway" onward, which removes the indent. Every usage
    // line must therefore contain that word: without it, find returns npos and substr throws.
    for (std::string line; std::getline(lines, line);) indented += line.substr(line.find("fletchway")) + "\n";
    // The fences are part of the search, so the README block has to match as a whole, with no
    // extra line before or after.
    EXPECT_NE(readme.find("```\n" + indented + "```"), std::string::npos)
        << "README.md's usage block should read:\n"
        << indented;

    const std::string man = readSource("packaging/fletchway.6");
    const std::size_t from = man.find(".SH OPTIONS");
    // Searching from one past the OPTIONS heading keeps it from finding itself. If OPTIONS is the
    // last section the result is npos, and the substr below simply runs to the end of the page.
    const std::size_t to = man.find(".SH", from + 1);
    ASSERT_NE(from, std::string::npos);
    const std::string options = man.substr(from, to - from);
    // The man page writes a hyphen as a backslash and a hyphen, so --size has to be looked up as
    // \-\-size.
    auto roff = [](std::string_view name) {
        std::string out;
        for (char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
        return out;
    };
    const char* const kEntryMacros[] = {".B", ".BI", ".BR"};  // an entry's first line names its option
    for (const engine::OptionEntry& o : engine::optionTable()) {
        const bool described =
            std::any_of(std::begin(kEntryMacros), std::end(kEntryMacros), [&](const char* macro) {
                // The name must stand on the macro line directly below .TP; a mention of the
                // option elsewhere in the section does not count as an entry.
                return options.find(std::string(".TP\n") + macro + " " + roff(o.name)) != std::string::npos;
            });
        EXPECT_TRUE(described) << o.name << " has no entry in the man page's OPTIONS";
        EXPECT_NE(usage.find(o.name), std::string::npos) << o.name << " in the usage lines";
    }
}

}  // namespace
