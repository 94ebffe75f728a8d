// Offscreen drawing for the headless runner: an SDL offscreen (EGL) GL context of the frame's size
// in which the real renderer draws the Director's current frame, read back as an opaque PNG.
#pragma once

#include <memory>
#include <string>

#include "engine/core/geometry.h"

namespace engine {

class OffscreenContext {
public:
    // nullptr with `error` set when no offscreen GL context can be made.
    static std::unique_ptr<OffscreenContext> create(int frameWidth, int frameHeight, std::string& error);
    virtual ~OffscreenContext() = default;
    // Draws the Director's running scene and writes it to `path` (PNG). False with `error` set on failure.
    virtual bool screenshot(const std::string& path, std::string& error) = 0;
};

}  // namespace engine
