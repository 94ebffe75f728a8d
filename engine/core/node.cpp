/*
 * Keeps a tree of nodes: attaching and detaching children, their draw order and transforms, and
 * the forwarding of actions and timers to the Director's managers. Children sit in children_ in
 * order of adding, with null holes, while draw order is a cached list of slot indices. Adding or
 * removing marks that cache stale, a z change marks it dirty, and getChildren() then merges or
 * sorts. Removal clears the parent link and running flag, stops the subtree's actions and timers,
 * then passes ownership to the Director. Slots, holes and order marks must change together, since
 * the lookups trust them.
 */
#include "engine/core/node.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <typeinfo>

#include "engine/core/action.h"
#include "engine/core/director.h"

namespace engine {

namespace {

// "engine::Sprite" -> "Sprite", "(anonymous namespace)::Foo" -> "Foo"; namespaces inside
// template arguments are left alone.
std::string stripNamespaces(const std::string& name) {
    int depth = 0;
    std::size_t start = 0;
    // Comparing i + 1 with the size keeps name[i + 1] in range and avoids the unsigned wrap that
    // size() - 1 would have on an empty name. In "engine::Foo<engine::Bar>" the first "::" sets
    // start to 8; the second is met at depth 1 and skipped, giving "Foo<engine::Bar>".
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        const char ch = name[i];
        if (ch == '<' || ch == '(') ++depth;
        if (ch == '>' || ch == ')') --depth;
        if (depth == 0 && ch == ':' && name[i + 1] == ':') {
            start = i + 2;
            ++i;
        }
    }
    return name.substr(start);
}

}  // namespace

Node::Node() = default;

Node::~Node() {
    // The managers are asked to drop this node only if it has entries, but the Director is told in
    // either case. The children are members, so they are destroyed after this body has run.
    Director& director = Director::get();
    if (hasEntries()) {
        director.actionManager().removeAllFor(this);
        director.scheduler().unscheduleAllFor(this);
    }
    director.nodeDestroyed(this);
}

std::string Node::typeName() const {
    // Node is polymorphic, so typeid(*this) yields the most derived class. The demangled buffer
    // comes from malloc and is copied into a string before being freed; if demangling fails, the
    // mangled name is used.
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string full = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    return stripNamespaces(full);
}

std::uint32_t Node::newInlayGroup() {
    // One thread makes every node; 0 stays "none" after a wrap, which four billion groups reach.
    static std::uint32_t last = 0;
    if (++last == 0) ++last;
    return last;
}

void Node::setPosition(Vec2 p) {
    position_ = p;
}

void Node::setLocalZOrder(int z) {
    if (z_ == z) return;
    z_ = z;
    // A changed z breaks the sorted order of the cached slots, which the merge in refreshOrder()
    // relies on, so the parent needs the full sort rather than the stale mark.
    if (parent_) parent_->markOrderDirty();
}

void Node::attachChild(std::unique_ptr<Node> child, int z, int tag) {
    if (!child || child.get() == this) return;
    if (child->parent_) return;  // a node has one parent; the unique_ptr rules this out anyway
    Node* raw = child.get();
    raw->z_ = z;
    raw->tag_ = tag;
    raw->parent_ = this;
    // The arrival number is kept apart from the slot because sweepHoles() shifts slots, while
    // arrival numbers stay fixed for as long as the child is attached.
    raw->arrival_ = nextArrival_++;
    raw->slot_ = children_.size();
    children_.push_back(std::move(child));
    // Stale is enough here: the new child sits at the end, beyond orderedThrough_, where
    // refreshOrder() looks for additions.
    orderStale_ = true;
    if (inRunningScene_) raw->setInRunningScene(true);
}

void Node::setInRunningScene(bool on) {
    // A node's flag always equals its parent's (the scene root's is its own), so a subtree that
    // already has it is left alone.
    if (inRunningScene_ == on) return;
    inRunningScene_ = on;
    if (hasEntries()) {
        Director& director = Director::get();
        director.actionManager().setRunning(this, on);
        director.scheduler().setRunning(this, on);
    }
    for (const auto& c : children_)
        if (c) c->setInRunningScene(on);
}

const std::vector<Node*>& Node::getChildren() const {
    // Dirty is tested first because a full rebuild also takes in additions and removals, and
    // clears both marks.
    if (orderDirty_)
        rebuildOrder();
    else if (orderStale_)
        refreshOrder();
    return ordered_;
}

void Node::rebuildOrder() const {
    orderSlots_.clear();
    orderSlots_.reserve(children_.size() - holes_);
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i]) orderSlots_.push_back(i);
    // Slots are in order of adding, so a stable sort by z gives (z, order of adding).
    std::stable_sort(orderSlots_.begin(), orderSlots_.end(),
                     [this](std::size_t l, std::size_t r) { return children_[l]->z_ < children_[r]->z_; });
    orderedThrough_ = children_.size();
    ordered_.clear();
    for (std::size_t s : orderSlots_) ordered_.push_back(children_[s].get());
    orderDirty_ = false;
    orderStale_ = false;
}

void Node::refreshOrder() const {
    // Removed children left an empty slot (or kNoSlot once the slots were swept): drop them.
    std::erase_if(orderSlots_, [this](std::size_t s) { return s >= children_.size() || !children_[s]; });
    // Children added since, sorted by z among themselves, then merged in after the equal z of
    // the earlier ones: a stable merge keeps (z, order of adding) without sorting everything.
    const auto byZ = [this](std::size_t l, std::size_t r) { return children_[l]->z_ < children_[r]->z_; };
    const std::size_t kept = orderSlots_.size();
    for (std::size_t i = orderedThrough_; i < children_.size(); ++i)
        if (children_[i]) orderSlots_.push_back(i);
    // The iterator is taken after the push_backs, which may reallocate. Example: slots 0 (z 0) and
    // 1 (z 5) are ordered, and slots 2 (z 0) and 3 (z -1) are new. The tail sorts to 3, 2 and the
    // merge gives 3, 0, 2, 1.
    const auto middle = orderSlots_.begin() + static_cast<std::ptrdiff_t>(kept);
    std::stable_sort(middle, orderSlots_.end(), byZ);
    std::inplace_merge(orderSlots_.begin(), middle, orderSlots_.end(), byZ);
    orderedThrough_ = children_.size();
    ordered_.clear();
    for (std::size_t s : orderSlots_) ordered_.push_back(children_[s].get());
    orderStale_ = false;
}

// Closes the holes without changing the order of adding, and renumbers the cached slots to match.
// Example: children A, null, B, C with orderedThrough_ 3 become A, B, C with orderedThrough_ 2, so
// C still counts as not yet ordered. Cached slots 2, 1, 0 become 1, kNoSlot, 0.
void Node::sweepHoles() {
    std::vector<std::size_t> moved(children_.size(), kNoSlot);
    std::size_t kept = 0;
    std::size_t keptOrdered = 0;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (!children_[i]) continue;
        moved[i] = kept;
        if (i < orderedThrough_) ++keptOrdered;
        children_[kept] = std::move(children_[i]);
        children_[kept]->slot_ = kept;
        ++kept;
    }
    children_.resize(kept);
    holes_ = 0;
    // A slot already set to kNoSlot by an earlier sweep fails the bounds test and stays kNoSlot
    // until refreshOrder() erases it.
    for (std::size_t& s : orderSlots_) s = s < moved.size() ? moved[s] : kNoSlot;
    orderedThrough_ = keptOrdered;
}

Node* Node::getChildByTag(int tag) const {
    for (const auto& c : children_)
        if (c && c->tag_ == tag) return c.get();
    return nullptr;
}

// Walks depth first, a node before its children, and only reads the tree; the stopping is left to
// cleanupSubtree().
void Node::collectRegistered(std::vector<Node*>& out) {
    if (hasEntries()) out.push_back(this);
    for (const auto& c : children_)
        if (c) c->collectRegistered(out);
}

void Node::cleanupSubtree() {
    Director& director = Director::get();
    if (children_.size() == holes_) {
        // A leaf, the usual removal: nothing to gather.
        if (!hasEntries()) return;
        director.actionManager().removeAllFor(this);
        director.scheduler().unscheduleAllFor(this);
        return;
    }
    // The whole subtree is gathered before anything stops: a stopped action may be destroyed at
    // once, and its callFunc's captures must not find the tree half walked.
    std::vector<Node*> nodes;
    collectRegistered(nodes);
    for (Node* n : nodes) {
        director.actionManager().removeAllFor(n);
        director.scheduler().unscheduleAllFor(n);
    }
}

void Node::detachAndRetire(std::size_t index) {
    // The slot is left empty (no sibling moves); the empty slots are swept out together once they
    // outnumber the children, so a removal costs O(1) amortised.
    std::unique_ptr<Node> child = std::move(children_[index]);
    ++holes_;
    orderStale_ = true;
    // The link and slot are cleared before cleanup, so code run by the destruction of a stopped
    // action already sees the child detached. The local unique_ptr keeps it alive until retire().
    child->parent_ = nullptr;
    child->slot_ = kNoSlot;
    child->setInRunningScene(false);
    child->cleanupSubtree();
    // The floor of 16 spares short lists from frequent sweeps. With 17 holes, 33 slots are swept
    // (34 > 33) but 34 are not. The sweep may shift slots, so index must not be used after it.
    if (holes_ > 16 && holes_ * 2 > children_.size()) sweepHoles();
    Director::get().retire(std::move(child));
}

void Node::removeChild(Node* child) {
    // The parent test also vouches for slot_, which is valid while the child is attached, so no
    // search is needed.
    if (!child || child->parent_ != this) return;
    detachAndRetire(child->slot_);
}

void Node::removeChildByTag(int tag) {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i] && children_[i]->tag_ == tag) {
            detachAndRetire(i);
            // Stopping here matters beyond "first match": the removal may have swept children_,
            // leaving i pointing at a different child.
            return;
        }
    }
}

void Node::removeFromParent() {
    if (parent_) parent_->removeChild(this);
}

void Node::removeAllChildren() {
    if (children_.size() == holes_) return;
    std::vector<std::unique_ptr<Node>> detached;
    // The children are moved out first, so this node is already empty and consistent if destroying
    // a stopped action reaches back into it. The cached ordered_ list keeps its old pointers until
    // the next getChildren() rebuilds it.
    detached.swap(children_);
    holes_ = 0;
    orderSlots_.clear();
    orderedThrough_ = 0;
    orderDirty_ = true;
    Director& director = Director::get();
    for (auto& c : detached) {
        if (!c) continue;
        c->parent_ = nullptr;
        c->slot_ = kNoSlot;
        c->setInRunningScene(false);
        c->cleanupSubtree();
    }
    // Handing over waits for a second pass, so the whole set is detached and stopped before the
    // first child goes to the Director.
    for (auto& c : detached)
        if (c) director.retire(std::move(c));
}

Node* Node::getRoot() {
    Node* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

const Node* Node::getRoot() const {
    const Node* n = this;
    while (n->parent_) n = n->parent_;
    return n;
}

AffineTransform Node::getNodeToParentTransform() const {
    // translate(position) * rotate(clockwise) * scale(sx, sy) * translate(-anchor * size)
    float cosR = 1.0f, sinR = 0.0f;
    // Unrotated nodes skip the trigonometry and keep an exact cosine of 1 and sine of 0.
    if (rotation_ != 0.0f) {
        const double rad = static_cast<double>(rotation_) * (std::numbers::pi / 180.0);
        cosR = static_cast<float>(std::cos(rad));
        sinR = static_cast<float>(std::sin(rad));
    }
    AffineTransform t;
    t.a = scaleX_ * cosR;
    t.b = -scaleX_ * sinR;
    t.c = scaleY_ * sinR;
    t.d = scaleY_ * cosR;
    const float ax = anchor_.x * contentSize_.width;
    const float ay = anchor_.y * contentSize_.height;
    // Chosen so that the anchor point lands on position_. Example: size 40x20, anchor (0.5, 0.5),
    // position (100, 50), rotation 90, scale 1 give a = 0, b = -1, c = 1, d = 0, so tx = 100 - 10
    // = 90 and ty = 50 + 20 = 70. The local point (20, 10) then maps to (100, 50).
    t.tx = position_.x - (t.a * ax + t.c * ay);
    t.ty = position_.y - (t.b * ax + t.d * ay);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Goes from the innermost node outwards, since each parent's transform applies to the result
    // of those below it; swapping the order would give wrong positions under scaled or rotated
    // parents.
    for (const Node* p = parent_; p; p = p->parent_) t = t.then(p->getNodeToParentTransform());
    return t;
}

Vec2 Node::convertToWorldSpace(Vec2 local) const {
    return getNodeToWorldTransform().apply(local);
}

Vec2 Node::convertToNodeSpace(Vec2 world) const {
    return getNodeToWorldTransform().inverse().apply(world);
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyToRect({0, 0, contentSize_.width, contentSize_.height});
}

Rect Node::getWorldBoundingBox() const {
    return getNodeToWorldTransform().applyToRect({0, 0, contentSize_.width, contentSize_.height});
}

Action* Node::runAction(std::unique_ptr<Action> action) {
    if (!action) return nullptr;
    return Director::get().actionManager().add(this, std::move(action));
}

void Node::stopAllActions() {
    Director::get().actionManager().removeAllFor(this);
}

void Node::stopAction(Action* action) {
    Director::get().actionManager().remove(this, action);
}

int Node::getNumberOfRunningActions() const {
    return Director::get().actionManager().countFor(this);
}

void Node::scheduleUpdate() {
    // The key names Node::update, so unscheduleUpdate() finds the same entry, while the lambda
    // makes a virtual call and reaches the override. It captures this, which is why the destructor
    // must unschedule the node.
    Director::get().scheduler().schedule(
        this, CallbackKey::of(&Node::update), [this](float dt) { update(dt); }, 0.0f);
}

void Node::unscheduleUpdate() {
    unscheduleCallback(CallbackKey::of(&Node::update));
}

void Node::unscheduleAll() {
    Director::get().scheduler().unscheduleAllFor(this);
}

void Node::scheduleCallback(const CallbackKey& key, std::function<void(float)> fn, float period) {
    // An empty function is refused, as calling one would throw; a callback already scheduled under
    // this key is left as it was.
    if (!fn) return;
    Director::get().scheduler().schedule(this, key, std::move(fn), period);
}

void Node::unscheduleCallback(const CallbackKey& key) {
    Director::get().scheduler().unschedule(this, key);
}

bool Node::isCallbackScheduled(const CallbackKey& key) const {
    return Director::get().scheduler().isScheduled(this, key);
}

void Node::setTouchHandlers(TouchHandlers handlers) {
    // A wholly empty set removes the listener, so getTouchHandlers() returns null. A partly filled
    // set is stored as given, so its users must allow for empty members.
    if (!handlers.began && !handlers.moved && !handlers.ended)
        touch_.reset();
    else
        touch_ = std::make_unique<TouchHandlers>(std::move(handlers));
}

void Node::setKeyReleasedHandler(std::function<void(int)> handler) {
    if (handler)
        key_ = std::make_unique<std::function<void(int)>>(std::move(handler));
    else
        key_.reset();
}

Layer::Layer() {
    // The window size is read once, at construction. A derived class's override of
    // setContentSize() is not reached from this constructor.
    setContentSize(Director::get().getWinSize());
    setAnchorPoint({0, 0});
    setPosition(0, 0);
}

Scene::Scene() {
    setContentSize(Director::get().getWinSize());
    setAnchorPoint({0, 0});
    setPosition(0, 0);
}

Layer* Scene::getScreenLayer() const {
    // getChildren() is in draw order; the screen is the first one added.
    Layer* best = nullptr;
    std::uint64_t bestArrival = 0;
    for (Node* c : getChildren()) {
        if (auto* l = dynamic_cast<Layer*>(c)) {
            // Draw order puts low z first, so arrival decides instead. A layer added first at z 10
            // (arrival 0) replaces one at z -1 (arrival 3) that the loop met earlier.
            if (!best || l->arrival_ < bestArrival) {
                best = l;
                bestArrival = l->arrival_;
            }
        }
    }
    return best;
}

}  // namespace engine
