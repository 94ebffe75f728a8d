// Content hashes of asset files: SHA-256, written by the asset build into the manifest as 64
// lower-case hex digits, and compared with a file's bytes each time it is read from the asset
// folder, before anything decodes it. A damaged file, or one swapped for another valid file,
// fails with an AssetError naming it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// The SHA-256 of `size` bytes at `data`, as 64 lower-case hex digits.
std::string sha256Hex(const std::uint8_t* data, std::size_t size);
inline std::string sha256Hex(const std::vector<std::uint8_t>& bytes) {
    return sha256Hex(bytes.data(), bytes.size());
}

// True when `text` has the form of a content hash (64 lower-case hex digits).
bool isContentHash(const std::string& text);

// Throws AssetError naming `name` unless `bytes` hash to `expected` (no check when `expected` is
// empty: a file the manifest does not list).
void checkContentHash(const std::string& name, const std::vector<std::uint8_t>& bytes,
                      const std::string& expected);

}  // namespace engine
