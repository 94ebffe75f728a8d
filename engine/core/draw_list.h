// The draw list: what the Director hands a renderer each frame. One textured quad per sprite or
// glyph, in draw order, already transformed to window design points.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

struct Texture;

struct Vertex {
    float x = 0, y = 0;  // window design points, origin bottom left
    float u = 0, v = 0;  // texture coordinates, 0..1, v = 0 at the image's top row
    std::uint8_t r = 255, g = 255, b = 255, a = 255;  // tint and opacity (straight alpha)
};

struct Quad {
    const Texture* texture = nullptr;  // lives at least until the frame is drawn
    Vertex v[4];                       // bottom left, bottom right, top right, top left
    bool bleeds = false;               // drawn into the frame's borders too; else clipped to the design area
    // The inlay group of the node that made the quad (0: none) and whether that node is the
    // group's board (see Node::setInlay).
    std::uint32_t inlay = 0;
    bool inlayBoard = false;
};

using DrawList = std::vector<Quad>;

}  // namespace engine
