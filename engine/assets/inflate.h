// Inflater: a zlib stream (RFC 1950 around RFC 1951's deflate) decompressed piece by piece, so
// its reader holds 64 KiB of output (the 32 KiB a match may reach back, and what it has not read
// yet) instead of the whole of it. The compressed bytes come from a Source, which may hand them
// over in pieces (a PNG's image data chunks).
//
//   Inflater in(source);
//   if (!in.read(row, rowBytes)) ... in.error() says why (a damaged or cut-off stream)
//
// read() gives exactly the bytes asked for, or false when the stream is damaged or ends first;
// after a false every later read() is false too. The stream's checksum is not checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class Inflater {
  public:
    // The next piece of the compressed stream as {data, size}; size 0 at its end.
    using Source = std::function<std::pair<const std::uint8_t*, std::size_t>()>;
    explicit Inflater(Source source);

    bool read(std::uint8_t* out, std::size_t count);
    const std::string& error() const { return error_; }

  private:
    // A canonical Huffman code: codes of up to kFastBits bits are looked up in one step.
    static constexpr int kFastBits = 10;
    struct Code {
        std::array<std::uint16_t, 1u << kFastBits> fast{};  // symbol << 4 | length; 0 when longer
        std::array<std::uint16_t, 16> count{};              // codes of each length
        std::vector<std::uint16_t> symbols;                 // by code, shortest first
    };
    bool build(Code& code, const std::uint8_t* lengths, int n);
    int decode(const Code& code);
    bool need(int bits);
    std::uint32_t bits(int n);
    bool fail(const char* why);
    bool startBlock();
    bool dynamicCodes();
    bool header();
    // Fills the window until `want` bytes are unread or the stream ends; false on damage.
    bool produce(std::size_t want);

    Source source_;
    const std::uint8_t* in_ = nullptr;
    std::size_t inLeft_ = 0;
    bool inEnded_ = false;
    std::uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;

    static constexpr std::size_t kWindow = 1u << 16;  // a power of two, at least twice 32 KiB
    std::vector<std::uint8_t> window_;
    std::uint64_t written_ = 0, taken_ = 0;  // bytes written into the window, and read from it

    enum class Block { None, Stored, Huffman, Done };
    Block block_ = Block::None;
    bool lastBlock_ = false;
    bool headerRead_ = false;
    std::size_t storedLeft_ = 0;
    std::size_t matchLeft_ = 0, matchDistance_ = 0;
    Code literals_, distances_;
    std::string error_;
};

}  // namespace engine
