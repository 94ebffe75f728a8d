// The engine's key codes. Shells translate their platform's keys to these; the Director delivers
// key presses to buttons and the menu focus (menu.h) and key releases to key listeners.
#pragma once

namespace engine {

constexpr int kKeyBack = 6;  // Escape, or a device's back key
constexpr int kKeyBackspace = 7;
constexpr int kKeyEnter = 10;  // Return, or the keypad's Enter
constexpr int kKeySpace = 11;
constexpr int kKeyLeft = 12;
constexpr int kKeyRight = 13;
constexpr int kKeyUp = 14;
constexpr int kKeyDown = 15;
constexpr int kKeyW = 16;
constexpr int kKey1 = 17;  // the digit keys 1, 2, 3 (also on the keypad)
constexpr int kKey2 = 18;
constexpr int kKey3 = 19;
// The player's own keys, which the host answers and the game never hears: P or Pause pauses and
// goes on, M mutes and unmutes the sound.
constexpr int kKeyPause = 20;
constexpr int kKeyMute = 21;

}  // namespace engine
