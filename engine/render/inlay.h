// Inlays: a board and the quads lying on it (its riders: the other quads of its inlay group, see
// Node::setInlay) drawn in one pass while they fade together.
//
// While the riders follow the board in the draw list, lie within what it draws, do not bleed and
// share its opacity a on every corner, each pixel under them becomes
//     a·R + (1 − a·r)·(a·B + (1 − a·b)·scene)
// (R, r: the riders' premultiplied colour and coverage, composited at full opacity; B, b: the
// board's). With a picture of the riders (R, r) at hand, that is one quad: the board's, whose
// fragment mixes its own texel with the picture's, blended as every translucent quad is. So the
// riders' pixels are drawn once into the picture, and again only when they change, instead of
// once a frame through the fade. The pixels are the separate draws' up to 8-bit rounding, wherever
// no two riders overlap with partial coverage (the glyphs of a text do not).
//
// planInlays() decides, without GL, what a frame draws: the renderer draws its output and keeps
// the pictures it lists; the frame bench counts the same. At full opacity (a board at rest) the
// quads are drawn on their own, as ever, and the picture is listed all the same, so that it is
// ready before the fade's first frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/draw_list.h"
#include "engine/render/occlusion.h"

namespace engine {

struct InlayPicture {
    std::uint32_t group = 0;
    DrawList riders;           // in draw order, at full opacity, inlay marks cleared
    Rect bounds;               // the design points they draw, within the board's
    std::vector<Box> areas;    // the same more closely: boxes around overlapping riders
    std::size_t board = 0;     // the board's place in the list planned
    bool drawnFromIt = false;  // the frame draws its board from it (below full opacity)
};

// `out`: `quads` in order, where a group drawn from its picture stands as its board's quad alone,
// cut where its riders draw (those pieces keep their inlay marks: drawn with the picture), and
// every other quad with its inlay marks cleared.
// `pictures`: every group that may be drawn so (its board alone, its riders right after it, all
// inside it, none bleeding, one opacity), by its board's place.
void planInlays(const DrawList& quads, const DrawableAreas& areas, DrawList& out,
                std::vector<InlayPicture>& pictures);

}  // namespace engine
