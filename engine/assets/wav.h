// WAV sounds: the structure of a RIFF/WAVE file, checked before anything plays it, and its
// decoding to 16-bit samples. Two encodings are taken:
// - PCM, 8 or 16 bits a sample;
// - IMA ADPCM, 4 bits a sample (a quarter of the bytes of 16-bit PCM, for the long noise-like
//   effects): blocks of `blockAlign` bytes, each a header per channel (the first sample, 16 bits,
//   and the step index, 0..88) and then 4-bit codes, mono only. A "fact" chunk gives the exact
//   sample count; without it every sample the blocks hold is played.
// Mono or stereo PCM; every decoder the game plays through (SDL's, the browser build's own) reads
// both encodings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

enum class WavEncoding { Pcm, ImaAdpcm };

struct WavFormat {
    WavEncoding encoding = WavEncoding::Pcm;
    int channels = 0;
    int rate = 0;
    int bits = 0;                // per sample as stored: 8 or 16 (PCM), 4 (IMA ADPCM)
    std::size_t blockAlign = 0;  // bytes of one sample frame (PCM) or of one block (IMA ADPCM)
    int samplesPerBlock = 0;     // IMA ADPCM
    std::size_t dataAt = 0, dataLength = 0;
    std::size_t frames = 0;  // sample frames the sound holds
};

// The format of a RIFF/WAVE file whose chunks all lie inside it, whose format is one of the above
// and whose data chunk holds at least one sample; throws AssetError naming `name` otherwise.
WavFormat readWavFormat(const std::string& name, const std::vector<std::uint8_t>& bytes);

struct PcmSound {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved, frames x channels
};

// The sound's samples (throws AssetError naming `name`, as readWavFormat).
PcmSound decodeWav(const std::string& name, const std::vector<std::uint8_t>& bytes);

}  // namespace engine
