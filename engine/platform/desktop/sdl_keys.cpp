/*
 * Turns SDL keyboard input into what the engine acts on: a key code becomes one of the engine's
 * key constants, and a whole keyboard event is tested for the full-screen shortcut. Both functions
 * depend on their argument alone and keep no state.
 */
#include "engine/platform/desktop/sdl_keys.h"

#include "engine/core/keys.h"

namespace engine {

std::optional<int> engineKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_RETURN:
        case SDLK_RETURN2:
        case SDLK_KP_ENTER:
            return kKeyEnter;
        case SDLK_SPACE:
            return kKeySpace;
        case SDLK_LEFT:
            return kKeyLeft;
        case SDLK_RIGHT:
            return kKeyRight;
        case SDLK_UP:
            return kKeyUp;
        case SDLK_DOWN:
            return kKeyDown;
        case SDLK_w:
            return kKeyW;
        case SDLK_1:
        case SDLK_KP_1:
            return kKey1;
        case SDLK_2:
        case SDLK_KP_2:
            return kKey2;
        case SDLK_3:
        case SDLK_KP_3:
            return kKey3;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return kKeyBack;
        case SDLK_BACKSPACE:
            return kKeyBackspace;
        case SDLK_p:
        case SDLK_PAUSE:
            return kKeyPause;
        case SDLK_m:
            return kKeyMute;
        default:
            return std::nullopt;
    }
}

// engineKey() ignores modifiers, so Alt with Return is also kKeyEnter there; a caller that wants
// the shortcut alone has to ask here first.
bool isFullScreenToggle(const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    if (code == SDLK_F11) return true;
    return (code == SDLK_RETURN || code == SDLK_KP_ENTER) && (key.keysym.mod & KMOD_ALT) != 0;
}

}  // namespace engine
