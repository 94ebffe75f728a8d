// libFuzzer target: WAV decoding as the launch check and the browser build read every sound
// (chunk walk, format, PCM or IMA ADPCM samples).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/wav.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    try {
        const engine::WavFormat format = engine::readWavFormat("fuzz.wav", bytes);
        const engine::PcmSound sound = engine::decodeWav("fuzz.wav", bytes);
        if (sound.samples.size() > format.frames * static_cast<std::size_t>(format.channels))
            __builtin_trap();
    } catch (const engine::AssetError&) {
    }
    return 0;
}
