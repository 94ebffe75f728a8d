// Fixture files for the asset, label and store tests: a fresh temporary folder per test holding
// tiny PNGs (written with stb_image_write), a small BMFont text font with its page, and sheets.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/assets.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace assettest {

namespace fs = std::filesystem;

// The id of a process that has ended (-1 when none could be started): it names no running process.
inline pid_t endedProcessId() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return child;
}

// A folder under the system temp folder, removed when the fixture ends.
class TempFolder {
  public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path_ = fs::temp_directory_path() /
                ("fletch-h3-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    void write(const std::string& name, const std::string& bytes) const {
        const fs::path p = path_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A w x h RGBA PNG whose pixel (x, y) is (x*16, y*16, 7, 255 - x).
    void writePng(const std::string& name, int w, int h) const {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
                p[0] = static_cast<std::uint8_t>(x * 16), p[1] = static_cast<std::uint8_t>(y * 16), p[2] = 7;
                p[3] = static_cast<std::uint8_t>(255 - x);
            }
        const fs::path p = path_ / name;
        fs::create_directories(p.parent_path());
        ASSERT_NE(stbi_write_png(p.c_str(), w, h, 4, px.data(), w * 4), 0) << p;
    }

  private:
    fs::path path_;
};

// A font with 'A', 'B' and space: line height 10, a 16x8 page, kerning A->B of -2.
// "AB" is 8 - 2 + 7 = 13 wide; "AB AB" is 13 + 4 + 13 = 30.
inline const char* kTinyFnt =
    "info face=\"Tiny Test\" size=8 bold=0 italic=0 charset=\"\" unicode=1 padding=0,0,0,0 spacing=1,1\r\n"
    "common lineHeight=10 base=8 scaleW=16 scaleH=8 pages=1 packed=0\r\n"
    "page id=0 file=\"tiny_0.png\"\r\n"
    "chars count=3\r\n"
    "char id=65   x=0 y=0 width=6 height=8 xoffset=1 yoffset=2 xadvance=8 page=0 chnl=15\r\n"
    "char id=66   x=8 y=0 width=6 height=7 xoffset=0 yoffset=1 xadvance=7 page=0 chnl=15\r\n"
    "char id=32   x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=4 page=0 chnl=15\r\n"
    "kernings count=1\r\n"
    "kerning first=65 second=66 amount=-2\r\n";

inline void writeTinyFont(const TempFolder& dir, const std::string& prefix = "") {
    dir.write(prefix + "tiny.fnt", kTinyFnt);
    dir.writePng(prefix + "tiny_0.png", 16, 8);
}

// Runs `fn`, expecting an AssetError whose message names `file` and contains `fault`.
inline void expectAssetError(const std::function<void()>& fn, const std::string& file,
                             const std::string& fault) {
    try {
        fn();
        ADD_FAILURE() << "no error; expected one naming " << file << " with \"" << fault << "\"";
    } catch (const engine::AssetError& e) {
        const std::string msg = e.what();
        EXPECT_EQ(e.file(), file) << msg;
        EXPECT_NE(msg.find("\"" + file + "\""), std::string::npos) << msg;
        EXPECT_NE(msg.find(fault), std::string::npos) << msg;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not an AssetError: " << e.what();
    }
}

}  // namespace assettest
