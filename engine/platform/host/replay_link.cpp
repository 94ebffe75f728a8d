#include "engine/platform/host/replay_link.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <sstream>

namespace engine {
namespace {

// stb's zlib decoder grows its output by realloc; these refuse to grow it past the largest replay
// a link may hold, so a small link that would unpack to gigabytes fails as "damaged" instead.
void* cappedMalloc(std::size_t size) {
    return size > kMaxReplayLinkText ? nullptr : std::malloc(size);
}
void* cappedRealloc(void* block, std::size_t size) {
    return size > kMaxReplayLinkText ? nullptr : std::realloc(block, size);
}

}  // namespace
}  // namespace engine

// Only the zlib codecs of stb are wanted here: the image formats are left out, and what is left is
// static to this file (the PNG decoder and the screenshot writer have their own copies).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_JPEG
#define STBI_NO_PNG
#define STBI_NO_BMP
#define STBI_NO_PSD
#define STBI_NO_TGA
#define STBI_NO_GIF
#define STBI_NO_HDR
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_NO_LINEAR
#define STBI_SUPPORT_ZLIB
#define STBI_MALLOC(size) engine::cappedMalloc(size)
#define STBI_REALLOC(block, size) engine::cappedRealloc(block, size)
#define STBI_FREE(block) std::free(block)
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine {
namespace {

// How hard the compressor looks for repeats (stb's hash-chain length, as its PNGs use): a longer
// search makes replay links no shorter, since what is left is the digits of touch points.
constexpr int kCompressionEffort = 8;

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string base64url(const unsigned char* data, std::size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(v >> shift) & 63]);
    }
    if (size - i == 1) {
        const std::uint32_t v = data[i] << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
    } else if (size - i == 2) {
        const std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
    }
    return out;
}

// The payload without spaces; "" when it holds anything but base64url (and '=' padding at its end).
std::string cleanPayload(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t padding = 0;
    for (const char c : text) {
        if (isSpace(c)) continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0 || sextet(c) < 0) return {};
        out.push_back(c);
    }
    if (padding > 2) return {};
    return out;
}

// Decodes clean base64url; false when its length cannot be one (a character too many or lost).
bool unbase64url(const std::string& text, std::string& out) {
    if (text.size() % 4 == 1) return false;
    out.clear();
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        bits = (bits << 6) | static_cast<std::uint32_t>(sextet(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    // The bits left over in the last character are zero in a link as it was written.
    return (bits & ((1u << count) - 1)) == 0;
}

std::uint32_t adler32(const char* data, std::size_t size) {
    std::uint32_t a = 1, b = 0;
    for (std::size_t i = 0; i < size; ++i) {
        a = (a + static_cast<unsigned char>(data[i])) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// A zlib stream's two header bytes: deflate, a window of at most 32 KiB, no preset dictionary, and
// the check bits right.
bool isZlibHeader(unsigned char cmf, unsigned char flg) {
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && ((cmf << 8) | flg) % 31 == 0;
}

// The payload part of a link: what follows the marker when there is one, else the whole text.
std::string_view payloadOf(std::string_view link) {
    const std::size_t at = link.find(kReplayLinkMarker);
    return at == std::string_view::npos ? link : link.substr(at + kReplayLinkMarker.size());
}

}  // namespace

std::string replayLinkPayload(const Replay& replay) {
    std::string text = formatReplay(replay);
    int size = 0;
    std::unique_ptr<unsigned char, FreeBlock> packed(
        stbi_zlib_compress(reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(text.size()),
                           &size, kCompressionEffort));
    if (!packed) throw std::runtime_error("cannot compress the replay for a link: out of memory");
    return base64url(packed.get(), static_cast<std::size_t>(size));
}

std::string replayLink(std::string_view pageUrl, const Replay& replay) {
    const std::size_t hash = pageUrl.find('#');
    if (hash != std::string_view::npos) pageUrl = pageUrl.substr(0, hash);
    return std::string(pageUrl) + std::string(kReplayLinkMarker) + replayLinkPayload(replay);
}

Replay decodeReplayLink(std::string_view link, const std::string& name) {
    const auto damaged = [&](const std::string& what) {
        return ReplayError(name, 0, "the replay link is damaged: " + what);
    };
    const std::string_view payload = payloadOf(link);
    const std::string clean = cleanPayload(payload);
    if (clean.empty()) {
        const bool blank = payload.find_first_not_of(" \t\r\n") == std::string_view::npos;
        throw damaged(blank ? "there is nothing after \"#replay=\""
                            : "it holds characters a replay link never has (it was cut or altered)");
    }
    std::string packed;
    if (!unbase64url(clean, packed) || packed.size() < 6)
        throw damaged("it is too short to hold a replay (it was cut)");
    if (!isZlibHeader(static_cast<unsigned char>(packed[0]), static_cast<unsigned char>(packed[1])))
        throw damaged("it does not begin as a replay link does (it was cut or altered)");

    int size = 0;
    std::unique_ptr<char, FreeBlock> text(stbi_zlib_decode_malloc_guesssize_headerflag(
        packed.data(), static_cast<int>(packed.size()), 16 * 1024, &size, 1));
    if (!text) {
        const std::string reason = stbi_failure_reason() ? stbi_failure_reason() : "";
        throw damaged(reason == "outofmem" ? "it unpacks to more than a replay can be"
                                           : "it does not unpack (it was cut or altered)");
    }
    // stb's decoder stops at the end of the deflate data; the four bytes after it are the Adler-32
    // of what it unpacked to, which tells a link altered on the way from a whole one.
    const std::size_t used = packed.size() - 4;
    const auto* tail = reinterpret_cast<const unsigned char*>(packed.data() + used);
    const std::uint32_t stored = (std::uint32_t{tail[0]} << 24) | (tail[1] << 16) | (tail[2] << 8) | tail[3];
    if (stored != adler32(text.get(), static_cast<std::size_t>(size)))
        throw damaged("its check does not match (it was cut or altered)");

    std::istringstream in(std::string(text.get(), static_cast<std::size_t>(size)));
    return parseReplay(in, name);
}

bool isReplayLinkText(std::string_view text) {
    if (text.find(kReplayLinkMarker) != std::string_view::npos) return true;
    const std::string clean = cleanPayload(text);
    if (clean.size() < 8) return false;
    std::string head;
    unbase64url(clean.substr(0, 4), head);
    return head.size() >= 2 &&
           isZlibHeader(static_cast<unsigned char>(head[0]), static_cast<unsigned char>(head[1]));
}

std::optional<std::string> readReplayLinkText(std::istream& file) {
    // A replay file starts with its magic word or a comment; only other files are read whole.
    std::string text(64, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    const bool replayFile = text.rfind("fletchway-replay", 0) == 0 || text.rfind('#', 0) == 0;
    if (!replayFile) {
        char chunk[4096];
        while (text.size() <= kMaxReplayLinkFile && file.read(chunk, sizeof chunk).gcount() > 0)
            text.append(chunk, static_cast<std::size_t>(file.gcount()));
        if (text.size() <= kMaxReplayLinkFile && isReplayLinkText(text)) return text;
    }
    file.clear();
    file.seekg(0);
    return std::nullopt;
}

}  // namespace engine
