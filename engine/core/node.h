// Node: the element of the scene graph. Every visible thing (sprite, label, menu, button, layer,
// scene) is a Node.
//
// Ownership: a node owns its children (std::unique_ptr). addChild() takes ownership and returns a
// plain pointer that stays valid while the child is in the tree. removeChild() and friends detach
// the child at once, stop its actions and timers (and those of its whole subtree) without running
// end callbacks, and hand it to the Director, which destroys it at the end of the current tick. So
// a button handler may remove the very button that called it.
//
// Geometry: position is where the anchor point sits in the parent. The anchor is a fraction of the
// content size ((0,0) bottom left, (0.5,0.5) centre). Scale multiplies about the anchor, negative
// scale mirrors; rotation is in degrees, positive clockwise. getBoundingBox() is the axis-aligned
// box of the node's own transformed content rectangle in the parent's space (children excluded).
//
// Order: children draw and receive touches by z-order, then by order of adding (later above
// earlier). Children with negative z draw before their parent, the rest after it. Removing a child
// costs O(1) amortised: its place is left empty and the empty places are swept out once they
// outnumber the children; the draw order is brought up to date by the next getChildren() in one
// linear pass (a full sort only after a z-order changed).
//
// Timers: schedule(&MyLayer::Method, period) registers a callback named by its member function;
// period 0 means every tick. Scheduling an already scheduled method only changes its period.
// unschedule(&MyLayer::Method) cancels it, also from inside any callback. See scheduler.h for the
// cadence rules. Actions and timers run only while the node is part of the running scene, which
// every node knows from a flag the tree keeps as subtrees join and leave the running scene.
//
// Input: a node may carry a single-touch listener and a key-release listener (see director.h for
// the dispatch order); they are active only while the node is in the running scene.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/geometry.h"

namespace engine {

class Action;
class ActionManager;
class Scheduler;
struct Quad;
using DrawList = std::vector<Quad>;

// Index meaning "none" in the entry lists of the scheduler and the action manager.
inline constexpr std::uint32_t kNoEntry = UINT32_MAX;

// Identifies a scheduled callback by the member function it calls. The key is the member
// pointer's value, so &Base::Step and &Derived::Step name the same callback when Derived
// overrides the virtual Base::Step (callbacks are kept per node, so keys never mix across nodes).
struct CallbackKey {
    std::array<unsigned char, 32> bytes{};
    bool operator==(const CallbackKey& o) const { return bytes == o.bytes; }

    template <class T>
    static CallbackKey of(void (T::*method)(float)) {
        static_assert(sizeof(method) <= 32, "member function pointer too large for a callback key");
        CallbackKey key;
        std::memcpy(key.bytes.data(), &method, sizeof(method));
        return key;
    }
};

// Single-touch listener. `began` returns true to claim the touch; only the claiming listener
// receives `moved` and `ended` for it. Locations are in window (world) design points.
struct TouchHandlers {
    std::function<bool(Vec2)> began;
    std::function<void(Vec2)> moved;
    std::function<void(Vec2)> ended;
};

class Node {
  public:
    static constexpr int kNoTag = INT_MIN;

    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Class name without namespace, e.g. "Sprite", "Button", "HelloWorld" (used by the runner's dump).
    std::string typeName() const;

    void setName(std::string name) { name_ = std::move(name); }
    const std::string& getName() const { return name_; }

    // --- geometry ---
    void setPosition(Vec2 p);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    Vec2 getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }

    void setAnchorPoint(Vec2 a) { anchor_ = a; }
    Vec2 getAnchorPoint() const { return anchor_; }

    virtual void setContentSize(Size s) { contentSize_ = s; }
    Size getContentSize() const { return contentSize_; }

    void setScale(float s) { scaleX_ = scaleY_ = s; }
    void setScale(float sx, float sy) { scaleX_ = sx, scaleY_ = sy; }
    void setScaleX(float sx) { scaleX_ = sx; }
    void setScaleY(float sy) { scaleY_ = sy; }
    float getScale() const { return scaleX_; }  // the x scale; meaningful when uniform
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }

    void setRotation(float degreesClockwise) { rotation_ = degreesClockwise; }
    float getRotation() const { return rotation_; }

    void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }

    void setColor(Color3B c) { color_ = c; }
    Color3B getColor() const { return color_; }

    // 0 (transparent) .. 255 (opaque). Opacity is the node's own; it does not cascade to children.
    // At 0 the node adds nothing to the draw list (its children still draw).
    void setOpacity(std::uint8_t o) { opacity_ = o; }
    std::uint8_t getOpacity() const { return opacity_; }

    void setLocalZOrder(int z);
    int getLocalZOrder() const { return z_; }

    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    bool hasTag() const { return tag_ != kNoTag; }

    // --- tree ---
    // Keeps the child's own z-order and tag. Adding nullptr does nothing and returns nullptr.
    template <class T>
    T* addChild(std::unique_ptr<T> child) {
        T* raw = child.get();
        if (!raw) return nullptr;
        attachChild(std::move(child), raw->getLocalZOrder(), raw->getTag());
        return raw;
    }
    template <class T>
    T* addChild(std::unique_ptr<T> child, int z) {
        T* raw = child.get();
        if (!raw) return nullptr;
        attachChild(std::move(child), z, raw->getTag());
        return raw;
    }
    template <class T>
    T* addChild(std::unique_ptr<T> child, int z, int tag) {
        T* raw = child.get();
        if (!raw) return nullptr;
        attachChild(std::move(child), z, tag);
        return raw;
    }

    Node* getParent() const { return parent_; }
    // Direct children in draw order (z, then order of adding). The list is the node's own: adding
    // or removing children leaves it as it is until the next call.
    const std::vector<Node*>& getChildren() const;
    std::size_t getChildrenCount() const { return children_.size() - holes_; }
    // First direct child (in order of adding) carrying `tag`, or nullptr.
    Node* getChildByTag(int tag) const;

    // Detach, stop actions and timers of the subtree, destroy at the end of the tick.
    // Removing a node that is not a child (or nullptr) does nothing.
    void removeChild(Node* child);
    void removeChildByTag(int tag);  // the first child with this tag, if any
    void removeFromParent();
    void removeAllChildren();

    // The root of this node's tree (the scene, when the node is in one).
    Node* getRoot();
    const Node* getRoot() const;
    // Whether the node is part of the scene the Director runs (no walk to the root: the flag is
    // set and cleared for whole subtrees as they join and leave the running scene).
    bool isInRunningScene() const { return inRunningScene_; }

    // --- transforms ---
    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    Vec2 convertToWorldSpace(Vec2 local) const;
    Vec2 convertToNodeSpace(Vec2 world) const;
    Rect getBoundingBox() const;       // in parent space
    Rect getWorldBoundingBox() const;  // the same in window coordinates

    // --- actions ---
    // Starts the action on this node; returns it (valid until it finishes or is stopped).
    Action* runAction(std::unique_ptr<Action> action);
    void stopAllActions();
    void stopAction(Action* action);
    int getNumberOfRunningActions() const;

    // --- timers ---
    template <class T>
    void schedule(void (T::*method)(float), float period = 0.0f) {
        T* self = dynamic_cast<T*>(this);
        scheduleCallback(
            CallbackKey::of(method), [self, method](float dt) { (self->*method)(dt); }, period);
    }
    template <class T>
    void unschedule(void (T::*method)(float)) {
        unscheduleCallback(CallbackKey::of(method));
    }
    template <class T>
    bool isScheduled(void (T::*method)(float)) const {
        return isCallbackScheduled(CallbackKey::of(method));
    }
    // Per-tick call of the virtual update().
    void scheduleUpdate();
    void unscheduleUpdate();
    void unscheduleAll();
    virtual void update(float dt) { (void)dt; }

    // Lower-level form used by the templates above (and by code that wants its own key).
    void scheduleCallback(const CallbackKey& key, std::function<void(float)> fn, float period);
    void unscheduleCallback(const CallbackKey& key);
    bool isCallbackScheduled(const CallbackKey& key) const;

    // --- input ---
    void setTouchHandlers(TouchHandlers handlers);
    const TouchHandlers* getTouchHandlers() const { return touch_ ? touch_.get() : nullptr; }
    void setKeyReleasedHandler(std::function<void(int keyCode)> handler);
    const std::function<void(int)>* getKeyReleasedHandler() const { return key_ ? key_.get() : nullptr; }

    // --- drawing ---
    // Bleeding nodes (full-width scenery) draw beyond the design area into the frame's borders, at
    // the same scale and in their place in the draw order; the quads of every other node are
    // clipped to the design area. The flag is the node's own (its children keep theirs). A
    // bleeding sprite also shows the art its image file holds around the image (see Sprite).
    // Presentation only: bounding boxes, touches and the rules see the node as it is.
    void setBleeds(bool bleeds) { bleeds_ = bleeds; }
    bool bleeds() const { return bleeds_; }

    // Drawing together: a board (a sprite) and the nodes lying on it (its texts), put in one inlay
    // group, the board with `board` true. While the group's other nodes draw right after the
    // board, within it, at the board's opacity and below full opacity (a fade), the renderer draws
    // the board and a picture of them in one pass, with the pixels the separate draws would give;
    // the picture is drawn once, and again only when they change. Otherwise each node is drawn on
    // its own. Presentation only, like bleeds(): the tree, bounding boxes and touches are as they
    // were. A group is 0 (none) or a number from newInlayGroup(), which no other group has.
    static std::uint32_t newInlayGroup();
    void setInlay(std::uint32_t group, bool board) { inlayGroup_ = group, inlayBoard_ = board; }
    std::uint32_t inlayGroup() const { return inlayGroup_; }
    bool isInlayBoard() const { return inlayBoard_; }

    // Appends this node's own quads (not its children's), given its node-to-world transform.
    virtual void appendQuads(const AffineTransform& toWorld, DrawList& out) const {
        (void)toWorld;
        (void)out;
    }
    // The image or frame shown now ("" for nodes without one); labels return their text via
    // their own accessors. Used by the runner's dump.
    virtual std::string getImageName() const { return {}; }

    // Stops actions and timers of this node and its subtree (used on removal and scene changes).
    void cleanupSubtree();

  private:
    friend class Scene;          // finds its screen layer by order of adding
    friend class Director;       // marks the scene it starts and stops running
    friend class ActionManager;  // keeps newestAction_
    friend class Scheduler;      // keeps newestTimer_
    static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
    void attachChild(std::unique_ptr<Node> child, int z, int tag);
    void markOrderDirty() { orderDirty_ = true; }
    void setInRunningScene(bool on);  // this node and its subtree
    void rebuildOrder() const;        // sorts all children by (z, order of adding)
    void refreshOrder() const;        // drops removed children, merges in added ones
    void sweepHoles();                // closes the empty places in children_
    bool hasEntries() const { return newestAction_ != kNoEntry || newestTimer_ != kNoEntry; }
    // Appends the nodes of this subtree that have actions or timers.
    void collectRegistered(std::vector<Node*>& out);
    void detachAndRetire(std::size_t index);

    // What actions write and what every tick reads first, side by side at the start of the node
    // so that stepping a node's actions touches as few cache lines as possible.
    Vec2 position_;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    float rotation_ = 0.0f;
    std::uint8_t opacity_ = 255;
    bool inRunningScene_ = false;
    bool visible_ = true;
    bool bleeds_ = false;
    // Newest entry of this node in the action manager's and the scheduler's lists (each entry
    // leads to the node's previous one).
    std::uint32_t newestAction_ = kNoEntry;
    std::uint32_t newestTimer_ = kNoEntry;

    Vec2 anchor_{0.0f, 0.0f};
    Size contentSize_;
    Color3B color_;
    int z_ = 0;
    int tag_ = kNoTag;
    std::uint64_t arrival_ = 0;  // order of adding among siblings
    std::uint32_t inlayGroup_ = 0;
    bool inlayBoard_ = false;
    std::string name_;

    Node* parent_ = nullptr;
    std::size_t slot_ = kNoSlot;                   // index in the parent's children_
    std::vector<std::unique_ptr<Node>> children_;  // order of adding; null where one was removed
    std::size_t holes_ = 0;                        // null entries in children_
    mutable std::vector<Node*> ordered_;           // draw order, as last handed out
    mutable std::vector<std::size_t> orderSlots_;  // the same as indices into children_
    mutable std::size_t orderedThrough_ = 0;       // children_[0, this) are in orderSlots_
    mutable bool orderDirty_ = true;               // a z-order changed: sort again
    mutable bool orderStale_ = false;              // children were added or removed since
    std::uint64_t nextArrival_ = 0;

    std::unique_ptr<TouchHandlers> touch_;
    std::unique_ptr<std::function<void(int)>> key_;
};

// A screen layer: what a screen class derives from. It fills the window (content size = window
// size, anchor (0,0), position (0,0)).
class Layer : public Node {
  public:
    Layer();
};

// The root of a tree the Director runs. Content size = window size.
class Scene : public Node {
  public:
    Scene();
    // The first direct child that is a Layer (the screen), or nullptr.
    Layer* getScreenLayer() const;
};

}  // namespace engine
