/*
 * Turns the bytes of a WAV file into 16-bit samples, from 8-bit or 16-bit PCM or from mono IMA
 * ADPCM. readWavFormat() walks the chunks, checks them and stops at the data chunk, leaving a
 * WavFormat that says where the samples lie and how many frames they make. decodeWav() begins with
 * that call, so its loops can rely on the data range lying inside the buffer. Input that breaks a
 * rule throws AssetError with the sound's name.
 */
#include "engine/assets/wav.h"

#include <algorithm>
#include <array>

#include "engine/assets/assets.h"

namespace engine {

namespace {

constexpr int kPcm = 1;
constexpr int kImaAdpcm = 0x11;

// Gives the same value whatever the host's byte order. The caller makes sure that four bytes
// remain from `at`.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) | (std::uint32_t{b[at + 2]} << 16) |
           (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::string text(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4);
}

// The format chunk's fields, checked; `length` is the chunk's size.
void readFormatChunk(const std::string& name, const std::vector<std::uint8_t>& bytes, std::size_t body,
                     std::size_t length, WavFormat& format) {
    if (length < 16) throw AssetError(name, "WAV format chunk is too short");
    const int tag = le16(bytes, body);
    format.channels = le16(bytes, body + 2);
    // Capped at 2^30 so that the conversion to int cannot come out negative.
    format.rate = static_cast<int>(std::min<std::uint32_t>(le32(bytes, body + 4), 1u << 30));
    format.blockAlign = le16(bytes, body + 12);
    format.bits = le16(bytes, body + 14);
    if (tag == kPcm) {
        format.encoding = WavEncoding::Pcm;
        // blockAlign must be exactly one frame, such as 2 * 16 / 8 = 4 bytes for 16-bit stereo. It
        // is then never zero, which the divisions by it in readWavFormat() need.
        if (format.channels < 1 || format.channels > 2 || (format.bits != 8 && format.bits != 16) ||
            format.rate == 0 ||
            format.blockAlign != static_cast<std::size_t>(format.channels * format.bits / 8))
            throw AssetError(name, "WAV format chunk describes no playable PCM sound");
    } else if (tag == kImaAdpcm) {
        // The test for 20 bytes has to stand before the reads at 16 and 18, since || stops at the
        // first true part. A 256-byte block, for example, must declare (256 - 4) * 2 + 1 = 505
        // samples.
        format.encoding = WavEncoding::ImaAdpcm;
        // A block: a 4-byte header, then 4-bit codes two to a byte, one sample each after the first.
        if (format.channels != 1 || format.bits != 4 || format.rate == 0 || format.blockAlign < 5 ||
            length < 20 || le16(bytes, body + 16) < 2 ||
            le16(bytes, body + 18) != static_cast<int>((format.blockAlign - 4) * 2 + 1))
            throw AssetError(name, "WAV format chunk describes no playable IMA ADPCM sound (mono, 4 bits)");
        format.samplesPerBlock = le16(bytes, body + 18);
    } else {
        throw AssetError(name, "WAV sound is not PCM or IMA ADPCM (format " + std::to_string(tag) + ")");
    }
}

// The IMA ADPCM step sizes and how each code moves the step index.
constexpr std::array<std::int16_t, 89> kSteps = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr std::array<int, 8> kIndexMoves = {-1, -1, -1, -1, 2, 4, 6, 8};

// Each block restarts from the sample and step index in its header; both then carry over from code
// to code within the block. The sound is mono, so out.size() counts frames, and decoding stops at
// format.frames even when the last block has codes left.
void decodeImaAdpcm(const std::string& name, const std::vector<std::uint8_t>& bytes, const WavFormat& format,
                    std::vector<std::int16_t>& out) {
    for (std::size_t block = format.dataAt;
         block < format.dataAt + format.dataLength && out.size() < format.frames;
         block += format.blockAlign) {
        // The last block may be shorter than blockAlign.
        const std::size_t end = std::min(block + format.blockAlign, format.dataAt + format.dataLength);
        int sample = static_cast<std::int16_t>(le16(bytes, block));
        int index = bytes[block + 2];
        // 88 is the last entry of kSteps; a larger index would read past the table.
        if (index > 88) throw AssetError(name, "IMA ADPCM block has a step index above 88");
        out.push_back(static_cast<std::int16_t>(sample));
        for (std::size_t at = block + 4; at < end; ++at) {
            // The low half of a byte is the earlier sample.
            for (const int code : {bytes[at] & 0x0F, bytes[at] >> 4}) {
                if (out.size() >= format.frames) return;
                const int step = kSteps[static_cast<std::size_t>(index)];
                // Bits 4, 2 and 1 of the code add the step, its half and its quarter to a base of
                // an eighth; bit 8 is the sign. At index 0 the step is 7, so code 5 gives 0 + 7 +
                // 1 = 8 and moves the index to 4, while code 13 subtracts the same 8.
                int change = step >> 3;
                if (code & 4) change += step;
                if (code & 2) change += step >> 1;
                if (code & 1) change += step >> 2;
                sample = std::clamp(code & 8 ? sample - change : sample + change, -32768, 32767);
                index = std::clamp(index + kIndexMoves[static_cast<std::size_t>(code & 7)], 0, 88);
                out.push_back(static_cast<std::int16_t>(sample));
            }
        }
    }
}

}  // namespace

WavFormat readWavFormat(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::size_t size = bytes.size();
    if (size < 12 || text(bytes, 0) != "RIFF" || text(bytes, 8) != "WAVE")
        throw AssetError(name, "not a WAV sound (no RIFF/WAVE header)");
    // The size is at least 12 here, so the subtraction cannot wrap. Bytes beyond the declared
    // length are accepted.
    if (le32(bytes, 4) > size - 8)
        throw AssetError(name, "WAV sound is truncated (shorter than its RIFF header says)");
    WavFormat format;
    bool haveFormat = false;
    std::size_t factFrames = 0;
    bool haveFact = false;
    std::size_t at = 12;
    // A chunk of odd length is followed by a pad byte, which a last chunk may leave out: `at` can
    // then pass the end by one.
    while (at <= size && size - at >= 8) {
        const std::string id = text(bytes, at);
        const std::size_t length = le32(bytes, at + 4);
        // The loop condition leaves at least 8 bytes, so this form cannot wrap, while adding a
        // huge length to `at` could where std::size_t has 32 bits.
        if (length > size - at - 8)
            throw AssetError(name,
                             "WAV sound is truncated (chunk \"" + id + "\" runs past the end of the file)");
        const std::size_t body = at + 8;
        if (id == "fmt ") {
            readFormatChunk(name, bytes, body, length, format);
            haveFormat = true;
        } else if (id == "fact" && length >= 4) {
            factFrames = le32(bytes, body);
            haveFact = true;
        } else if (id == "data") {
            if (!haveFormat) throw AssetError(name, "WAV data comes before its format chunk");
            if (length == 0) throw AssetError(name, "WAV sound has no samples");
            format.dataAt = body;
            format.dataLength = length;
            if (format.encoding == WavEncoding::Pcm) {
                if (length % format.blockAlign != 0) throw AssetError(name, "WAV data ends inside a sample");
                format.frames = length / format.blockAlign;
            } else {
                // Whole blocks, and what a last shorter block holds after its header.
                const std::size_t rest = length % format.blockAlign;
                if (rest != 0 && rest < 4)
                    throw AssetError(name, "WAV data ends inside an IMA ADPCM block header");
                // With 256-byte blocks, 600 bytes are two whole blocks and 88 bytes more: 2 * 505
                // + 1 + (88 - 4) * 2 = 1179 frames.
                format.frames =
                    length / format.blockAlign * static_cast<std::size_t>(format.samplesPerBlock) +
                    (rest == 0 ? 0 : 1 + (rest - 4) * 2);
                // A fact chunk can only lower the count, dropping the filler codes at the end of
                // the last block. It has to come before the data chunk, where the walk ends.
                if (haveFact && factFrames > 0) format.frames = std::min(format.frames, factFrames);
            }
            return format;
        }
        // A 5-byte chunk moves on by 6.
        at = body + length + (length & 1);
    }
    throw AssetError(name, haveFormat ? "WAV sound has no data chunk" : "WAV sound has no format chunk");
}

PcmSound decodeWav(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const WavFormat format = readWavFormat(name, bytes);
    PcmSound sound;
    sound.rate = format.rate;
    sound.channels = format.channels;
    sound.samples.reserve(format.frames * static_cast<std::size_t>(format.channels));
    if (format.encoding == WavEncoding::ImaAdpcm) {
        decodeImaAdpcm(name, bytes, format, sound.samples);
    } else if (format.bits == 16) {
        for (std::size_t i = 0; i < format.dataLength; i += 2)
            sound.samples.push_back(static_cast<std::int16_t>(le16(bytes, format.dataAt + i)));
    } else {
        // 8-bit samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255 becomes
        // 32512.
        for (std::size_t i = 0; i < format.dataLength; ++i)
            sound.samples.push_back(static_cast<std::int16_t>((bytes[format.dataAt + i] - 128) * 256));
    }
    return sound;
}

}  // namespace engine
