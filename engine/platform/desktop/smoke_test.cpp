/*
 * Plays a short unattended session by pushing made-up input into SDL's queue. The environment sets
 * the length and an optional key; step() is then called with a growing elapsed time and sends a
 * key press, a click and a quit, at most once each.
 */
#include "engine/platform/desktop/smoke_test.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

SmokeTest SmokeTest::fromEnvironment() {
    SmokeTest smoke;
    // Text that is not a number reads as 0, which leaves the test inactive.
    if (const char* text = std::getenv("FLETCHWAY_SMOKE_SECONDS")) smoke.seconds_ = std::atof(text);
    if (const char* name = std::getenv("FLETCHWAY_SMOKE_KEY")) smoke.key_ = SDL_GetKeyFromName(name);
    return smoke;
}

void SmokeTest::step(double elapsed, SDL_Window* window) {
    if (!active()) return;
    if (!keyed_ && key_ != SDLK_UNKNOWN && elapsed >= 0.5) {
        keyed_ = true;
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key_;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key_);
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        std::fprintf(stderr, "fletchway: smoke: key %s\n", SDL_GetKeyName(key_));
    }
    if (!tapped_ && elapsed >= 1.0) {
        tapped_ = true;
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.clicks = 1;
        e.button.x = w / 2;
        e.button.y = h / 2;
        SDL_PushEvent(&e);
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        std::fprintf(stderr, "fletchway: smoke: tap at %d,%d (window)\n", w / 2, h / 2);
    }
    // The quit does not wait for the other events: with 0.7 seconds it goes out before the tap is
    // due.
    if (!closed_ && elapsed >= seconds_) {
        closed_ = true;
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }
}

}  // namespace engine
