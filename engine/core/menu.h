// Menus of image buttons.
//
// A Button shows its normal image, and its pressed image while a touch that began on it stays on
// it; its handler runs, receiving the button, when that touch ends on it. A Button receives
// touches only as a child of a Menu, and only while it, the menu and all their ancestors are
// visible and both are enabled. A Menu has no content of its own (content size 0, so its anchor
// has no effect): a button's position is relative to the menu's position, and the menu's scale
// scales its buttons' offsets and sizes.
//
// Usage:
//   auto menu = std::make_unique<Menu>();
//   Button* b = menu->addButton(Button::create("butcont.png", "butcontpressed.png",
//                                              [this](Button*) { Continue(); }));
//   b->setPosition(0, 50);  layer->addChild(std::move(menu), 1020, tag);
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/sprite.h"

namespace engine {

class Button : public Sprite {
  public:
    using Handler = std::function<void(Button*)>;

    Button(const std::string& normalImage, const std::string& pressedImage, Handler handler);
    static std::unique_ptr<Button> create(const std::string& normalImage, const std::string& pressedImage,
                                          Handler handler);

    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }

    // Shows the pressed image (true) or the normal one (false).
    void setPressed(bool pressed);
    bool isPressed() const { return pressed_; }

    // Runs the handler (what a completed tap does).
    void activate();

    const std::string& getNormalImage() const { return normalImage_; }
    const std::string& getPressedImage() const { return pressedImage_; }

  private:
    std::string normalImage_;
    std::string pressedImage_;
    Handler handler_;
    bool enabled_ = true;
    bool pressed_ = false;
};

class Menu : public Node {
  public:
    Menu();
    Button* addButton(std::unique_ptr<Button> button) { return addChild(std::move(button)); }

    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }

  private:
    bool enabled_ = true;
};

}  // namespace engine
