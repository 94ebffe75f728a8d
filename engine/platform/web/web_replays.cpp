/*
 * Turns a run's text, from the page's address or handed in directly, into a Replay, and a
 * ReplayError into a sentence for the player. The address is only tested for the link marker here;
 * decoding it is left to the caller.
 */
#include "engine/platform/web/web_replays.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <sstream>

#include "engine/platform/host/replay_link.h"

namespace engine {

namespace {

// location.href or, with `hashOnly`, location.hash; malloc'd, freed by the caller.
// clang-format off
EM_JS(char*, fw_location, (int hashOnly), {
    var text = hashOnly ? window.location.hash : window.location.href;
    var size = lengthBytesUTF8(text) + 1;
    var out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
// clang-format on

std::string location(bool hashOnly) {
    char* text = fw_location(hashOnly ? 1 : 0);
    std::string out = text ? text : "";
    std::free(text);
    return out;
}

}  // namespace

std::string pageAddress() {
    return location(false);
}

std::optional<std::string> replayLinkInAddress() {
    const std::string hash = location(true);
    // Searching backwards from position 0 can match only at the start of the hash, so a marker
    // further in gives nullopt.
    if (hash.rfind(kReplayLinkMarker, 0) != 0) return std::nullopt;
    return hash;
}

Replay replayFromText(const std::string& text, const std::string& name) {
    if (isReplayLinkText(text)) return decodeReplayLink(text, name);
    std::istringstream in(text);
    return parseReplay(in, name);
}

std::string cannotWatchMessage(const ReplayError& error) {
    std::string reason = error.reason();
    if (error.line() > 0) reason += " (line " + std::to_string(error.line()) + ")";
    return "This replay cannot be watched: " + reason + ".";
}

}  // namespace engine
