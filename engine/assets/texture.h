// Texture: decoded RGBA pixels in memory (rows top first). The renderer uploads each texture once,
// keyed by its unique id, and frees the GPU copy when the Texture is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/geometry.h"

namespace engine {

struct Texture {
    Texture(std::string name, int width, int height, std::vector<std::uint8_t> rgba);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    std::string name;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, straight (not premultiplied) alpha
    std::uint64_t id = 0;            // unique per instance

    // Called with the id of every texture being destroyed (the renderer sets it to free GPU copies).
    static std::function<void(std::uint64_t)>& destroyedHook();
};

// A named rectangle of a texture (a sheet frame).
struct SpriteFrame {
    std::string name;
    std::shared_ptr<const Texture> texture;
    Rect rect;  // pixels, origin at the texture's top left
};

}  // namespace engine
