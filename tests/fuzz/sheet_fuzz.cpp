// libFuzzer target: the JSON-hash sheet parser and the frame bounds check.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/assets/assets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const engine::SpriteSheetData sheet = engine::parseSpriteSheet("fuzz.plist", text);
        engine::checkFramesInside("fuzz.plist", sheet, 64, 64);
    } catch (const engine::AssetError&) {
    }
    return 0;
}
