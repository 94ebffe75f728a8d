/*
 * Builds bitmap-font labels and resource names from plain arguments, keeping no state between
 * calls. The two functions that create labels take their font from FontFile and set anchor and
 * scale themselves; the other label functions forward to them. Ownership passes to the caller,
 * except in AddTextToButton, which hands its label to the parent.
 */
#include "ui/Localise.h"

#include <cstdio>

#include "engine/core/director.h"

std::string Localise::FontFile(int size) {
    // A 32-bit int prints as at most 11 characters, so the name and its terminator need no more
    // than 20 bytes.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%d.fnt", "Absc", size);
    return buffer;
}

std::unique_ptr<engine::BitmapLabel> Localise::localisedLabel(const std::string& text, int size,
                                                              float scale) {
    auto label = engine::BitmapLabel::create(text, FontFile(size), 0.0f, engine::TextAlign::Left);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setScale(scale);
    return label;
}

std::unique_ptr<engine::BitmapLabel> Localise::localisedLabel(const std::string& text, int size,
                                                              const std::string& colourName, float scale) {
    (void)colourName;
    return localisedLabel(text, size, scale);
}

std::unique_ptr<engine::BitmapLabel> Localise::localisedLabelToWidth(const std::string& text, int size,
                                                                     float width, float scale) {
    (void)width;
    // The break width applies before scaling: a window 1000 wide breaks lines at 950 units, which
    // scale 0.5 shows at most 475 wide.
    const float lineWidth = engine::Director::get().getWinSize().width - 50.0f;
    auto label = engine::BitmapLabel::create(text, FontFile(size), lineWidth, engine::TextAlign::Center);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setScale(scale);
    return label;
}

std::unique_ptr<engine::BitmapLabel> Localise::localisedLabelToScreenWidth(const std::string& text, int size,
                                                                           float scale) {
    return localisedLabelToWidth(text, size, 0.0f, scale);
}

void Localise::AddTextToButton(const std::string& text, const engine::Node* button, const engine::Node* menu,
                               int zOrder, int size, float scale, engine::Node* parent, int tag) {
    auto label = localisedLabel(text, size, scale);
    // Menu (400, 300) plus button (0, -60) gives (400, 240), which fits only if the menu's
    // position is in the parent's coordinates.
    label->setPosition(menu->getPositionX() + button->getPositionX(),
                       menu->getPositionY() + button->getPositionY());
    parent->addChild(std::move(label), zOrder, tag);
}

std::string Localise::Image(const std::string& name) {
    return name + ".png";
}
