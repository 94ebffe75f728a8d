// The runner's command language: parsing one line, running it on the Director, and the JSON
// documents of `dump`, `store` and `sounds`.
#include "engine/platform/host/command_interpreter.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/audio/sound_player.h"
#include "engine/base/number_text.h"
#include "engine/core/director.h"
#include "engine/core/label.h"
#include "engine/core/menu.h"
#include "engine/core/node.h"
#include "engine/core/sprite.h"
#include "engine/platform/host/host.h"
#include "engine/store/key_value_store.h"

namespace engine {

namespace {

using nlohmann::json;

// Longest single `tick` / `wait`: about 46 hours of game time, far beyond any real script, but
// small enough that a typo such as "tick 99999999999" is reported instead of hanging the run.
constexpr long long kMaxTicksPerCommand = 10'000'000;

// A float as the shortest decimal that reads back as the same float, so the dump shows 0.1
// rather than 0.10000000149011612.
double number(float v) {
    return shortestDecimal(v);
}

json rectJson(const Rect& r) {
    return json::array({number(r.origin.x), number(r.origin.y), number(r.size.width), number(r.size.height)});
}

// Recurses through getChildren(), so a node's whole subtree nests under "children" in that order,
// hidden nodes included. json keeps object keys sorted, so the order of the assignments here does
// not shape the output.
json nodeJson(const Node& node) {
    json j;
    j["type"] = node.typeName();
    j["name"] = node.getName();
    // null stands for "no tag", which keeps such a node apart from one whose tag is 0.
    j["tag"] = node.hasTag() ? json(node.getTag()) : json(nullptr);
    j["z"] = node.getLocalZOrder();
    j["pos"] = json::array({number(node.getPositionX()), number(node.getPositionY())});
    j["anchor"] = json::array({number(node.getAnchorPoint().x), number(node.getAnchorPoint().y)});
    j["scale"] = json::array({number(node.getScaleX()), number(node.getScaleY())});
    j["rotation"] = number(node.getRotation());
    j["visible"] = node.isVisible();
    j["opacity"] = static_cast<int>(node.getOpacity());
    j["box"] = rectJson(node.getBoundingBox());
    j["worldBox"] = rectJson(node.getWorldBoundingBox());
    // The keys "image", "text" and "font" exist only on nodes of the matching class or one derived
    // from it, so a reader of the dump must test for them.
    if (dynamic_cast<const Sprite*>(&node)) j["image"] = node.getImageName();
    if (const auto* label = dynamic_cast<const BitmapLabel*>(&node)) {
        j["text"] = label->getString();
        j["font"] = label->getFontFile();
    } else if (const auto* ttf = dynamic_cast<const TtfLabel*>(&node)) {
        j["text"] = ttf->getString();
        j["font"] = ttf->getFontFile();
    }
    j["actions"] = node.getNumberOfRunningActions();
    json children = json::array();
    for (const Node* child : node.getChildren()) children.push_back(nodeJson(*child));
    j["children"] = std::move(children);
    return j;
}

// The pause comes in as an argument because the caller takes it from the host; the rest is read
// from Director. Without a running scene "scene" is null and "screen" is an empty string, and a
// scene without a screen layer also gives the empty string.
json dumpJson(bool paused) {
    Director& d = Director::get();
    json j;
    j["tick"] = d.getTickCount();
    j["paused"] = paused;
    j["window"] = {{"w", number(d.getWinSize().width)}, {"h", number(d.getWinSize().height)}};
    const Scene* scene = d.getRunningScene();
    const Layer* screen = scene ? scene->getScreenLayer() : nullptr;
    j["screen"] = screen ? screen->typeName() : std::string();
    j["scene"] = scene ? nodeJson(*scene) : json(nullptr);
    return j;
}

// A run of white space counts as one separator: "tap  10 20" gives "tap", "10" and "20".
std::vector<std::string> splitWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Blanks at the end of the line leave start at line.size(), and this test keeps them from
        // adding an empty word.
        if (i > start) words.emplace_back(line.substr(start, i - start));
    }
    return words;
}

// The result is a view into the caller's text, so it is valid only as long as that text is.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A whole number, optionally with one leading '+'.
template <class T>
bool parseWhole(const std::string& text, T& out) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a '-' but no '+', so the plus is skipped by hand: "+5" gives 5.
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, out);
    // The number must use up the whole text: "5x" stops before last and fails. A value too large
    // for T comes back as an error in ec, and an empty text or a lone "+" fails as well.
    return ec == std::errc() && end == last && first != last;
}

// A finite decimal number, optionally with one leading '+'.
bool parseNumber(const std::string& text, double& out) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    return parseDecimal(digits, out) && std::isfinite(out);
}

// Reads both coordinates before it complains, so the message can show the pair as the script wrote
// it, along with the command that wanted it.
Vec2 point(const std::string& command, const std::string& xs, const std::string& ys) {
    double x = 0, y = 0;
    if (!parseNumber(xs, x) || !parseNumber(ys, y)) {
        throw CommandError(command + " wants two numbers (design points), got \"" + xs + " " + ys + "\"");
    }
    return Vec2(static_cast<float>(x), static_cast<float>(y));
}

}  // namespace

// host and sounds are kept by reference and must outlive the interpreter.
CommandInterpreter::CommandInterpreter(Host& host, RecordingSoundPlayer& sounds, Screenshot screenshot)
    : host_(host), sounds_(sounds), screenshot_(std::move(screenshot)) {}

bool CommandInterpreter::ended() const {
    return Director::get().hasEnded();
}

std::string CommandInterpreter::execute(std::string_view raw) {
    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') return {};
    const std::vector<std::string> words = splitWords(line);
    // words holds at least one entry here, because the trimmed line is not empty.
    const std::string& command = words[0];
    const std::size_t argCount = words.size() - 1;
    // The branches that read words[1] or words[2] call this first; it is what keeps those indexes
    // in range.
    auto expectArgs = [&](std::size_t n, const char* shape) {
        if (argCount != n) throw CommandError("\"" + command + "\" wants " + shape);
    };

    if (command == "tick") {
        expectArgs(1, "a number of ticks: tick N");
        long long n = 0;
        if (!parseWhole(words[1], n) || n < 0 || n > kMaxTicksPerCommand) {
            throw CommandError("tick wants a whole number of ticks from 0 to " +
                               std::to_string(kMaxTicksPerCommand) + ", got \"" + words[1] + "\"");
        }
        host_.runTicks(n);
    } else if (command == "wait") {
        expectArgs(1, "a time in seconds: wait SECONDS");
        double seconds = 0;
        // The limit of `tick` turned into seconds, so both commands allow the same longest run.
        // The cast makes the division a floating-point one.
        const double maxSeconds = static_cast<double>(kMaxTicksPerCommand) / kTicksPerSecond;
        if (!parseNumber(words[1], seconds) || seconds < 0 || seconds > maxSeconds) {
            throw CommandError("wait wants a time in seconds from 0 to " +
                               std::to_string(static_cast<long long>(maxSeconds)) + ", got \"" + words[1] +
                               "\"");
        }
        // Rounds to the nearest tick rather than down: at 60 ticks a second, 0.51 seconds is 30.6
        // and runs 31 ticks.
        host_.runTicks(std::llround(seconds * kTicksPerSecond));
    } else if (command == "tap" || command == "down" || command == "up" || command == "move") {
        expectArgs(2, "a design point: X Y");
        const Vec2 p = point(command, words[1], words[2]);
        // Both halves of the tap are queued before the single tick below runs, so a tap costs one
        // tick, not two.
        if (command == "tap") {
            host_.playerScriptInput(InputKind::TouchBegan, p, 0);
            host_.playerScriptInput(InputKind::TouchEnded, p, 0);
        } else {
            host_.playerScriptInput(command == "down" ? InputKind::TouchBegan
                                    : command == "up" ? InputKind::TouchEnded
                                                      : InputKind::TouchMoved,
                                    p, 0);
        }
        host_.runTicks(1);
    } else if (command == "key" || command == "press") {
        expectArgs(1, command == "key" ? "a key code: key CODE" : "a key code: press CODE");
        int code = 0;
        if (!parseWhole(words[1], code)) {
            throw CommandError(command + " wants a whole-number key code, got \"" + words[1] + "\"");
        }
        // `key` sends just the release and `press` just the press; neither adds the other half. A
        // script that needs both writes two commands, which take a tick each.
        host_.playerScriptInput(command == "key" ? InputKind::KeyReleased : InputKind::KeyPressed, {}, code);
        // runTicks() looks at the pause after the input was handled, so a key that has just ended
        // the pause still gets its tick, though the key itself did not reach the game.
        host_.runTicks(1);
    } else if (command == "pause") {
        expectArgs(0, "no arguments");
        host_.pause();
    } else if (command == "background") {
        expectArgs(0, "no arguments");
        host_.enterBackground();
    } else if (command == "foreground") {
        expectArgs(0, "no arguments");
        host_.enterForeground();
    } else if (command == "dump") {
        expectArgs(0, "no arguments");
        // dump() without an indent writes no line breaks and escapes those inside strings, which
        // keeps the document on one line.
        return dumpJson(host_.paused()).dump();
    } else if (command == "store") {
        expectArgs(0, "no arguments");
        json j;
        // The store's text is parsed again so that it nests as JSON values instead of one quoted
        // string, and so that its own layout cannot break the single line.
        j["store"] = json::parse(Director::get().store().toJson());
        return j.dump();
    } else if (command == "sounds") {
        expectArgs(0, "no arguments");
        json j;
        j["sounds"] = sounds_.takePlayed();
        return j.dump();
    } else if (command == "screenshot") {
        // The file name is the rest of the line, so it may hold spaces.
        const std::string_view rest = trim(line.substr(command.size()));
        // rest begins right after the command because line was trimmed before. It is cut from the
        // line and not rebuilt from words, so double spaces inside a file name survive.
        if (rest.empty()) throw CommandError("screenshot wants a file name: screenshot FILE");
        if (!screenshot_) throw CommandError("screenshot is not available here");
        // What the callback throws passes through unchanged, so a caller has to expect a plain
        // std::runtime_error here as well as a CommandError.
        screenshot_(std::string(rest));
    } else {
        throw CommandError("unknown command \"" + command + "\"");
    }
    return {};
}

}  // namespace engine
