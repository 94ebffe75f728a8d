// libFuzzer target: the BMFont text parser and the layout of its result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/assets/assets.h"
#include "engine/assets/bitmap_font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        auto font = engine::BitmapFont::parse("fuzz.fnt", text);
        (void)font->layout("AB AB\nA\xC3\xA9 B", 20, engine::TextAlign::Center);
        (void)font->layout(text.substr(0, 64), 0, engine::TextAlign::Right);
    } catch (const engine::AssetError&) {
    }
    return 0;
}
