/*
 * Keeps the mute flag in a JSON object in localStorage; a failed read gives unmuted and a failed
 * write only warns.
 */
#include "engine/platform/web/web_settings.h"

#include <emscripten/emscripten.h>

namespace engine {

namespace {

// clang-format off
EM_JS(int, fw_settings_mute, (const char* key), {
    try {
        var settings = JSON.parse(window.localStorage.getItem(UTF8ToString(key)) || "{}");
        // Only a JSON true counts: 1 or "true" reads as unmuted, and a stored null stops at the
        // first test.
        return settings && settings.mute === true ? 1 : 0;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, fw_settings_set_mute, (const char* key, int mute), {
    var name = UTF8ToString(key);
    var settings = {};
    try {
        var saved = JSON.parse(window.localStorage.getItem(name) || "{}");
        // JSON.stringify would drop a mute property set on an array, so anything but a plain
        // object is replaced.
        if (saved && typeof saved === "object" && !Array.isArray(saved)) settings = saved;
    } catch (e) {
    }
    settings.mute = mute !== 0;
    try {
        window.localStorage.setItem(name, JSON.stringify(settings));
    } catch (e) {
        console.warn("fletchway: the sound setting cannot be saved here (" + ((e && e.name) || e) + ")");
    }
});
// clang-format on

}  // namespace

bool loadWebMute() {
    return fw_settings_mute(kWebSettingsKey) != 0;
}

void saveWebMute(bool mute) {
    fw_settings_set_mute(kWebSettingsKey, mute ? 1 : 0);
}

}  // namespace engine
