// Shared fixture of the engine core tests: a fresh Director whose assets are a temporary folder
// holding tiny images made here ("a.png" 4x4, "wide.png" 8x2, "sheet.png" 8x4 with the frames
// "f1.png" and "f2.png" of "sheet.plist"), plus helpers to tick and look at the draw list.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/assets.h"
#include "engine/assets/content_hash.h"
#include "engine/assets/texture.h"
#include "engine/core/director.h"
#include "engine/core/draw_list.h"
#include "engine/core/node.h"
#include "engine/core/random.h"

namespace coretest {

// A minimal PNG writer (stored deflate blocks), so the tests need no image library of their own.
inline void writePng(const std::filesystem::path& path, int w, int h, std::uint8_t red) {
    // Runs the bitwise CRC-32 from index `from` to the end of the buffer. The term `0u - (c & 1u)`
    // is all ones when the low bit is set and zero otherwise, so the polynomial is mixed in
    // without a branch.
    auto crc32 = [](const std::vector<std::uint8_t>& d, std::size_t from) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::size_t i = from; i < d.size(); ++i) {
            c ^= d[i];
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    auto be32 = [](std::vector<std::uint8_t>& o, std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) o.push_back(static_cast<std::uint8_t>(v >> s));
    };
    std::vector<std::uint8_t> raw;  // filter byte 0 + RGBA per row
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < w; ++x) raw.insert(raw.end(), {red, 255, 255, 255});
    }
    std::vector<std::uint8_t> z{0x78, 0x01};
    // Each stored block is a final-block flag, a little-endian length, its complement and then the
    // bytes, at most 65535 of them because the length has 16 bits. A 4x4 image has 4 rows of 1 +
    // 16 bytes, 68 in all, so its one block starts 01 44 00 BB FF. The `at == 0` test still gives
    // empty input one final block, and the break on `n == 0` then ends the loop.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        z.push_back(at + n >= raw.size() ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n & 0xFF));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        if (n == 0) break;
    }
    // The Adler-32 checksum that closes a zlib stream covers the uncompressed bytes, so it is
    // taken over `raw` and not over `z`.
    std::uint32_t s1 = 1, s2 = 0;
    for (std::uint8_t b : raw) {
        s1 = (s1 + b) % 65521;
        s2 = (s2 + s1) % 65521;
    }
    be32(z, (s2 << 16) | s1);
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length field counts the data alone, while the CRC covers type and data. That is why
    // `start` is taken after the length has been appended.
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        be32(out, static_cast<std::uint32_t>(data.size()));
        const std::size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        be32(out, crc32(out, start));
    };
    std::vector<std::uint8_t> ihdr;
    be32(ihdr, static_cast<std::uint32_t>(w));
    be32(ihdr, static_cast<std::uint32_t>(h));
    // Bit depth 8 and colour type 6 (RGBA), matching the four bytes per pixel in `raw`, then the
    // default compression and filter methods and no interlacing.
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // ASSERT_TRUE returns from the enclosing function on failure, which compiles only because
    // writePng returns void.
    ASSERT_TRUE(f.good()) << path;
}

// One folder per test process, written once.
inline const std::string& fixtureFolder() {
    // The static's initialiser runs on the first call; later calls return the same path without
    // touching the disk.
    static const std::string folder = [] {
        namespace fs = std::filesystem;
        // The process id keeps test processes that run at the same time out of each other's files.
        fs::path dir = fs::temp_directory_path() / ("fletch-core-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        writePng(dir / "a.png", 4, 4, 10);
        writePng(dir / "pressed.png", 4, 4, 20);
        writePng(dir / "wide.png", 8, 2, 30);
        writePng(dir / "sheet.png", 8, 4, 40);
        // This stream is a temporary, closed at the end of the statement, so the plist is complete
        // on disk when `hash` reads it back below.
        std::ofstream(dir / "sheet.plist")
            << R"({"frames": {"f1.png": {"frame": {"x":0,"y":0,"w":4,"h":4}},)"
               R"( "f2.png": {"frame": {"x":4,"y":0,"w":4,"h":4}}}, "meta": {"image": "sheet.png"}})";
        // The pack's manifest with each file's content hash, as the asset build writes it.
        std::ofstream manifest(dir / "manifest.txt");
        const auto hash = [&](const char* name) {
            std::ifstream in(dir / name, std::ios::binary);
            const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
            return " sha256=" + engine::sha256Hex(bytes);
        };
        // An image's line also gives its size, from the PNG's header.
        const auto size = [&](const char* name) {
            std::ifstream in(dir / name, std::ios::binary);
            const std::vector<std::uint8_t> b((std::istreambuf_iterator<char>(in)), {});
            const auto be32 = [&](std::size_t at) {
                return (b[at] << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
            };
            // Width and height sit at offsets 16 and 20, after the 8-byte signature and the 4-byte
            // length and type of IHDR. For wide.png this gives " size=8x2".
            return " size=" + std::to_string(be32(16)) + "x" + std::to_string(be32(20));
        };
        // Hashes and sizes are read back from the written files, so an image must be written above
        // before it is listed here.
        for (const char* image : {"a.png", "pressed.png", "wide.png", "sheet.png"})
            manifest << "image " << image << hash(image) << size(image) << "\n";
        manifest << "sheet sheet.plist" << hash("sheet.plist") << " f1.png f2.png\n";
        return dir.string();
    }();
    return folder;
}

class CoreTest : public ::testing::Test {
  protected:
    // A fixture that overrides this must call it before runScene(), since the reset would
    // otherwise hit the scene it had just started.
    void SetUp() override {
        auto& d = engine::Director::get();
        d.reset();
        d.setAssets(std::make_unique<engine::Assets>(fixtureFolder()));
    }
    // The Director and the random source outlive a single test, so both are put back here for the
    // next one.
    void TearDown() override {
        engine::Director::get().reset();
        engine::resetRandomSource();
    }

    engine::Director& director() { return engine::Director::get(); }

    // Runs a fresh scene and returns it.
    engine::Scene* runScene() {
        auto scene = std::make_unique<engine::Scene>();
        // The pointer is taken before the move, which leaves `scene` empty. The caller gets a
        // pointer it does not own.
        engine::Scene* raw = scene.get();
        director().runWithScene(std::move(scene));
        return raw;
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) director().tick();
    }
    // Builds a new list from the nodes as they stand, so a test sees a change to a node without
    // ticking first.
    engine::DrawList drawList() {
        engine::DrawList out;
        director().buildDrawList(out);
        return out;
    }
};

}  // namespace coretest
