// libFuzzer target: the JSON sheet files: the JSON-hash sheet parser and its frame bounds check,
// and the atlas index parser and its bounds check.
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
    try {
        for (const auto& [image, place] : engine::parseAtlasIndex("atlases.json", text))
            engine::checkInsideAtlas("atlases.json", image, place, 64, 64);
    } catch (const engine::AssetError&) {
    }
    return 0;
}
