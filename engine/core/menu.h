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
//
// Keyboard: a button may answer to keys (setKeys); pressing one of them runs its handler exactly
// as a completed tap does, and only while the button would take a touch. The buttons without keys
// in menus of a higher z-order than every menu holding buttons with keys (all of them on a screen
// with no keyed buttons: a menu screen; a panel or menu over a game's controls, but not a button
// beside the controls) share a keyboard focus, drawn as a gold frame
// around the focused button: the arrow keys move it and Enter presses the focused button. The
// focus starts on the first button of the topmost menu, shows from the first arrow key or Enter
// and hides when a touch begins. See KeyboardFocus below.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    // Whether the button, its menu and their ancestors are visible and both are enabled: when it
    // takes touches and key presses.
    bool takesInput() const;

    // The keys that press this button (engine key codes, keys.h).
    void setKeys(std::vector<int> keyCodes) { keys_ = std::move(keyCodes); }
    const std::vector<int>& getKeys() const { return keys_; }
    bool answersTo(int keyCode) const;

    // Drawn with the focus frame; set by KeyboardFocus.
    void setFocused(bool focused) { focused_ = focused; }
    bool isFocused() const { return focused_; }

    void appendQuads(const AffineTransform& toWorld, DrawList& out) const override;

    const std::string& getNormalImage() const { return normalImage_; }
    const std::string& getPressedImage() const { return pressedImage_; }

  private:
    std::string normalImage_;
    std::string pressedImage_;
    Handler handler_;
    bool enabled_ = true;
    bool pressed_ = false;
    bool focused_ = false;
    std::vector<int> keys_;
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

// The keyboard's side of the menus, owned by the Director. Each call gets the buttons that take
// input now, topmost first.
class KeyboardFocus {
  public:
    // A key press: Enter and the arrow keys go to the focus while there are buttons it can visit;
    // any other key, and those when there are none, press the topmost button that answers to it.
    void keyPressed(const std::vector<Button*>& buttons, int keyCode);
    // After a tick while shown: keeps the focus on a button it can visit (the first of the topmost
    // menu when the one it was on is gone), so a new screen or menu shows it at once.
    void refresh(const std::vector<Button*>& buttons);
    void hide();
    void forget(const Node* node);
    bool isShown() const { return shown_; }
    Button* focused() const { return focused_; }

  private:
    void focusOn(Button* button);

    Button* focused_ = nullptr;
    bool shown_ = false;
};

}  // namespace engine
