#include "engine/core/menu.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/assets.h"
#include "engine/assets/texture.h"
#include "engine/core/director.h"
#include "engine/core/draw_list.h"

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

bool Button::takesInput() const {
    const auto* menu = dynamic_cast<const Menu*>(getParent());
    if (!menu || !enabled_ || !menu->isEnabled()) return false;
    for (const Node* n = this; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

bool Button::answersTo(int keyCode) const {
    return std::find(keys_.begin(), keys_.end(), keyCode) != keys_.end();
}

namespace {

// The focus frame: a gold band with a navy edge, in window points, just outside the button.
constexpr float kFrameGap = 2.0f;
constexpr float kFrameGold = 3.0f;
constexpr float kFrameEdge = 1.0f;
constexpr Color3B kGold{255, 210, 63};
constexpr Color3B kNavy{29, 53, 87};

// Never destroyed: the renderer may still hold its upload when the program ends.
const Texture* whitePixel() {
    static const Texture* white = new Texture("(focus frame)", 1, 1, {255, 255, 255, 255});
    return white;
}

void appendBox(float x0, float y0, float x1, float y1, Color3B c, DrawList& out) {
    Quad q;
    q.texture = whitePixel();
    const Vec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) q.v[i] = Vertex{corners[i].x, corners[i].y, 0.5f, 0.5f, c.r, c.g, c.b, 255};
    out.push_back(q);
}

// A rectangular ring of width `w` whose inside is the rectangle (x0, y0)-(x1, y1).
void appendRing(float x0, float y0, float x1, float y1, float w, Color3B c, DrawList& out) {
    appendBox(x0 - w, y0 - w, x1 + w, y0, c, out);
    appendBox(x0 - w, y1, x1 + w, y1 + w, c, out);
    appendBox(x0 - w, y0, x0, y1, c, out);
    appendBox(x1, y0, x1 + w, y1, c, out);
}

}  // namespace

void Button::appendQuads(const AffineTransform& toWorld, DrawList& out) const {
    Sprite::appendQuads(toWorld, out);
    if (!focused_) return;
    const Size size = getContentSize();
    const Rect box = toWorld.applyToRect(Rect(0, 0, size.width, size.height));
    const float x0 = box.getMinX() - kFrameGap, y0 = box.getMinY() - kFrameGap;
    const float x1 = box.getMaxX() + kFrameGap, y1 = box.getMaxY() + kFrameGap;
    appendRing(x0, y0, x1, y1, kFrameGold, kGold, out);
    appendRing(x0 - kFrameGold, y0 - kFrameGold, x1 + kFrameGold, y1 + kFrameGold, kFrameEdge, kNavy, out);
}

Menu::Menu() = default;

namespace {

bool isMenuKey(int code) {
    return code == kKeyEnter || code == kKeyUp || code == kKeyDown || code == kKeyLeft || code == kKeyRight;
}

// The buttons the focus visits: those without keys, in menus whose z-order is above that of
// every menu holding a button with keys (all of them when no button has keys).
std::vector<Button*> focusable(const std::vector<Button*>& topmostFirst) {
    bool keyed = false;
    int controlsZ = 0;
    for (const Button* b : topmostFirst) {
        if (b->getKeys().empty()) continue;
        const int z = b->getParent()->getLocalZOrder();
        controlsZ = keyed ? std::max(controlsZ, z) : z;
        keyed = true;
    }
    std::vector<Button*> out;
    for (Button* b : topmostFirst) {
        if (b->getKeys().empty() && (!keyed || b->getParent()->getLocalZOrder() > controlsZ))
            out.push_back(b);
    }
    return out;
}

// The first button (in the order they were added) of the topmost menu.
Button* firstOfTopMenu(const std::vector<Button*>& candidates) {
    const Node* menu = candidates.front()->getParent();
    for (const Node* child : menu->getChildren()) {
        for (Button* b : candidates)
            if (b == child) return b;
    }
    return candidates.front();
}

Vec2 centre(const Button* b) {
    const Rect r = b->getWorldBoundingBox();
    return Vec2(r.getMidX(), r.getMidY());
}

// The nearest button in the arrow's direction, favouring those straight ahead; `from` when
// there is none.
Button* neighbour(Button* from, const std::vector<Button*>& candidates, int code) {
    const Vec2 dir = code == kKeyUp     ? Vec2(0, 1)
                     : code == kKeyDown ? Vec2(0, -1)
                     : code == kKeyLeft ? Vec2(-1, 0)
                                        : Vec2(1, 0);
    const Vec2 c = centre(from);
    Button* best = from;
    float bestScore = 0;
    for (Button* b : candidates) {
        if (b == from) continue;
        const Vec2 p = centre(b);
        const float dx = p.x - c.x, dy = p.y - c.y;
        const float ahead = dx * dir.x + dy * dir.y;
        if (ahead < 1.0f) continue;
        const float aside = std::fabs(dx * dir.y - dy * dir.x);
        const float score = ahead + 2.0f * aside;
        if (best == from || score < bestScore) {
            best = b;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace

void KeyboardFocus::keyPressed(const std::vector<Button*>& buttons, int keyCode) {
    const std::vector<Button*> candidates = focusable(buttons);
    if (isMenuKey(keyCode) && !candidates.empty()) {
        const bool wasShown = shown_;
        shown_ = true;
        Button* current = std::find(candidates.begin(), candidates.end(), focused_) != candidates.end()
                              ? focused_
                              : firstOfTopMenu(candidates);
        if (keyCode == kKeyEnter) {
            focusOn(current);
            current->activate();
        } else {
            focusOn(wasShown ? neighbour(current, candidates, keyCode) : current);
        }
        return;
    }
    for (Button* b : buttons) {
        if (b->answersTo(keyCode)) {
            b->activate();
            return;
        }
    }
}

void KeyboardFocus::refresh(const std::vector<Button*>& buttons) {
    if (!shown_) return;
    const std::vector<Button*> candidates = focusable(buttons);
    if (candidates.empty()) {
        focusOn(nullptr);
    } else if (std::find(candidates.begin(), candidates.end(), focused_) == candidates.end()) {
        focusOn(firstOfTopMenu(candidates));
    }
}

void KeyboardFocus::hide() {
    shown_ = false;
    if (focused_) focused_->setFocused(false);
}

void KeyboardFocus::forget(const Node* node) {
    if (node == focused_) focused_ = nullptr;
}

void KeyboardFocus::focusOn(Button* button) {
    if (focused_ && focused_ != button) focused_->setFocused(false);
    focused_ = button;
    if (focused_) focused_->setFocused(shown_);
}

}  // namespace engine
