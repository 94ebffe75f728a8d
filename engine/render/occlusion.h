// Occlusion: which quads of a draw list would change no pixel because opaque quads drawn after
// them cover them whole, and how many pixels a list draws (its overdraw).
//
// A quad is opaque when its image has no alpha (PixelFormat::Rgb; a quad without image is a flat
// colour) and all four corners are at full opacity: each pixel it draws then replaces what was
// there. A quad is hidden when the area it draws lies inside the area of one opaque, axis-aligned
// quad later in the list. Areas are in window design points, clipped to the design area (where the
// renderer's viewport clips every quad), so a pixel centre inside the hidden quad is inside its
// cover too and the picture stays the same to the bit.
#pragma once

#include <vector>

#include "engine/base/geometry.h"
#include "engine/core/draw_list.h"

namespace engine {

bool isOpaqueQuad(const Quad& quad);

// Where quads can draw, in design points: the design area, and the whole frame (for bleeding quads)
// as the renderer places the design area in it (the show-all viewport rounded to whole pixels).
struct DrawableAreas {
    Rect design;
    Rect frame;
};
DrawableAreas drawableAreas(Size framePixels, Size design, const Insets& safe = {});

// The area `quad` draws: its bounding box clipped to where it can draw (empty when outside).
Rect drawnArea(const Quad& quad, const DrawableAreas& areas);

// hidden[i] is true when quad i is covered whole by an opaque quad above it.
std::vector<bool> findHiddenQuads(const DrawList& quads, const DrawableAreas& areas);

// The quads to draw, in order: the hidden ones left out, and an axis-aligned quad of one colour
// cut short where covers spanning it whole lie over one of its ends (its texture coordinates
// following the cut), so it draws no pixel twice that a cover replaces.
void visibleQuads(const DrawList& quads, const DrawableAreas& areas, DrawList& out);

// Pixels drawn (the areas of the visible quads, cut as visibleQuads() cuts them) divided by the pixels of the
// frame: 1 when every pixel is drawn once. The renderer's clear of the frame is not counted.
double overdraw(const DrawList& quads, const DrawableAreas& areas);

}  // namespace engine
