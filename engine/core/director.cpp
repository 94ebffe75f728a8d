#include "engine/core/director.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/assets.h"
#include "engine/assets/true_type_font.h"
#include "engine/audio/sound_player.h"
#include "engine/core/draw_list.h"
#include "engine/core/menu.h"
#include "engine/store/key_value_store.h"

namespace engine {

namespace {
constexpr const char* kDefaultAssetFolder = "assets";

// NaN fails the comparisons and infinity fails isfinite, so a size that passes can be divided by.
bool validSize(Size s) {
    return s.width > 0.0f && s.height > 0.0f && std::isfinite(s.width) && std::isfinite(s.height);
}

// Visits visible nodes topmost first: the reverse of the draw order.
template <class F>
void visitTopmostFirst(Node* node, F& f) {
    // Hiding a node hides its whole subtree from this walk, and so from touches and focus.
    if (!node->isVisible()) return;
    const std::vector<Node*>& children = node->getChildren();
    // Relies on the children being sorted by z order. For children at z -1, 0 and 2 the visit
    // order is 2, 0, the node itself, then -1.
    std::size_t i = children.size();
    while (i > 0 && children[i - 1]->getLocalZOrder() >= 0) visitTopmostFirst(children[--i], f);
    f(node);
    while (i > 0) visitTopmostFirst(children[--i], f);
}

// The buttons that take input now, topmost first.
std::vector<Button*> liveButtons(Scene* scene) {
    std::vector<Button*> out;
    if (!scene) return out;
    auto collect = [&](Node* n) {
        if (auto* b = dynamic_cast<Button*>(n); b && b->takesInput()) out.push_back(b);
    };
    visitTopmostFirst(scene, collect);
    return out;
}

// A node at opacity 0 adds no quads of its own: under premultiplied blending a quad of alpha 0
// changes no pixel, so leaving it out keeps the picture and spares the renderer. Its children
// still draw (opacity does not cascade), so only a transparent node without children is passed
// over as a whole.
void appendTree(const Node* node, const AffineTransform& parentToWorld, DrawList& out) {
    if (!node->isVisible()) return;
    const bool drawsItself = node->getOpacity() > 0;
    if (!drawsItself && node->getChildrenCount() == 0) return;
    const AffineTransform toWorld = node->getNodeToParentTransform().then(parentToWorld);
    const std::vector<Node*>& children = node->getChildren();
    std::size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        appendTree(children[i], toWorld, out);
    if (drawsItself) {
        const std::size_t first = out.size();
        node->appendQuads(toWorld, out);
        if (node->bleeds())
            for (std::size_t q = first; q < out.size(); ++q) out[q].bleeds = true;
        if (node->inlayGroup() != 0) {
            for (std::size_t q = first; q < out.size(); ++q) {
                out[q].inlay = node->inlayGroup();
                out[q].inlayBoard = node->isInlayBoard();
            }
        }
    }
    for (; i < children.size(); ++i) appendTree(children[i], toWorld, out);
}

}  // namespace

Viewport computeShowAllViewport(Size frame, Size design, const Insets& safe) {
    Viewport vp;
    // Insets that are not sizes, or leave no room, are taken as none.
    const auto valid = [](float v) { return std::isfinite(v) && v >= 0.0f; };
    const bool useSafe = valid(safe.left) && valid(safe.top) && valid(safe.right) && valid(safe.bottom) &&
                         safe.left + safe.right < frame.width && safe.top + safe.bottom < frame.height;
    const Insets in = useSafe ? safe : Insets{};
    const Size room(frame.width - in.left - in.right, frame.height - in.top - in.bottom);
    if (!validSize(frame) || !validSize(design) || !validSize(room)) {
        vp.scale = 0.0f;  // nothing can be shown; frameToDesign maps no pixel
        return vp;
    }
    vp.scale = std::min(room.width / design.width, room.height / design.height);
    vp.width = design.width * vp.scale;
    vp.height = design.height * vp.scale;
    vp.x = in.left + (room.width - vp.width) * 0.5f;
    vp.y = in.top + (room.height - vp.height) * 0.5f;
    return vp;
}

std::optional<Vec2> frameToDesign(Vec2 px, Size frame, Size design, FrameArea area, const Insets& safe) {
    const Viewport vp = computeShowAllViewport(frame, design, safe);
    if (vp.scale <= 0.0f) return std::nullopt;
    const bool inside = px.x >= vp.x && px.x <= vp.x + vp.width && px.y >= vp.y && px.y <= vp.y + vp.height;
    if (area == FrameArea::DesignOnly && !inside) return std::nullopt;
    return Vec2((px.x - vp.x) / vp.scale, design.height - (px.y - vp.y) / vp.scale);
}

struct Director::InputEvent {
    InputKind kind;
    Vec2 point;
    int key = 0;
};

// Created on the first call and destroyed at program exit, where the destructor still tears the
// scenes down in order.
Director& Director::get() {
    static Director director;
    return director;
}

Director::Director()
    : store_(std::make_unique<MemoryStore>()),
      sound_(std::make_unique<RecordingSoundPlayer>()),
      assets_(std::make_unique<Assets>(kDefaultAssetFolder)),
      focus_(std::make_unique<KeyboardFocus>()) {}

Director::~Director() {
    destroyAll();
}

void Director::destroyAll() {
    // Scenes go first, while the scheduler and the action manager they deregister from exist.
    trackedButton_ = nullptr;
    touchOwner_ = nullptr;
    actions_.clear();
    scheduler_.clear();
    // Moved to locals first, so running_ and pending_ are already null while the scenes'
    // destructors run and no node counts as part of the running scene.
    std::unique_ptr<Scene> running = std::move(running_);
    std::unique_ptr<Scene> pending = std::move(pending_);
    running.reset();
    pending.reset();
    // Destroying a batch may retire further nodes, so this repeats until none are left.
    while (!retired_.empty()) {
        std::vector<std::unique_ptr<Node>> batch;
        batch.swap(retired_);
    }
    input_.clear();
}

void Director::reset() {
    destroyAll();
    actions_.clear();
    scheduler_.clear();
    actions_.beginTick(0);
    scheduler_.beginTick(0);
    store_ = std::make_unique<MemoryStore>();
    sound_ = std::make_unique<RecordingSoundPlayer>();
    if (assets_) spareAssets_ = std::move(assets_);
    if (spareAssets_ && spareAssets_->folder() == kDefaultAssetFolder)
        assets_ = std::move(spareAssets_);
    else
        assets_ = std::make_unique<Assets>(kDefaultAssetFolder);
    assets_->setUseClock(0);
    frameSize_ = {960, 640};
    design_ = {480, 320};
    safeArea_ = {};
    interval_ = kTickSeconds;
    displayStats_ = false;
    tick_ = 0;
    inTick_ = false;
    paused_ = false;
    ended_ = false;
    focus_ = std::make_unique<KeyboardFocus>();
    inputObserver_ = nullptr;
    sceneReady_ = nullptr;
    held_ = false;
    sceneChanges_ = 0;
    shareableMoments_ = 0;
    sceneAskedAt_ = 0;
    overlay_ = ScreenOverlay();
}

void Director::setStore(std::unique_ptr<KeyValueStore> store) {
    // Null selects an in-memory store, so store() has something to dereference.
    store_ = store ? std::move(store) : std::make_unique<MemoryStore>();
}
KeyValueStore& Director::store() {
    return *store_;
}

void Director::setSoundPlayer(std::unique_ptr<SoundPlayer> player) {
    sound_ = player ? std::move(player) : std::make_unique<RecordingSoundPlayer>();
}
SoundPlayer& Director::sound() {
    return *sound_;
}

void Director::setAssets(std::unique_ptr<Assets> assets) {
    if (!assets) assets = std::make_unique<Assets>(kDefaultAssetFolder);
    // When the spare has the same folder it is used and the object passed in is destroyed on
    // return, so callers must reach the assets through assets() and not through a pointer they
    // kept.
    if (spareAssets_ && spareAssets_->folder() == assets->folder()) {
        assets_ = std::move(spareAssets_);
    } else {
        assets_ = std::move(assets);
    }
    assets_->setUseClock(tick_);
}
Assets& Director::assets() {
    return *assets_;
}

void Director::setDesignResolution(Size design, FitPolicy) {
    // A size that is not positive and finite is ignored and the previous design size stays.
    if (validSize(design)) design_ = design;
}

void Director::runWithScene(std::unique_ptr<Scene> scene) {
    if (!scene) return;
    if (!running_ && !pending_) {
        running_ = std::move(scene);
        running_->setInRunningScene(true);
    } else
        replaceScene(std::move(scene));
}

void Director::replaceScene(std::unique_ptr<Scene> scene) {
    if (!scene) return;
    // A second replacement in the same tick wins; the first one is dropped unseen.
    if (pending_) {
        // The dropped scene is cleaned up now but destroyed later with the retired nodes, since
        // code belonging to it may still be on the call stack.
        pending_->cleanupSubtree();
        retired_.push_back(std::move(pending_));
    }
    pending_ = std::move(scene);
    sceneAskedAt_ = tick_;
}

bool Director::isInRunningScene(const Node* node) const {
    return node && node->isInRunningScene();
}

void Director::retire(std::unique_ptr<Node> node) {
    if (node) retired_.push_back(std::move(node));
}

// Must be called for a node being destroyed: these are raw pointers, and the next touch event
// would otherwise follow a dangling one.
void Director::nodeDestroyed(const Node* node) {
    if (trackedButton_ == node) trackedButton_ = nullptr;
    if (touchOwner_ == node) touchOwner_ = nullptr;
    if (focus_) focus_->forget(node);
}

void Director::tick() {
    if (paused_ || inTick_) return;
    // A tick asked for while a change is held (the shell did not wait): the change comes first.
    if (held_) {
        held_ = false;
        runAsTick([this] { swapInPendingScene(); });
    }
    runAsTick([this] {
        ++tick_;
        assets_->setUseClock(tick_);
        actions_.beginTick(tick_);
        scheduler_.beginTick(tick_);
        deliverInput();
        actions_.run(tick_, kTickSeconds);
        scheduler_.run(tick_, kTickSeconds);
        applyPendingScene();
        refreshFocus();
    });
}

// Runs work with inTick_ set and destroys the retired nodes afterwards, on the normal path and on
// a throw alike. On the normal path the flag stays set during that destruction, so a destructor
// cannot start a tick.
template <class Work>
void Director::runAsTick(Work&& work) {
    inTick_ = true;
    try {
        work();
    } catch (...) {
        // A handler or callback threw (an asset error, typically, which the shell reports).
        // Removed nodes are still destroyed and later ticks run normally.
        inTick_ = false;
        destroyRetired();
        throw;
    }
    destroyRetired();
    inTick_ = false;
}

void Director::refreshFocus() {
    if (focus_->isShown()) focus_->refresh(liveButtons(running_.get()));
}

void Director::destroyRetired() {
    // Each batch is swapped out before it dies, because a destructor may retire more nodes and
    // would otherwise change the vector being destroyed.
    while (!retired_.empty()) {
        std::vector<std::unique_ptr<Node>> batch;
        batch.swap(retired_);
    }
}

void Director::applyPendingScene() {
    if (!pending_) return;
    if (sceneReady_ && !sceneReady_(*pending_)) {
        // The old scene stays in place and the change waits in pending_ until sceneChangeWaits or
        // the next tick completes it.
        held_ = true;
        return;
    }
    swapInPendingScene();
}

void Director::swapInPendingScene() {
    if (!pending_) return;
    std::unique_ptr<Scene> old = std::move(running_);
    if (old) old->setInRunningScene(false);
    running_ = std::move(pending_);
    running_->setInRunningScene(true);
    ++sceneChanges_;
    if (old) {
        old->cleanupSubtree();
        old.reset();
    }
}

// Meant to be polled: true means keep waiting. Once the scene is ready, the call itself performs
// the swap and returns false, without advancing tick_.
bool Director::sceneChangeWaits() {
    if (!held_) return false;
    if (pending_ && sceneReady_ && !sceneReady_(*pending_)) return true;
    // What the end of the change's tick would have done.
    held_ = false;
    runAsTick([this] {
        swapInPendingScene();
        refreshFocus();
    });
    return false;
}

// --- input ---------------------------------------------------------------------------------------

void Director::touchBegan(Vec2 p) {
    if (inputObserver_) inputObserver_(InputKind::TouchBegan, p, 0);
    input_.push_back({InputKind::TouchBegan, p, 0});
}
void Director::touchMoved(Vec2 p) {
    if (inputObserver_) inputObserver_(InputKind::TouchMoved, p, 0);
    input_.push_back({InputKind::TouchMoved, p, 0});
}
void Director::touchEnded(Vec2 p) {
    if (inputObserver_) inputObserver_(InputKind::TouchEnded, p, 0);
    input_.push_back({InputKind::TouchEnded, p, 0});
}
void Director::keyPressed(int keyCode) {
    if (inputObserver_) inputObserver_(InputKind::KeyPressed, {}, keyCode);
    input_.push_back({InputKind::KeyPressed, {}, keyCode});
}
void Director::keyReleased(int keyCode) {
    if (inputObserver_) inputObserver_(InputKind::KeyReleased, {}, keyCode);
    input_.push_back({InputKind::KeyReleased, {}, keyCode});
}

void Director::deliverInput() {
    if (input_.empty()) return;
    std::vector<InputEvent> events;
    events.swap(input_);  // input queued by a handler waits for the next tick
    // Events keep their arrival order, so a touch that begins and ends between two ticks still
    // presses and activates a button.
    for (const InputEvent& e : events) dispatch(e);
}

namespace {

// A button takes touches while it, its menu and all their ancestors are visible and both are
// enabled.
bool buttonLive(const Button* b) {
    return b->takesInput();
}

bool buttonHit(const Button* b, Vec2 p) {
    return b->getWorldBoundingBox().containsPoint(p);
}

}  // namespace

void Director::dispatch(const InputEvent& e) {
    Scene* scene = running_.get();
    switch (e.kind) {
        case InputKind::TouchBegan: {
            // Single touch: a new touch replaces the one being tracked.
            focus_->hide();
            if (trackedButton_) trackedButton_->setPressed(false);
            trackedButton_ = nullptr;
            touchOwner_ = nullptr;
            if (!scene) return;
            Button* hitButton = nullptr;
            std::vector<Node*> listeners;
            auto collect = [&](Node* n) {
                if (!hitButton) {
                    if (auto* b = dynamic_cast<Button*>(n); b && buttonLive(b) && buttonHit(b, e.point))
                        hitButton = b;
                }
                if (const TouchHandlers* h = n->getTouchHandlers(); h && h->began) listeners.push_back(n);
            };
            visitTopmostFirst(scene, collect);
            if (hitButton) {
                trackedButton_ = hitButton;
                hitButton->setPressed(true);
                return;
            }
            for (Node* n : listeners) {
                // An earlier listener's handler may have removed this one.
                if (!isInRunningScene(n)) continue;
                const TouchHandlers* h = n->getTouchHandlers();
                if (!h || !h->began) continue;
                std::function<bool(Vec2)> began = h->began;  // the handler may replace itself
                if (began(e.point)) {
                    if (isInRunningScene(n)) touchOwner_ = n;
                    return;
                }
            }
            return;
        }
        case InputKind::TouchMoved: {
            if (trackedButton_) {
                if (isInRunningScene(trackedButton_))
                    trackedButton_->setPressed(buttonLive(trackedButton_) &&
                                               buttonHit(trackedButton_, e.point));
                return;
            }
            if (touchOwner_ && isInRunningScene(touchOwner_)) {
                const TouchHandlers* h = touchOwner_->getTouchHandlers();
                if (h && h->moved) {
                    std::function<void(Vec2)> moved = h->moved;
                    moved(e.point);
                }
            }
            return;
        }
        case InputKind::TouchEnded: {
            if (Button* b = trackedButton_) {
                trackedButton_ = nullptr;
                if (!isInRunningScene(b)) return;
                const bool hit = buttonLive(b) && buttonHit(b, e.point);
                b->setPressed(false);
                if (hit) b->activate();
                return;
            }
            if (Node* owner = touchOwner_) {
                touchOwner_ = nullptr;
                if (!isInRunningScene(owner)) return;
                const TouchHandlers* h = owner->getTouchHandlers();
                if (h && h->ended) {
                    std::function<void(Vec2)> ended = h->ended;
                    ended(e.point);
                }
            }
            return;
        }
        case InputKind::KeyPressed:
            focus_->keyPressed(liveButtons(scene), e.key);
            return;
        case InputKind::KeyReleased: {
            if (!scene) return;
            std::vector<Node*> listeners;
            auto collect = [&](Node* n) {
                if (n->getKeyReleasedHandler()) listeners.push_back(n);
            };
            // Key listeners need not be visible; walk the whole tree in draw order.
            std::vector<Node*> stack{scene};
            while (!stack.empty()) {
                Node* n = stack.back();
                stack.pop_back();
                collect(n);
                const auto& children = n->getChildren();
                for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
            }
            for (Node* n : listeners) {
                if (!isInRunningScene(n)) continue;
                const std::function<void(int)>* h = n->getKeyReleasedHandler();
                if (!h) continue;
                std::function<void(int)> fn = *h;
                fn(e.key);
            }
            return;
        }
        case InputKind::Background:
        case InputKind::Foreground:
            return;  // the host's, never queued here
    }
}

// --- drawing -------------------------------------------------------------------------------------

// Drawing a label may grow a glyph atlas, or start it again, which moves the texture coordinates
// of the glyphs appended before it: the list is built again until no atlas changed while it was
// built (the second build finds every glyph in place; a screen whose text cannot all fit in the
// largest atlas keeps the last of a few builds).
namespace {
template <class Append>
void buildUntilAtlasesSettle(DrawList& out, const Append& append) {
    constexpr int kMostBuilds = 4;
    for (int build = 0; build < kMostBuilds; ++build) {
        const std::uint64_t changes = TrueTypeFont::atlasChanges();
        out.clear();
        append();
        if (TrueTypeFont::atlasChanges() == changes) return;
    }
}
}  // namespace

void Director::buildDrawList(DrawList& out) const {
    buildUntilAtlasesSettle(out, [&] {
        if (running_) appendTree(running_.get(), AffineTransform::identity(), out);
        overlay_.appendTo(out, frameSize_, design_, safeArea_);
    });
}

void Director::buildDrawList(const Node& root, DrawList& out) {
    buildUntilAtlasesSettle(out, [&] { appendTree(&root, AffineTransform::identity(), out); });
}

}  // namespace engine
