// libFuzzer target: a TrueType/OpenType font as the game loads it (table checks, then
// stb_truetype), then text rasterised with it as the labels do.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/true_type_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    try {
        const engine::TrueTypeFont font("fuzz.ttf", std::move(bytes));
        (void)font.render("TEAM 0:59 Ab\n\xC3\xA9w", 12, engine::TextAlign::Center, 1);
        (void)font.render("88", 40, engine::TextAlign::Right, 2);
    } catch (const engine::AssetError&) {
    }
    return 0;
}
