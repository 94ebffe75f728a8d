// The page's own settings, kept apart from the game's store: one JSON object under the
// localStorage key "fletchway.settings" (the desktop keeps the same choice in settings.json).
//
//   {"mute": true}
//
// A missing or unreadable value reads as the defaults; saving keeps any other keys the object has.
// Storage that refuses (private mode, switched off) only means the choice is not remembered.
#pragma once

namespace engine {

constexpr const char* kWebSettingsKey = "fletchway.settings";

bool loadWebMute();
void saveWebMute(bool mute);

}  // namespace engine
