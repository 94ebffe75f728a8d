// libFuzzer target: PNG decoding as the game loads every image (structure check, then stb_image).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/assets/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    try {
        const auto texture = engine::decodePng("fuzz.png", bytes);
        const std::size_t expected = static_cast<std::size_t>(texture->width) * texture->height * 4;
        if (texture->pixels().size() != expected) __builtin_trap();
    } catch (const engine::AssetError&) {
    }
    return 0;
}
