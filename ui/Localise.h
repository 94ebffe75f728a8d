// Localise: factory of the screens' bitmap-font texts. A localised label is a bitmap-font label in
// the font file "Absc<size>.fnt", anchored at its centre and shown at a uniform scale. The text is
// shown as given. The label functions return the new label; the caller places it and adds it.
#pragma once

#include <memory>
#include <string>

#include "engine/core/label.h"
#include "engine/core/node.h"

class Localise {
  public:
    Localise() = delete;

    // "Absc" + size + ".fnt": the font file of a localised label of `size`.
    static std::string FontFile(int size);

    // One line per line of `text`, no automatic breaking, lines left-aligned.
    static std::unique_ptr<engine::BitmapLabel> localisedLabel(const std::string& text, int size,
                                                               float scale);
    // The same label; the colour name is accepted for the callers' sake and changes nothing.
    static std::unique_ptr<engine::BitmapLabel> localisedLabel(const std::string& text, int size,
                                                               const std::string& colourName, float scale);
    // Lines centred and broken at (window width - 50) in the label's own units, then scaled.
    // `width` is accepted and changes nothing.
    static std::unique_ptr<engine::BitmapLabel> localisedLabelToWidth(const std::string& text, int size,
                                                                      float width, float scale);
    static std::unique_ptr<engine::BitmapLabel> localisedLabelToScreenWidth(const std::string& text, int size,
                                                                            float scale);

    // Puts a localised label at the button's centre (menu position + button position, read now)
    // and adds it to `parent`, not to the button, with `zOrder` and `tag`.
    static void AddTextToButton(const std::string& text, const engine::Node* button, const engine::Node* menu,
                                int zOrder, int size, float scale, engine::Node* parent, int tag);

    // `name` + ".png".
    static std::string Image(const std::string& name);
};
