/*
 * Turns a replay into text and back. formatReplay() writes the header lines, one line for each
 * input and the end line; the Parser reads the same grammar line by line and throws ReplayError at
 * the first breach. parseReplay() gathers the inputs in memory, while ReplayStream checks a file
 * in a first pass and then reads it again input by input. A file that holds a link is unpacked in
 * memory instead. The words the Parser works on are views into its current line, so they must be
 * used or copied before the next line is read.
 */
#include "engine/platform/host/replay_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "engine/base/number_text.h"
#include "engine/platform/host/replay_link.h"
#include "engine/store/atomic_file.h"

namespace engine {

namespace {

constexpr std::string_view kMagic = "fletchway-replay";
// The store line is the longest; a real one is a few kilobytes.
constexpr std::size_t kMaxLine = 1 << 20;
// Touches land on the screen or just off it; anything this far out is not a real input.
constexpr float kMaxCoordinate = 1e6f;
constexpr int kMaxKeyCode = 1023;
constexpr int kMaxFrameSide = 16384;
// A word recorded among a replay's options must be listed here, or header() refuses the file.
const std::vector<std::string> kKnownOptions = {"mute", "fullscreen"};

struct InputWord {
    InputKind kind;
    std::string_view word;
};
// Writing and reading both use this table, so the words are part of the file format: changing one
// makes files already written unreadable.
constexpr InputWord kInputWords[] = {
    {InputKind::TouchBegan, "down"},       {InputKind::TouchMoved, "move"},
    {InputKind::TouchEnded, "up"},         {InputKind::KeyPressed, "press"},
    {InputKind::KeyReleased, "release"},   {InputKind::Background, "background"},
    {InputKind::Foreground, "foreground"},
};

bool isTouch(InputKind k) {
    return k == InputKind::TouchBegan || k == InputKind::TouchMoved || k == InputKind::TouchEnded;
}
bool isKey(InputKind k) {
    return k == InputKind::KeyPressed || k == InputKind::KeyReleased;
}

// A kind missing from the table is written as "?", which inputFrom() refuses, so a new kind needs
// its word there.
std::string_view wordOf(InputKind kind) {
    for (const InputWord& w : kInputWords)
        if (w.kind == kind) return w.word;
    return "?";
}

// The shortest decimal that reads back as the same float.
std::string floatText(float v) {
    return shortestText(v);
}

// Only spaces part words, and a run of them counts as one: "12  down 3 4" gives four words. A tab
// stays inside its word. The views point into the text behind `line`.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

template <class T>
bool parseWhole(std::string_view text, T& out) {
    if (text.empty()) return false;
    if constexpr (std::is_floating_point_v<T>) {
        double value = 0;
        if (!parseDecimal(text, value)) return false;
        out = static_cast<T>(value);
        return true;
    } else {
        // The number must fill the whole text: "12x" stops at the x and fails, and so does a value
        // too large for the type. For an unsigned type such as the tick, "-1" fails as well.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc() && end == text.data() + text.size();
    }
}

}  // namespace

// The reader's state between lines: the file, its line, and what the rules of order need.
struct ReplayReader::Parser {
    // The stream is held by reference and must outlive the parser.
    Parser(std::istream& in, std::string name) : in_(in), name_(std::move(name)) {}

    // One input, or false after the end line (then `endTick` is set).
    bool next(ReplayInput& out, std::uint64_t& endTick) {
        std::string_view line;
        if (!nextLine(line)) fail("the file ends before its \"TICK end\" line: it is cut short");
        const std::vector<std::string_view> words = splitWords(line);
        std::uint64_t tick = 0;
        if (words.empty() || !parseWhole(words[0], tick)) fail("expected \"TICK INPUT\" or \"TICK end\"");
        if (tick > kMaxReplayTicks) fail("tick " + std::string(words[0]) + " is beyond a week of play");
        // Equal ticks are in order, since several inputs can arrive between two ticks: 5, 5, 7
        // passes and 5, 4 does not.
        if (tick < previous_)
            fail("tick " + std::to_string(tick) + " comes before tick " + std::to_string(previous_));
        // The engine runs no tick in the background, so time can only pass in the foreground.
        if (inBackground_ && tick != previous_) fail("ticks pass while the game is in the background");
        // The end line has been through the same checks, so it cannot come before the last input.
        // A run that went to the background at tick 40 and stayed there must close with "40 end";
        // "41 end" is refused.
        if (words.size() == 2 && words[1] == "end") {
            endTick = tick;
            // Checked before the end is reported, so that a caller told the replay is over knows
            // nothing but comments followed.
            trailer();
            return false;
        }
        ReplayInput input = inputFrom(words);
        input.tick = tick;
        if (input.kind == InputKind::Background) inBackground_ = true;
        if (input.kind == InputKind::Foreground) inBackground_ = false;
        previous_ = tick;
        out = input;
        return true;
    }

    [[noreturn]] void fail(const std::string& what) { throw ReplayError(name_, lineNumber_, what); }

    // The next line that is not a comment; false at the end of the file. Every line must end
    // with a newline: a last line without one is a file cut off in the middle of a line.
    bool nextLine(std::string_view& out) {
        for (;;) {
            // Looking ahead tells a file that ends after a whole line from one cut inside a line,
            // which is caught below. The count still goes up, so an error about a missing line
            // names the place where it should have been.
            if (in_.peek() == std::char_traits<char>::eof()) {
                ++lineNumber_;
                return false;
            }
            ++lineNumber_;
            line_.clear();
            char c = 0;
            bool ended = false;
            // Read a character at a time so the length is checked on the way: a huge file without
            // a newline fails at kMaxLine instead of filling memory.
            while (in_.get(c)) {
                if (c == '\n') {
                    ended = true;
                    break;
                }
                if (line_.size() >= kMaxLine) fail("line longer than " + std::to_string(kMaxLine) + " bytes");
                line_.push_back(c);
            }
            if (!ended) fail("the file ends in the middle of a line: it is cut short");
            // Lets files with CR LF line ends through; it must come before the check below, which
            // would refuse the CR as a control character.
            if (!line_.empty() && line_.back() == '\r') line_.pop_back();
            for (const char ch : line_) {
                if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t')
                    fail("control character in the line");
            }
            // A comment has its # in the first column. Comments are counted in the line numbers
            // and pass the checks above like other lines. An empty line is not a comment: it goes
            // to the caller, which refuses it.
            if (!line_.empty() && line_.front() == '#') continue;
            out = line_;
            return true;
        }
    }

    // The next line, which must start with `keyword`; returns the words after it.
    std::vector<std::string_view> expect(std::string_view keyword, const char* shape) {
        std::string_view line;
        if (!nextLine(line)) fail(std::string("the file ends before its \"") + shape + "\" line");
        std::vector<std::string_view> words = splitWords(line);
        if (words.empty() || words[0] != keyword) fail(std::string("expected \"") + shape + "\"");
        words.erase(words.begin());
        return words;
    }

    // Reads the fixed opening in its order: magic and version, game, frame, options, store. The
    // stream is then at the first input line. The end tick is not known yet, as it stands on the
    // last line.
    void header(Replay& replay) {
        std::string_view first;
        if (!nextLine(first)) fail("empty file: not a replay");
        const std::vector<std::string_view> magic = splitWords(first);
        if (magic.size() != 2 || magic[0] != kMagic)
            fail("not a replay (it should start with \"fletchway-replay 1\")");
        int version = 0;
        if (!parseWhole(magic[1], version)) fail("bad version \"" + std::string(magic[1]) + "\"");
        if (version != kReplayVersion)
            fail("replay format version " + std::string(magic[1]) + "; this game reads version " +
                 std::to_string(kReplayVersion));

        std::vector<std::string_view> words = expect("game", "game VERSION");
        if (words.size() != 1) fail("expected \"game VERSION\"");
        // Copied, because the next expect() overwrites the line this view points into.
        replay.gameVersion = std::string(words[0]);

        words = expect("frame", "frame WIDTH HEIGHT");
        if (words.size() != 2 || !parseWhole(words[0], replay.frameWidth) ||
            !parseWhole(words[1], replay.frameHeight) || replay.frameWidth < 1 || replay.frameHeight < 1 ||
            replay.frameWidth > kMaxFrameSide || replay.frameHeight > kMaxFrameSide)
            fail("expected \"frame WIDTH HEIGHT\" in pixels, 1 to " + std::to_string(kMaxFrameSide));

        for (std::string_view option : expect("options", "options [WORD...]")) {
            if (std::find(kKnownOptions.begin(), kKnownOptions.end(), option) == kKnownOptions.end())
                fail("unknown option \"" + std::string(option) + "\"");
            replay.options.emplace_back(option);
        }

        std::string_view line;
        // Does not go through expect(), since JSON may hold spaces and must not be split into
        // words. What follows the six characters of "store " is taken whole.
        if (!nextLine(line) || line.rfind("store ", 0) != 0) fail("expected \"store {JSON object}\"");
        const std::string_view text = line.substr(6);
        // With exceptions turned off, bad JSON comes back as a discarded value, so it can be
        // reported as a ReplayError with its line number.
        const nlohmann::json store = nlohmann::json::parse(text, nullptr, false);
        if (store.is_discarded() || !store.is_object()) fail("the store is not a JSON object");
        // The store is flat: a null, an array or a nested object as a value is refused.
        for (const auto& [key, value] : store.items()) {
            if (!value.is_boolean() && !value.is_number() && !value.is_string())
                fail("store key \"" + key + "\" holds neither a bool, a number nor a string");
        }
        // The text is kept as it was written, not printed again from the parsed object.
        replay.store = std::string(text);
    }

    // Checks the number of words for each sort of input, the tick included: "120 down 40.5 30" has
    // four, "120 press 27" three and "120 background" two. The tick is left for next() to fill in.
    ReplayInput inputFrom(const std::vector<std::string_view>& words) {
        if (words.size() < 2) fail("expected an input after the tick");
        const auto it = std::find_if(std::begin(kInputWords), std::end(kInputWords),
                                     [&](const InputWord& w) { return w.word == words[1]; });
        if (it == std::end(kInputWords)) fail("unknown input \"" + std::string(words[1]) + "\"");
        ReplayInput input;
        input.kind = it->kind;
        const std::string word(words[1]);
        if (isTouch(input.kind)) {
            if (words.size() != 4) fail(word + " wants a design point: TICK " + word + " X Y");
            input.point = Vec2(coordinate(words[2]), coordinate(words[3]));
        } else if (isKey(input.kind)) {
            if (words.size() != 3 || !parseWhole(words[2], input.key) || input.key < 0 ||
                input.key > kMaxKeyCode)
                fail(word + " wants a key code from 0 to " + std::to_string(kMaxKeyCode) + ": TICK " + word +
                     " CODE");
        } else if (words.size() != 2) {
            fail(word + " takes nothing after it");
        }
        return input;
    }

    float coordinate(std::string_view text) {
        float v = 0;
        // The test for a finite value is needed beside the limit, because a NaN compares false
        // with kMaxCoordinate and would pass.
        if (!parseWhole(text, v) || !std::isfinite(v) || std::fabs(v) > kMaxCoordinate)
            fail("bad coordinate \"" + std::string(text) + "\"");
        return v;
    }

    // Only comments may follow the end line.
    void trailer() {
        std::string_view line;
        if (nextLine(line)) fail("more lines after the end line");
    }

    std::istream& in_;
    const std::string name_;
    std::string line_;
    int lineNumber_ = 0;
    std::uint64_t previous_ = 0;
    bool inBackground_ = false;
};

ReplayReader::ReplayReader(std::istream& in, std::string name)
    : parser_(std::make_unique<Parser>(in, std::move(name))) {
    // The header is read at once, so launch() is filled in when the constructor returns, and a bad
    // header throws from here.
    parser_->header(launch_);
}

// Defined here, where Parser is a complete type, as the unique_ptr needs to destroy it.
ReplayReader::~ReplayReader() = default;

bool ReplayReader::next(ReplayInput& input) {
    // Once the end line is read, later calls must not reach the parser: it would find no more
    // lines and report the file as cut short.
    if (ended_) return false;
    if (parser_->next(input, launch_.endTick)) return true;
    ended_ = true;
    return false;
}

ReplayError::ReplayError(const std::string& file, int line, const std::string& what)
    : std::runtime_error("replay \"" + file + "\"" + (line > 0 ? " line " + std::to_string(line) : "") +
                         ": " + what),
      line_(line),
      reason_(what) {}

std::string formatReplay(const Replay& replay) {
    std::ostringstream out;
    out << kMagic << ' ' << kReplayVersion << '\n';
    // The reader wants exactly one word after "game", so an empty version cannot be written as it
    // is.
    out << "game " << (replay.gameVersion.empty() ? "unknown" : replay.gameVersion) << '\n';
    out << "frame " << replay.frameWidth << ' ' << replay.frameHeight << '\n';
    out << "options";
    for (const std::string& option : replay.options) out << ' ' << option;
    out << '\n';
    // The store must be JSON on a single line: a line break in it would end the store line early.
    out << "store " << replay.store << '\n';
    for (const ReplayInput& input : replay.inputs) {
        out << input.tick << ' ' << wordOf(input.kind);
        if (isTouch(input.kind)) out << ' ' << floatText(input.point.x) << ' ' << floatText(input.point.y);
        if (isKey(input.kind)) out << ' ' << input.key;
        out << '\n';
    }
    out << replay.endTick << " end\n";
    return out.str();
}

Replay parseReplay(std::istream& in, const std::string& name) {
    ReplayReader reader(in, name);
    Replay replay = reader.launch();
    for (ReplayInput input; reader.next(input);) replay.inputs.push_back(input);
    // The copy of launch() above was made before the end line was read, so the end tick has to be
    // fetched again.
    replay.endTick = reader.launch().endTick;
    return replay;
}

namespace {

// Opens a replay file for reading: only a regular file (or a link to one), since a FIFO would
// block before the first line and a device such as /dev/zero would never end.
std::unique_ptr<std::ifstream> openReplayFile(const std::string& path) {
    // The error code keeps status() from throwing its own exception, so a path that cannot be
    // looked at is reported as a ReplayError like the other faults.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) throw ReplayError(path, 0, "cannot open the file");
    if (std::filesystem::is_directory(status)) throw ReplayError(path, 0, "is a folder, not a replay file");
    if (!std::filesystem::is_regular_file(status)) throw ReplayError(path, 0, "is not a regular file");
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*file) throw ReplayError(path, 0, "cannot open the file");
    return file;
}

}  // namespace

Replay readReplayFile(const std::string& path) {
    std::unique_ptr<std::ifstream> file = openReplayFile(path);
    // The file may hold a replay link (replay_link.h) in place of the replay itself.
    if (const std::optional<std::string> link = readReplayLinkText(*file))
        return decodeReplayLink(*link, path);
    // Goes on with the same stream, so readReplayLinkText() has to leave it at the first byte when
    // it finds no link.
    return parseReplay(*file, path);
}

ReplayStream::ReplayStream(const std::string& path) {
    std::unique_ptr<std::ifstream> file = openReplayFile(path);
    if (const std::optional<std::string> link = readReplayLinkText(*file)) {
        // A link unpacks to at most kMaxReplayLinkText bytes: held in memory.
        held_ = decodeReplayLink(*link, path);
        // launch_ keeps the launch state and end tick without the inputs; next() hands those out
        // of held_.
        launch_ = held_;
        launch_.inputs.clear();
        return;
    }
    // A first pass checks the whole file, so a bad line stops the run before it starts; the
    // inputs are then read again as they fall due.
    {
        ReplayReader check(*file, path);
        for (ReplayInput input; check.next(input);) {
        }
        // Taken after the loop, when the end tick is known. ReplayPlayer::finished() needs it from
        // the first tick on, long before reader_ comes to the end line.
        launch_ = check.launch();
    }
    // The first stream has been read to its end, so the second pass opens the file anew. reader_
    // refers to *file_, which must live as long as it does.
    file_ = openReplayFile(path);
    reader_ = std::make_unique<ReplayReader>(*file_, path);
}

ReplayStream::~ReplayStream() = default;

bool ReplayStream::next(ReplayInput& input) {
    // Without a reader the replay came from a link and is in memory.
    if (!reader_) {
        if (nextHeld_ >= held_.inputs.size()) return false;
        input = held_.inputs[nextHeld_++];
        return true;
    }
    return reader_->next(input);
}

void writeReplayFile(const std::string& path, const Replay& replay) {
    std::string problem;
    // The whole text is built before any of it is written. A failure is thrown as a plain
    // runtime_error, not as a ReplayError.
    if (!writeFileAtomically(path, formatReplay(replay), problem)) throw std::runtime_error(problem);
}

}  // namespace engine
