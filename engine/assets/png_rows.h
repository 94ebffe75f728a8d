// PngRows: a PNG's pixel rows decoded one at a time, top first, each as 8-bit channels the way
// stb_image lays out an image it is asked for with `channels` (1 grey, 2 grey+alpha, 3 RGB,
// 4 RGBA): palettes and transparency keys applied, grey of fewer bits scaled to 8, and channels
// added or dropped as stb_image does (grey from colour as its luma). So a caller can pack each row
// into its final form and hold no whole 8-bit image, nor the whole inflated file, beside it.
//
//   if (PngRows::reads(bytes)) { PngRows rows(name, bytes, 4); for (...) use(rows.next()); }
//
// Interlaced and 16-bit images, and Apple's variant, are not read (reads() is false): those decode
// whole. `bytes` must have passed checkPngStructure and outlive the reader. next() throws
// AssetError naming the file when its image data is damaged or ends early.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/inflate.h"

namespace engine {

class PngRows {
  public:
    static bool reads(const std::vector<std::uint8_t>& bytes);
    PngRows(std::string name, const std::vector<std::uint8_t>& bytes, int channels);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint8_t* next();

  private:
    void expand();  // raw_ (unfiltered) into row_

    std::string name_;
    const std::vector<std::uint8_t>& bytes_;
    std::size_t chunk_ = 8;  // where the next chunk to look at for image data starts
    Inflater inflater_;
    int width_ = 0, height_ = 0, depth_ = 8, colour_ = 0, channels_ = 4;
    int samples_ = 1;           // a pixel's samples in the file (1 for a palette index)
    std::size_t rowBytes_ = 0;  // a row's bytes in the file, its filter byte aside
    std::size_t step_ = 1;      // bytes between a byte and the one its filter predicts it from
    std::array<std::uint8_t, 256 * 4> palette_{};
    bool hasKey_ = false;  // a tRNS colour (grey or RGB) that is transparent
    std::array<std::uint8_t, 3> key_{};
    std::vector<std::uint8_t> raw_, previous_, row_;
    int rowsDone_ = 0;
};

}  // namespace engine
