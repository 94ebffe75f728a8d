/*
 * Keeps the command line's options in one constant table and derives the lookup by name, the usage
 * lines and the help text from it, so an entry added there reaches all three. The bits in forms
 * matter to usageText() alone: findOption() and optionsHelp() go through the whole table whatever
 * they say.
 */
#include "engine/platform/host/option_table.h"

#include <array>

namespace engine {

namespace {

constexpr unsigned kEverywhere = kInWindow | kInWindowReplay | kInHeadlessScript | kInHeadlessReplay;

// The entries' order is their order in the usage lines and the help. The array's size must match:
// too large a number would leave entries with empty names at the end. Entries with forms 0 get no
// bracket, because they already stand in a form's lead or on the closing --help and --version
// line.
constexpr std::array<OptionEntry, 11> kOptions = {{
    {OptionId::Size, "--size", "", "WxH",
     "the window in pixels (default: its size when the game last ended, at\n"
     "first 960x640; headless, 960x640); its shape picks the game's layout\n"
     "(480x320, 568x320 or 512x384 points)",
     kInWindow | kInHeadlessScript},
    {OptionId::Fullscreen, "--fullscreen", "", "",
     "start full screen (the game also remembers the last choice)", kInWindow | kInWindowReplay},
    {OptionId::Store, "--store", "", "PATH",
     "the save file (default: store.json in the user's preference folder)", kInWindow | kInHeadlessScript},
    {OptionId::Assets, "--assets", "", "DIR",
     "the asset folder (default: assets/ beside the binary, else\n"
     "../share/games/fletchway from the binary's folder)",
     kEverywhere},
    {OptionId::Mute, "--mute", "", "", "no sound", kInWindow | kInWindowReplay},
    {OptionId::Record, "--record", "", "FILE",
     "also write this run's replay to FILE (every run in the window is\n"
     "written to last.replay beside the save file)",
     kInWindow | kInHeadlessScript},
    {OptionId::Replay, "--replay", "", "FILE",
     "play a recorded run back, on a copy of its store: the save file is\n"
     "not touched (Escape or closing the window ends it); with --headless,\n"
     "print the final dump and store",
     0},
    {OptionId::Headless, "--headless", "", "", "no window: run the game from a script or a replay", 0},
    {OptionId::Script, "--script", "", "FILE|-", "the headless script, or - for standard input", 0},
    {OptionId::Version, "--version", "", "", "print the version and exit", 0},
    {OptionId::Help, "--help", "-h", "", "print this help and exit", 0},
}};

struct UsageForm {
    OptionForm form;
    std::string_view lead;  // what the form starts with
};
constexpr std::array<UsageForm, 4> kForms = {{
    {kInWindow, ""},
    {kInWindowReplay, "--replay FILE"},
    {kInHeadlessScript, "--headless --script FILE|-"},
    {kInHeadlessReplay, "--headless --replay FILE"},
}};

std::string nameAndArgument(const OptionEntry& o) {
    std::string out(o.name);
    if (!o.argument.empty()) out.append(" ").append(o.argument);
    return out;
}

}  // namespace

std::span<const OptionEntry> optionTable() {
    return kOptions;
}

const OptionEntry* findOption(std::string_view name) {
    // The alias is compared only when there is one; otherwise an empty name would match the first
    // option without an alias.
    for (const OptionEntry& o : kOptions)
        if (o.name == name || (!o.alias.empty() && o.alias == name)) return &o;
    return nullptr;
}

std::string usageText() {
    std::string out;
    for (const UsageForm& f : kForms) {
        // Nothing has been written yet for the first form, so it gets "usage:" and the others get
        // seven spaces, which line the program names up.
        out += out.empty() ? "usage: fletchway" : "       fletchway";
        if (!f.lead.empty()) out.append(" ").append(f.lead);
        for (const OptionEntry& o : kOptions)
            if ((o.forms & f.form) != 0) out.append(" [").append(nameAndArgument(o)).append("]");
        out += "\n";
    }
    out += "       fletchway --help | --version\n";
    return out;
}

std::string optionsHelp() {
    constexpr std::size_t kHelpColumn = 20;
    std::string out = "Options:\n";
    for (const OptionEntry& o : kOptions) {
        std::string head = "  " + nameAndArgument(o);
        if (!o.alias.empty()) head.append(", ").append(o.alias);
        // Two spaces at least part the head from its help. "  --script FILE|-" has 17 characters,
        // 19 with the gap, and is padded to 20; a head of more than 18 would push its first help
        // line past the column.
        head.resize(std::max(head.size() + 2, kHelpColumn), ' ');
        std::string_view help = o.help;
        bool first = true;
        while (true) {
            const std::size_t end = help.find('\n');
            out += first ? head : std::string(kHelpColumn, ' ');
            // On the last line end is npos, so substr() takes all that is left.
            out.append(help.substr(0, end)).append("\n");
            first = false;
            if (end == std::string_view::npos) break;
            help.remove_prefix(end + 1);
        }
    }
    out += "  --opt=value works as well as --opt value.\n";
    return out;
}

}  // namespace engine
