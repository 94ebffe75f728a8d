// Replays: the file format both ways and its errors (recording and playing: host_test.cpp).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/platform/host/replay_file.h"
#include "engine/store/key_value_store.h"

using namespace engine;

namespace {

// Checks the replay text format in both directions, along with the files and streams built on it.
// A fixed text and an in-memory replay describe the same run, so writing one and parsing the other
// must meet exactly. Bad texts go through the same parser, and each error must carry the line and
// the reason. The later tests move to disk, where writing must leave no temporary file behind, and
// to the reader and stream that hand out inputs one at a time. Tests that touch the disk work in a
// folder named after the process id and remove it at the end.
const char* const kSample =
    "fletchway-replay 1\n"
    "game 0.1.0\n"
    "frame 1136 640\n"
    "options mute\n"
    "store {\"gfg\":true,\"scale\":50}\n"
    "0 down 240 210\n"
    "0 up 240.5 -0.1\n"
    "12 move 0.1 319.99\n"
    "12 press 11\n"
    "40 release 6\n"
    "40 background\n"
    "40 foreground\n"
    "90 end\n";

// The same run as kSample, line for line. A change to one needs the same change in the other, or
// both comparisons in the first test fail.
Replay sample() {
    Replay r;
    r.gameVersion = "0.1.0";
    r.frameWidth = 1136;
    r.frameHeight = 640;
    r.options = {"mute"};
    r.store = R"({"gfg":true,"scale":50})";
    using K = InputKind;
    // Each entry is tick, kind, design point and key code. Touches leave the code at 0 and keys
    // leave the point empty, so "12 press 11" becomes {12, KeyPressed, {}, 11}.
    r.inputs = {{0, K::TouchBegan, {240, 210}, 0},
                {0, K::TouchEnded, {240.5f, -0.1f}, 0},
                {12, K::TouchMoved, {0.1f, 319.99f}, 0},
                {12, K::KeyPressed, {}, 11},
                {40, K::KeyReleased, {}, 6},
                {40, K::Background, {}, 0},
                {40, K::Foreground, {}, 0}};
    r.endTick = 90;
    return r;
}

// The name given here comes back in the error text: the refusal test expects messages that start
// from replay "run.replay" line N.
Replay parse(const std::string& text) {
    std::istringstream in(text);
    return parseReplay(in, "run.replay");
}

TEST(ReplayFile, WritesAndReadsTheTextFormat) {
    EXPECT_EQ(formatReplay(sample()), kSample);
    EXPECT_EQ(parse(kSample), sample());
    // Comment lines and Windows line ends are accepted.
    std::string annotated = "# a championship\n" + std::string(kSample) + "# done\n";
    EXPECT_EQ(parse(annotated), sample());
    std::string crlf;
    for (char c : std::string(kSample)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(parse(crlf), sample());
    // Floats come back exactly.
    Replay odd = sample();
    // One third has no exact decimal form and 1e-7 is tiny, so a writer that rounds to a few
    // digits would bring back another float and fail the comparison.
    odd.inputs[0].point = {1.0f / 3.0f, 1e-7f};
    EXPECT_EQ(parse(formatReplay(odd)), odd);
}

TEST(ReplayFile, RefusesBadFilesNamingTheLine) {
    const std::string head = "fletchway-replay 1\ngame 0.1.0\nframe 960 640\noptions\nstore {}\n";
    struct Case {
        std::string text;
        int line;
        const char* what;
    };
    // A file that stops too early is reported at the line where the next one was due: the bare
    // header gives 6, and the header with one input gives 7. A last line without its line end is
    // reported at its own number instead.
    const std::vector<Case> cases = {
        {"", 1, "empty file"},
        {"\x89PNG\r\n\x1a\n", 1, "not a replay"},
        {"hello world\n", 1, "not a replay"},
        {"fletchway-replay 2\n", 1, "version 2; this game reads version 1"},
        {"fletchway-replay one\n", 1, "bad version"},
        {"fletchway-replay 1\nframe 960 640\n", 2, "game VERSION"},
        {"fletchway-replay 1\ngame 0.1.0\nframe 0 640\n", 3, "frame WIDTH HEIGHT"},
        {"fletchway-replay 1\ngame 0.1.0\nframe 960 640\noptions turbo\n", 4, "unknown option \"turbo\""},
        {"fletchway-replay 1\ngame 0.1.0\nframe 960 640\noptions\nstore [1]\n", 5, "not a JSON object"},
        {"fletchway-replay 1\ngame 0.1.0\nframe 960 640\noptions\nstore {\"a\":[1]}\n", 5, "store key \"a\""},
        {"fletchway-replay 1\ngame 0.1.0\nframe 960 640\noptions\nstore {\"a\":1\n", 5, "not a JSON object"},
        {head, 6, "cut short"},
        {head + "3 down 1 2\n", 7, "cut short"},
        {head + "3 down 1 2\n90 en", 7, "middle of a line"},
        {head + "5 up 1 2\n3 down 1 2\n9 end\n", 7, "tick 3 comes before tick 5"},
        {head + "3 down 1\n", 6, "down wants a design point"},
        {head + "3 down nan 2\n", 6, "bad coordinate \"nan\""},
        {head + "3 down 1e9 2\n", 6, "bad coordinate"},
        {head + "3 press 5000\n", 6, "key code from 0 to 1023"},
        {head + "3 press -1\n", 6, "key code"},
        {head + "3 jump\n", 6, "unknown input \"jump\""},
        {head + "3 down 1\x01 2\n", 6, "control character"},
        {head + "3 background now\n", 6, "takes nothing"},
        {head + "-3 down 1 2\n", 6, "TICK INPUT"},
        {head + "99999999999 end\n", 6, "beyond a week"},
        {head + "3 background\n9 foreground\n", 7, "in the background"},
        {head + "3 background\n9 end\n", 7, "in the background"},
        {head + "9 end\n10 down 1 2\n", 7, "after the end line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse(c.text);
            // ADD_FAILURE records the failure without leaving the loop, so the remaining cases
            // still run.
            ADD_FAILURE() << "accepted";
        } catch (const ReplayError& e) {
            EXPECT_EQ(e.line(), c.line) << e.what();
            const std::string message = e.what();
            EXPECT_NE(message.find("replay \"run.replay\" line " + std::to_string(c.line) + ": "),
                      std::string::npos)
                << message;
            EXPECT_NE(message.find(c.what), std::string::npos) << message;
        }
    }
}

TEST(ReplayFile, WritesAtomicallyAndNamesAFileItCannotOpen) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("fletch-replay-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "last.replay").string();
    writeReplayFile(path, sample());
    EXPECT_EQ(readReplayFile(path), sample());
    // The write goes to the final name with nothing left under the ".tmp" name beside it.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    // The writer does not create missing parent folders; it throws.
    EXPECT_THROW(writeReplayFile((dir / "no" / "such" / "x.replay").string(), sample()), std::runtime_error);
    try {
        readReplayFile((dir / "missing.replay").string());
        ADD_FAILURE() << "read a missing file";
    } catch (const ReplayError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.replay"), std::string::npos) << e.what();
    }
    // A folder or a FIFO is refused before anything reads from it (a FIFO would block).
    const std::string fifo = (dir / "pipe.replay").string();
    // An ASSERT, because the loop below means nothing if the FIFO was not created.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& notAFile : {dir.string(), fifo}) {
        try {
            readReplayFile(notAFile);
            ADD_FAILURE() << "read " << notAFile;
        } catch (const ReplayError& e) {
            EXPECT_NE(std::string(e.what()).find(notAFile), std::string::npos) << e.what();
        }
    }
    fs::remove_all(dir);
}

// A replay of any length plays in a constant amount of memory: its inputs are read one by one as
// they fall due, after a first pass has checked every line.
TEST(ReplayStream, ReadsInputsOneByOneAfterCheckingTheWholeFile) {
    Replay longRun = sample();
    longRun.inputs.clear();
    // One input per tick from 1 to 50000, which puts the end at tick 50001 and gives every input a
    // distinct tick to compare.
    for (std::uint64_t t = 1; t <= 50000; ++t) longRun.inputs.push_back({t, InputKind::KeyReleased, {}, 6});
    longRun.endTick = 50001;
    const std::string text = formatReplay(longRun);

    std::istringstream in(text);
    ReplayReader reader(in, "long.replay");
    ReplayInput first;
    ASSERT_TRUE(reader.next(first));
    EXPECT_EQ(first, longRun.inputs[0]);
    // The header takes 88 bytes and "1 release 6" with its line end 12 more, so about 100 bytes
    // are needed. The bound of 200 leaves some slack yet fails if the reader runs ahead through
    // the text. A failed tellg gives -1, which the cast turns into a huge number that fails too.
    EXPECT_LT(static_cast<std::size_t>(in.tellg()), 200u) << "read no further than the first input";

    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("fletch-stream-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "long.replay").string();
    std::ofstream(path, std::ios::binary) << text;
    ReplayStream stream(path);
    Replay launch = longRun;
    launch.inputs.clear();
    EXPECT_EQ(stream.launch(), launch) << "the launch state and the end tick, no inputs";
    std::vector<ReplayInput> read;
    for (ReplayInput input; stream.next(input);) read.push_back(input);
    EXPECT_EQ(read, longRun.inputs);

    // A bad line at the very end stops the run before it starts, naming the line.
    std::ofstream(path, std::ios::binary) << text.substr(0, text.size() - 10) << "x end\n";
    try {
        // The constructor itself must throw, before next() is ever called.
        ReplayStream bad(path);
        ADD_FAILURE() << "a bad last line was accepted";
    } catch (const ReplayError& e) {
        // Five header lines and 50000 inputs put the end line at 50006. The ten characters cut off
        // are "50001 end" and its line end, and "x end" in their place has no tick.
        EXPECT_EQ(e.line(), 50000 + 6);
    }
    fs::remove_all(dir);
}

}  // namespace
