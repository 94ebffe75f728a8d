// Helpers for the screen, ui and app tests: children of the screen layer by tag or image, and
// window positions of nodes.
#pragma once

#include <string>
#include <vector>

#include "harness.h"

// Direct children of `parent` carrying `tag`, in draw order.
inline std::vector<engine::Node*> ScreenChildrenWithTag(const engine::Node* parent, int tag) {
    std::vector<engine::Node*> out;
    for (engine::Node* c : parent->getChildren())
        if (c->getTag() == tag) out.push_back(c);
    return out;
}

// Window position of a node's anchor point.
inline engine::Vec2 WorldAnchor(const engine::Node* n) {
    const engine::Node* parent = n->getParent();
    return parent ? parent->convertToWorldSpace(n->getPosition()) : n->getPosition();
}

inline std::string Describe(engine::Vec2 p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

#define EXPECT_AT(node, px, py)                          \
    do {                                                 \
        const engine::Node* node_ = (node);              \
        ASSERT_NE(node_, nullptr);                       \
        engine::Vec2 at_ = WorldAnchor(node_);           \
        EXPECT_NEAR(at_.x, (px), 1e-3) << Describe(at_); \
        EXPECT_NEAR(at_.y, (py), 1e-3) << Describe(at_); \
    } while (0)
