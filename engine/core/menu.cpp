#include "engine/core/menu.h"

#include "engine/assets/assets.h"
#include "engine/core/director.h"

namespace engine {

namespace {
// A button image may be a whole file or a frame of a loaded sheet.
void show(Sprite& s, const std::string& name) {
    if (Director::get().assets().hasSpriteFrame(name))
        s.setFrame(name);
    else
        s.setImageFile(name);
}
}  // namespace

Button::Button(const std::string& normalImage, const std::string& pressedImage, Handler handler)
    : normalImage_(normalImage), pressedImage_(pressedImage), handler_(std::move(handler)) {
    show(*this, normalImage_);
    // Load the pressed image now, so a bad file fails when the screen is built, not on a touch.
    if (!pressedImage_.empty() && pressedImage_ != normalImage_ &&
        !Director::get().assets().hasSpriteFrame(pressedImage_))
        Director::get().assets().preloadTexture(pressedImage_);
}

std::unique_ptr<Button> Button::create(const std::string& normalImage, const std::string& pressedImage,
                                       Handler handler) {
    return std::make_unique<Button>(normalImage, pressedImage, std::move(handler));
}

void Button::setPressed(bool pressed) {
    if (pressed == pressed_) return;
    pressed_ = pressed;
    const std::string& image = (pressed && !pressedImage_.empty()) ? pressedImage_ : normalImage_;
    if (image != getImageName()) show(*this, image);
}

void Button::activate() {
    if (handler_) {
        // The handler may remove this button (it is destroyed at the end of the tick), so keep
        // the function alive on the stack while it runs.
        Handler h = handler_;
        h(this);
    }
}

Menu::Menu() = default;

}  // namespace engine
