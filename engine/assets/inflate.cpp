/*
 * Unpacks a zlib-wrapped deflate stream piece by piece, pulling compressed chunks from a callback
 * as they are needed. read() copies finished bytes out of a ring window and calls produce() to
 * refill it; produce() steps through the blocks, with startBlock() preparing the Huffman codes
 * that decode() then reads. Block kind, remaining match length and remaining stored bytes live in
 * members, so work can stop at a full window and resume on a later call. Bits are taken by need()
 * first, then bits(), which does no check of its own. The first failure is kept and makes later
 * reads fail.
 */
#include "engine/assets/inflate.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace engine {

namespace {

// Indexed by length symbol minus 257: the match length is the base plus the value of the extra
// bits. Symbol 265 gives index 8, base 11 and one extra bit, so a length of 11 or 12.
constexpr std::uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                           31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol itself, again base plus extra bits: symbol 4 has base 5 and one
// extra bit, so a distance of 5 or 6.
constexpr std::uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                             33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                             1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block gives the lengths of its code-length code.
constexpr std::uint8_t kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Turns a code around because the stream gives its first bit lowest in the buffer, while codes are
// numbered with the first bit highest: 110 (6) of length 3 becomes 011 (3).
unsigned reversed(unsigned code, int length) {
    unsigned out = 0;
    for (int i = 0; i < length; ++i, code >>= 1) out = (out << 1) | (code & 1u);
    return out;
}

}  // namespace

Inflater::Inflater(Source source) : source_(std::move(source)), window_(kWindow) {}

// Keeps the first message, so a later failure does not hide the cause. Returns false so that
// callers can pass it straight on.
bool Inflater::fail(const char* why) {
    if (error_.empty()) error_ = why;
    block_ = Block::Done;
    return false;
}

// At least `n` (<= 32) bits in the buffer; false when the stream ends first. Tops the buffer up
// to 57 bits or more when it takes bytes, so most calls take none.
inline bool Inflater::need(int n) {
    if (bitCount_ >= n) return true;
    for (;;) {
        // A byte is added only while at least 8 of the 64 bits are free. Bits above bitCount_ stay
        // zero, which decode() relies on when it looks further than the stream reaches.
        while (bitCount_ <= 56 && inLeft_ > 0) {
            bitBuffer_ |= std::uint64_t{*in_++} << bitCount_;
            --inLeft_;
            bitCount_ += 8;
        }
        if (bitCount_ >= n) return true;
        if (inEnded_) return false;
        // The chunk is read in place through in_, so its memory must stay valid until the next
        // call to the source. An empty chunk marks the end, and the source is not asked again.
        const auto [data, size] = source_();
        in_ = data;
        inLeft_ = size;
        inEnded_ = size == 0;
    }
}

// The caller must have had need(n) succeed first. With n = 0 it takes nothing and returns 0, which
// suits symbols without extra bits.
inline std::uint32_t Inflater::bits(int n) {
    const auto value = static_cast<std::uint32_t>(bitBuffer_ & ((std::uint64_t{1} << n) - 1));
    bitBuffer_ >>= n;
    bitCount_ -= n;
    return value;
}

// Builds a canonical code from the code lengths alone: shorter codes come first, and equal lengths
// go in symbol order. Lengths 2, 1, 3, 3 for symbols 0 to 3 give the codes 10, 0, 110 and 111, and
// symbols becomes 1, 0, 2, 3.
bool Inflater::build(Code& code, const std::uint8_t* lengths, int n) {
    code.fast.fill(0);
    code.count.fill(0);
    for (int i = 0; i < n; ++i) ++code.count[lengths[i]];
    // Length 0 means the symbol is unused; counting those would shift the offsets and first codes
    // computed below.
    code.count[0] = 0;
    int left = 1;  // codes of the current length still free
    for (int length = 1; length < 16; ++length) {
        // Each extra bit doubles the free codes. Three codes of length 1 leave 2 - 3 = -1 and are
        // refused; codes left over at the end are accepted.
        left = left * 2 - code.count[static_cast<std::size_t>(length)];
        if (left < 0) return fail("a Huffman code has more codes than its lengths allow");
    }
    std::array<std::uint16_t, 16> offset{}, next{};
    for (int length = 1; length < 16; ++length) {
        const auto l = static_cast<std::size_t>(length);
        offset[l] = static_cast<std::uint16_t>(offset[l - 1] + code.count[l - 1]);
        next[l] = static_cast<std::uint16_t>((next[l - 1] + code.count[l - 1]) << 1);
    }
    code.symbols.assign(static_cast<std::size_t>(n), 0);
    for (int symbol = 0; symbol < n; ++symbol) {
        const int length = lengths[symbol];
        if (length == 0) continue;
        const auto l = static_cast<std::size_t>(length);
        code.symbols[offset[l]++] = static_cast<std::uint16_t>(symbol);
        const unsigned value = next[l]++;
        if (length > kFastBits) continue;
        // Symbol and length share one entry: symbol 256 with length 7 is 4103. As the length is at
        // least 1, no entry is 0, so 0 can mean that no short code matches.
        const auto entry = static_cast<std::uint16_t>(symbol << 4 | length);
        // The bits above a short code belong to whatever follows it, so every index with this code
        // in its low bits gets the entry: for reversed code 3 of length 3 that is 3, 11, 19 and so
        // on.
        for (unsigned i = reversed(value, length); i < (1u << kFastBits); i += 1u << length)
            code.fast[i] = entry;
    }
    return true;
}

// The next symbol of `code`, or -1 (with the error set).
inline int Inflater::decode(const Code& code) {
    (void)need(kFastBits);  // near the end of the stream fewer may be left, and enough for a short code
    const std::uint16_t entry = code.fast[bitBuffer_ & ((1u << kFastBits) - 1)];
    if (entry != 0) {
        const int length = entry & 15;
        // The zeros past the end of the stream can look like a code, so the match counts only if
        // all its bits were really there.
        if (length > bitCount_) return fail("the compressed data ends early"), -1;
        (void)bits(length);
        return entry >> 4;
    }
    // Longer codes, one bit at a time: `first` is the first code of the current length, `index`
    // the place of its symbol.
    int value = 0, first = 0, index = 0;
    // The lookup above consumed nothing, so this starts again from the first bit. With the lengths
    // 2, 1, 3, 3, the code 111 reaches length 3 with value 7, first 6 and index 2, and picks
    // symbols[3], symbol 3.
    for (std::size_t length = 1; length < 16; ++length) {
        if (!need(1)) return fail("the compressed data ends early"), -1;
        value |= static_cast<int>(bits(1));
        const int count = code.count[length];
        if (value - first < count) return code.symbols[static_cast<std::size_t>(index + value - first)];
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return fail("the compressed data holds a code its tables do not"), -1;
}

// Reads the code-length code first, then uses it to read the lengths of the literal and distance
// codes.
bool Inflater::dynamicCodes() {
    if (!need(14)) return fail("the compressed data ends early");
    const int literals = static_cast<int>(bits(5)) + 257;
    const int distances = static_cast<int>(bits(5)) + 1;
    const int lengthCodes = static_cast<int>(bits(4)) + 4;
    // The 5-bit fields can reach 288 and 32; this limit also keeps the writes below inside
    // lengths.
    if (literals > 286 || distances > 30) return fail("a block gives too many codes");
    std::uint8_t lengths[286 + 30] = {};
    std::uint8_t codeLengths[19] = {};
    for (int i = 0; i < lengthCodes; ++i) {
        if (!need(3)) return fail("the compressed data ends early");
        codeLengths[kLengthOrder[i]] = static_cast<std::uint8_t>(bits(3));
    }
    Code lengthCode;
    if (!build(lengthCode, codeLengths, 19)) return false;
    // Both sets of lengths are read as one run, so a repeat may start among the literals and end
    // among the distances.
    for (int i = 0; i < literals + distances;) {
        const int symbol = decode(lengthCode);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        int times = 0;
        if (symbol == 16) {
            if (i == 0) return fail("a block repeats a code length before giving one");
            repeated = lengths[i - 1];
            if (!need(2)) return fail("the compressed data ends early");
            times = 3 + static_cast<int>(bits(2));
        } else if (symbol == 17) {
            if (!need(3)) return fail("the compressed data ends early");
            times = 3 + static_cast<int>(bits(3));
        } else {
            if (!need(7)) return fail("the compressed data ends early");
            times = 11 + static_cast<int>(bits(7));
        }
        // Checked before writing: with 5 lengths left, a repeat of 6 fails.
        if (i + times > literals + distances) return fail("a block's code lengths run past its codes");
        while (times-- > 0) lengths[i++] = repeated;
    }
    return build(literals_, lengths, literals) && build(distances_, lengths + literals, distances);
}

bool Inflater::header() {
    // Set before the checks, so the header is consumed at most once.
    headerRead_ = true;
    if (!need(16)) return fail("the compressed data ends early");
    const std::uint32_t method = bits(8), flags = bits(8);
    // The two bytes, read as one big-endian number, must be a multiple of 31: 0x78 0x9c is 30876 =
    // 31 x 996.
    if ((method * 256 + flags) % 31 != 0) return fail("bad zlib header");
    if ((method & 15) != 8 || (method >> 4) > 7) return fail("not deflate-compressed");
    if (flags & 32) return fail("the compressed data asks for a preset dictionary");
    return true;
}

bool Inflater::startBlock() {
    if (lastBlock_) {
        block_ = Block::Done;
        return true;
    }
    if (!need(3)) return fail("the compressed data ends early");
    lastBlock_ = bits(1) != 0;
    const std::uint32_t type = bits(2);
    // Input is added in whole bytes, so bitCount_ % 8 is what remains of the current byte. The
    // stored length and its complement begin after it.
    if (type == 0) {
        (void)bits(bitCount_ % 8);  // to the next whole byte
        if (!need(32)) return fail("the compressed data ends early");
        const std::uint32_t length = bits(16), check = bits(16);
        if ((length ^ 0xffffu) != check) return fail("a stored block's length is damaged");
        storedLeft_ = length;
        block_ = Block::Stored;
        return true;
    }
    // The fixed code is built anew for such a block. It includes symbols 286 and 287 and distances
    // 30 and 31, which produce() refuses when they turn up.
    if (type == 1) {
        std::uint8_t lengths[288 + 32];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        std::fill(lengths + 288, lengths + 320, 5);
        if (!build(literals_, lengths, 288) || !build(distances_, lengths + 288, 32)) return false;
    } else if (type == 2) {
        if (!dynamicCodes()) return false;
    } else {
        return fail("a block of an unknown type");
    }
    block_ = Block::Huffman;
    return true;
}

// Decodes until `want` bytes are unread, the window is full or the stream ends. It may produce
// more than asked, and returns true with fewer at the end, so the caller must look at the
// counters.
bool Inflater::produce(std::size_t want) {
    constexpr std::size_t kMask = kWindow - 1;
    if (!headerRead_ && !header()) return false;
    while (written_ - taken_ < want && block_ != Block::Done) {
        // written_ and taken_ are running totals, masked only to index the window. Their
        // difference is the unread part, which must not be overwritten; bytes already read stay as
        // history for matches until replaced.
        const std::size_t space = kWindow - static_cast<std::size_t>(written_ - taken_);
        if (space == 0) break;
        if (matchLeft_ > 0) {
            const std::size_t n = std::min(matchLeft_, space);
            const std::size_t to = written_ & kMask, from = (written_ - matchDistance_) & kMask;
            std::uint8_t* w = window_.data();
            if (to + n <= kWindow && from + n <= kWindow) {
                // Neither end wraps round the window. A match nearer than its length repeats its
                // first `distance` bytes: copied that many at a time, each piece from bytes
                // already written.
                const std::size_t distance = matchDistance_;
                if (distance == 1) {
                    std::memset(w + to, w[from], n);
                } else {
                    // For distance 3 and n = 8 the pieces are 3, 3 and 2 bytes, each copied from
                    // the piece before it.
                    for (std::size_t done = 0; done < n; done += distance)
                        std::memcpy(w + to + done, w + from + done, std::min(distance, n - done));
                }
                written_ += n;
            } else {
                // Byte by byte, so both positions can wrap and a match can read bytes it has just
                // written.
                for (std::size_t i = 0; i < n; ++i, ++written_)
                    w[written_ & kMask] = w[(written_ - matchDistance_) & kMask];
            }
            // What did not fit stays in matchLeft_ and is finished before any new symbol is
            // decoded.
            matchLeft_ -= n;
            continue;
        }
        if (block_ == Block::None) {
            if (!startBlock()) return false;
            continue;
        }
        if (block_ == Block::Stored) {
            const std::size_t n = std::min(storedLeft_, space);
            for (std::size_t i = 0; i < n; ++i) {
                if (!need(8)) return fail("the compressed data ends early");
                window_[written_++ & kMask] = static_cast<std::uint8_t>(bits(8));
            }
            storedLeft_ -= n;
            if (storedLeft_ == 0) block_ = Block::None;
            continue;
        }
        // A Huffman block: literals until the window is full or a match begins.
        int symbol = decode(literals_);
        std::size_t room = space;
        while (symbol >= 0 && symbol < 256) {
            window_[written_++ & kMask] = static_cast<std::uint8_t>(symbol);
            // Stops before decoding another symbol, since one taken from the stream with no room
            // to store it would be lost.
            if (--room == 0) break;
            symbol = decode(literals_);
        }
        if (symbol < 0) return false;
        if (symbol < 256) continue;
        if (symbol == 256) {
            block_ = Block::None;
            continue;
        }
        const int lengthIndex = symbol - 257;
        if (lengthIndex >= 29) return fail("a match of an unknown length");
        if (!need(kLengthExtra[lengthIndex])) return fail("the compressed data ends early");
        matchLeft_ = kLengthBase[lengthIndex] + bits(kLengthExtra[lengthIndex]);
        const int distanceIndex = decode(distances_);
        if (distanceIndex < 0) return false;
        if (distanceIndex >= 30) return fail("a match at an unknown distance");
        if (!need(kDistanceExtra[distanceIndex])) return fail("the compressed data ends early");
        matchDistance_ = kDistanceBase[distanceIndex] + bits(kDistanceExtra[distanceIndex]);
        // written_ counts the whole output so far, so after 4 bytes a distance of 5 is refused.
        if (matchDistance_ > written_) return fail("a match reaches back before the start");
    }
    return true;
}

// Fills `out` with exactly `count` bytes or returns false, in which case part of `out` may already
// be written.
bool Inflater::read(std::uint8_t* out, std::size_t count) {
    constexpr std::size_t kMask = kWindow - 1;
    if (!error_.empty()) return false;
    while (count > 0) {
        if (written_ == taken_) {
            // Asks for at most half a window at a time, as a larger `count` may not fit; the loop
            // comes back for the rest.
            if (!produce(std::min(count, kWindow / 2))) return false;
            if (written_ == taken_) return fail("the compressed data ends before the image does");
        }
        std::size_t n = std::min(count, static_cast<std::size_t>(written_ - taken_));
        count -= n;
        while (n > 0) {
            const std::size_t at = taken_ & kMask;
            // Unread bytes can wrap round the window's end: with 10 left before it and n = 25,
            // pieces of 10 and 15 are copied.
            const std::size_t piece = std::min(n, kWindow - at);
            std::copy_n(window_.data() + at, piece, out);
            out += piece;
            taken_ += piece;
            n -= piece;
        }
    }
    return true;
}

}  // namespace engine
