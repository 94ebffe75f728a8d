// libFuzzer target: a TrueType/OpenType font as the game loads it (table checks, then
// stb_truetype), then text laid out with it (glyphs rasterised into its atlas) as the labels do.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/true_type_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    try {
        const engine::TrueTypeFont font("fuzz.ttf", std::move(bytes));
        const char* text = "TEAM 0:59 Ab\n\xC3\xA9w";
        // First at a tiny size: every outline is still read and rasterised. A hostile font's
        // metrics can ask for the largest raster at any size, which costs tens of milliseconds,
        // so the label sizes follow only when the text stays small.
        const engine::TextRun tiny = font.layout(text, 0.5f, engine::TextAlign::Center, 1);
        if (tiny.size.width < 40 && tiny.size.height < 40) {
            (void)font.layout(text, 12, engine::TextAlign::Center, 1);
            (void)font.layout("88", 20, engine::TextAlign::Right, 2);
        }
    } catch (const engine::AssetError&) {
    }
    return 0;
}
