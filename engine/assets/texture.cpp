#include "engine/assets/texture.h"

#include <atomic>
#include <utility>

namespace engine {

namespace {
std::atomic<std::uint64_t> nextTextureId{1};
}

Texture::Texture(std::string textureName, int w, int h, std::vector<std::uint8_t> pixels)
    : name(std::move(textureName)), width(w), height(h), rgba(std::move(pixels)), id(nextTextureId++) {}

Texture::~Texture() {
    auto& hook = destroyedHook();
    if (hook) hook(id);
}

std::function<void(std::uint64_t)>& Texture::destroyedHook() {
    static std::function<void(std::uint64_t)> hook;
    return hook;
}

}  // namespace engine
