// The command line's options, once: each one's name, its argument and its help. The parser
// (launch_options.h) reads options by this table, --help prints it (optionsHelp) with the usage
// lines made from it (usageText), and a test checks that the man page and the README's usage
// block name every option in it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace engine {

enum class OptionId {
    Size,
    Fullscreen,
    Store,
    Assets,
    Mute,
    Record,
    Replay,
    Headless,
    Script,
    Version,
    Help
};

// The forms of the command line an option belongs to, as the usage lines show them.
enum OptionForm : unsigned {
    kInWindow = 1u << 0,          // fletchway [options]
    kInWindowReplay = 1u << 1,    // fletchway --replay FILE [options]
    kInHeadlessScript = 1u << 2,  // fletchway --headless --script FILE|- [options]
    kInHeadlessReplay = 1u << 3,  // fletchway --headless --replay FILE [options]
};

struct OptionEntry {
    OptionId id;
    std::string_view name;      // "--size"
    std::string_view alias;     // "-h", or ""
    std::string_view argument;  // "WxH"; "" for an option that takes no value
    std::string_view help;      // one or more lines, '\n' between them
    unsigned forms;             // OptionForm bits: where the usage lines show it as optional
};

std::span<const OptionEntry> optionTable();
// The option named `name` ("--size", or an alias such as "-h"); nullptr when there is none.
const OptionEntry* findOption(std::string_view name);

// "usage: fletchway ..." and one line for each other form, each ending in '\n'.
std::string usageText();
// "Options:" and one entry an option, its help lines aligned after its name and argument.
std::string optionsHelp();

}  // namespace engine
