// Where the player's own controls (pause, sound, share) sit in the frame: small square images in
// a top corner of the frame's safe area (clear of a phone's notch and rounded corners), outside the
// design area when a border there is wide enough to hold them, else over the scenery, never over a
// button or a label the game has placed.
//
//   ControlLayout layout;
//   layout.update(framePixels, design, safeArea, 2, placedByTheGame(scene));  // every frame
//   for (const Rect& slot : layout.slots()) ...draw, and hit-test taps
//
// Slots are in frame pixels, origin at the top left (as pointers arrive), in order: the first
// slot is the one nearest the corner. A layout keeps its place while it stays free, so the
// controls do not jump about as the game's texts come and go; it moves only when something the
// game placed comes under it, the frame changes or the number of controls does.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/base/geometry.h"

namespace engine {

class Node;

class ControlLayout {
  public:
    // A control's side and the gap around it, in design points (scaled with the design area).
    static constexpr float kSidePoints = 36.0f;
    static constexpr float kGapPoints = 6.0f;

    // `avoid`: boxes in design points (world space of the scene) that no control may cover.
    void update(Size framePixels, Size design, const Insets& safe, std::size_t count,
                const std::vector<Rect>& avoid);
    const std::vector<Rect>& slots() const { return slots_; }
    // The slot holding `pixel` (frame pixels, origin top left), or -1.
    int slotAt(Vec2 pixel) const;

  private:
    std::vector<Rect> slots_;
    Size frame_;
    Size design_;
    Insets safe_;
    std::vector<Rect> avoidPixels_;
};

// The world boxes of what the game has placed and shows: every visible button and every visible
// label with text in `scene`, in design points.
std::vector<Rect> placedByTheGame(const Node& scene);

}  // namespace engine
