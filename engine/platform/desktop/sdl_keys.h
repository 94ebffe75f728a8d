// The keyboard keys the engine knows (engine/core/keys.h), from SDL's key codes.
#pragma once

#include <SDL.h>

#include <optional>

namespace engine {

// Return and keypad Enter, Space, the arrows, W, 1 to 3 (top row or keypad), Escape and a device's
// back key, Backspace; nullopt for every other key.
std::optional<int> engineKey(SDL_Keycode key);

// Whether the event asks to toggle full screen: F11, or Alt with Return or keypad Enter.
bool isFullScreenToggle(const SDL_KeyboardEvent& key);

}  // namespace engine
