// Occlusion: which parts of a draw list's quads would change no pixel, and how many pixels a list
// draws (its overdraw).
//
// A quad is opaque when its image has no alpha (PixelFormat::Rgb; a quad without image is a flat
// colour) and all four corners are at full opacity: each pixel it draws then replaces what was
// there. An axis-aligned quad at full opacity whose image has alpha covers what lies under the
// opaque areas of its image (Texture::opaqueAreas), less one texel all round, where linear
// filtering could still read a texel that is not opaque. These covers, the largest few of those
// above, cut the area a quad draws: a quad inside them is left out, and an axis-aligned quad of one
// colour is cut into the pieces around them (at most a few), its texture coordinates following.
// Such a quad also draws only within its image's drawn areas (Texture::drawnAreas) and one texel
// around them, since every other texel it shows is fully transparent. Areas are in window design
// points, clipped to the design area (where the renderer's scissor clips every quad that does not
// bleed) or to the frame (for bleeding quads), so a pixel centre left out is drawn by its cover or
// would have been left as it was. The picture stays the same, but for the filter's rounding at a
// cut quad's texels, at most one step of a colour channel.
#pragma once

#include <vector>

#include "engine/base/geometry.h"
#include "engine/core/draw_list.h"

namespace engine {

bool isOpaqueQuad(const Quad& quad);
bool isAxisAligned(const Quad& quad);
bool sameColours(const Quad& quad);  // all four corners of one colour and opacity
// Whether u runs with x alone and v with y alone across an axis-aligned quad.
bool texelsAlongEdges(const Quad& quad);

// A rectangle by its edges: pieces cut from one another share edges bit for bit, so a pixel centre
// on a shared edge is drawn by exactly one of them.
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x1 > x0 && y1 > y0); }
    float area() const { return empty() ? 0.0f : (x1 - x0) * (y1 - y0); }
};
Box boxOf(const Rect& r);
Box intersection(const Box& a, const Box& b);
// Appends to `out` what is left of `piece` once `cut` is taken away: at most four boxes, none
// overlapping another.
void subtract(const Box& piece, const Box& cut, std::vector<Box>& out);
// `q`, axis-aligned and of one colour, cut to the design box `b`, its texture coordinates
// following (u runs with x and v with y).
Quad cutTo(const Quad& q, const Box& b);

// Where quads can draw, in design points: the design area, and the whole frame (for bleeding quads)
// as the renderer places the design area in it (the show-all viewport rounded to whole pixels).
struct DrawableAreas {
    Rect design;
    Rect frame;
};
DrawableAreas drawableAreas(Size framePixels, Size design, const Insets& safe = {});

// The area `quad` draws: its bounding box clipped to where it can draw (empty when outside).
Rect drawnArea(const Quad& quad, const DrawableAreas& areas);

// hidden[i] is true when nothing is left to draw of quad i.
std::vector<bool> findHiddenQuads(const DrawList& quads, const DrawableAreas& areas);

// The quads to draw, in order: the hidden ones left out, and an axis-aligned quad of one colour
// replaced by the pieces of it left to draw (one after the other, where it stood).
void visibleQuads(const DrawList& quads, const DrawableAreas& areas, DrawList& out);

// Pixels drawn (the areas of what visibleQuads() keeps) divided by the pixels of the frame: 1 when
// every pixel is drawn once. The renderer's clear of the frame is not counted.
double overdraw(const DrawList& quads, const DrawableAreas& areas);
// The same for quads that are drawn as they stand (visibleQuads()'s output): their areas summed.
double pixelShare(const DrawList& drawn, const DrawableAreas& areas);

// Whether `quad`, with nothing above it, draws every pixel within `r` (design points): `r` lies in
// its drawn area and, where visibleQuads() keeps only its image's drawn areas, inside those.
bool drawsAllOf(const Quad& quad, const Rect& r, const DrawableAreas& areas);

}  // namespace engine
