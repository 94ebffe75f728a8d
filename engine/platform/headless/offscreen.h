// Offscreen drawing for the headless runner: an SDL offscreen (EGL) GL context of the frame's size
// in which the real renderer draws the Director's current frame, read back as an opaque PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/geometry.h"

namespace engine {

class Renderer;

class OffscreenContext {
  public:
    // nullptr with `error` set when no offscreen GL context can be made.
    static std::unique_ptr<OffscreenContext> create(int frameWidth, int frameHeight, std::string& error);
    virtual ~OffscreenContext() = default;
    // Draws the Director's running scene and writes it to `path` (PNG). False with `error` set on failure.
    virtual bool screenshot(const std::string& path, std::string& error) = 0;

    // For tests and benchmarks: the context's size, its renderer, its GL loader, and the pixels
    // of what was drawn last (RGBA rows, top first, alpha as in the framebuffer). The context is
    // made current by create() and stays current (one thread, one context at a time).
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual Renderer& renderer() = 0;
    virtual void* (*procLoader() const)(const char*) = 0;
    virtual std::vector<std::uint8_t> readFrame() = 0;
};

}  // namespace engine
