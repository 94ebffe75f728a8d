/*
 * Builds a label with its animation already attached and hands it to the parent.
 */
#include "ui/SharedHelpers.h"

#include "engine/core/action.h"
#include "engine/core/label.h"

void SharedHelpers::AnimatedText1(const std::string& text, engine::Vec2 position, engine::Node* parent,
                                  float scale) {
    auto label = engine::BitmapLabel::create(text, "AB64.fnt", 0.0f, engine::TextAlign::Left);
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(position);
    label->setScale(scale * 0.1f);
    // The steps run in turn: at scale 1 the label grows from 0.1 to 2.0 before the fade starts.
    label->runAction(engine::sequence(engine::scaleTo(0.5f, 2.0f * scale), engine::fadeOut(1.0f)));
    parent->addChild(std::move(label), 1000);
}
