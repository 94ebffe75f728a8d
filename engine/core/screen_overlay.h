// ScreenOverlay: the one layer the engine draws over the running scene, outside the scene graph:
// short notices to the player ("your save could not be written") and full-frame screens such as a
// pause. It is no node, so nothing the game's rules read (nodes, dump, touches) changes while it
// shows; only the picture does.
//
// The Director owns one (Director::overlay()) and appends its quads after the running scene in
// every draw list it builds, so every shell and the headless screenshots draw it alike. Sizes are
// in frame pixels, so a notice reads the same in a small window and on a phone's large frame:
//
//   ScreenOverlay& overlay = Director::get().overlay();
//   overlay.setFont("Absc50.fnt");                    // once, at launch: a bitmap font of the pack
//   overlay.show({"Your progress could not be saved"}, ScreenOverlay::Style::Notice);
//   overlay.show({"PAUSED", "Tap to go on"}, ScreenOverlay::Style::FullFrame);
//   overlay.hide();
//
// - Notice: a dark box at the bottom edge of the design area, its lines centred in it.
// - FullFrame: the whole frame dimmed (the borders too), the lines centred on it, the first one
//   larger.
// - Images (setImages): small pictures at places in the frame, drawn over all of it and into the
//   borders, whether or not a notice or screen shows: the player's controls.
// Lines are drawn in the font's own colours, wrapped to the design area; characters it lacks are
// skipped. Whoever shows the overlay hides it (the shells' Host hides a notice at the
// next input or after a few seconds). Until a font is set, or when it cannot be loaded, only the
// dim layer is drawn.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/core/draw_list.h"

namespace engine {

class BitmapFont;

class ScreenOverlay {
  public:
    enum class Style { Notice, FullFrame };

    // The bitmap font's file name, looked up in the Director's assets the first time it is drawn.
    void setFont(std::string fontFile);
    void show(std::vector<std::string> lines, Style style);
    void hide();
    // An image of the asset pack (Assets::image) drawn at `pixels`: frame pixels, origin at the
    // top left of the frame (as pointers arrive).
    struct Image {
        std::string file;
        Rect pixels;
        bool operator==(const Image&) const = default;
    };
    void setImages(std::vector<Image> images);
    const std::vector<Image>& images() const { return images_; }
    bool shown() const { return shown_; }
    Style style() const { return style_; }
    const std::vector<std::string>& lines() const { return lines_; }

    // Appends the overlay's quads (nothing when hidden) for a frame of `framePixels` showing the
    // design area `design` ("show all"), in design points like the rest of the draw list.
    void appendTo(DrawList& out, Size framePixels, Size design, const Insets& safe = {}) const;
    // The font the lines are drawn in, loaded on the first call (nullptr when it cannot be).
    const BitmapFont* font() const;

  private:
    void appendLines(DrawList& out, Size framePixels, Size design, const Insets& safe) const;
    void appendImages(DrawList& out, Size framePixels, Size design, const Insets& safe) const;

    std::string fontFile_;
    mutable std::shared_ptr<const BitmapFont> font_;
    mutable bool fontFailed_ = false;
    std::vector<std::string> lines_;
    Style style_ = Style::Notice;
    bool shown_ = false;
    std::vector<Image> images_;
};

}  // namespace engine
