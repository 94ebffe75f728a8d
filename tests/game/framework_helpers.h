// Helpers for the event-framework tests: open an event in practice or in a championship, reach
// the event layer, and look up the layer's children by tag.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/framework/EventScene.h"
#include "harness.h"

using SceneFactory = std::unique_ptr<engine::Scene> (*)();

struct EventCase {
    const char* name;  // class name, as the runner's dump shows it
    SceneFactory make;
};

inline std::ostream& operator<<(std::ostream& os, const EventCase& c) {
    return os << c.name;
}

// Stores the championship flag, opens the event and returns its layer.
inline EventScene* OpenEvent(GameHarness& h, SceneFactory make, bool championship) {
    h.store().setBool("gfg", championship);
    h.run(make());
    return dynamic_cast<EventScene*>(h.layer());
}

// Opens the event and starts play: waits out the instruction sign's 2 s in practice, presses the
// requirement panel's continue button in a championship. Clears the sounds played so far.
template <class E>
E* OpenAndStartPlay(GameHarness& h, SceneFactory make, bool championship) {
    E* e = dynamic_cast<E*>(OpenEvent(h, make, championship));
    if (!e) return nullptr;
    if (championship) {
        h.tapNode(e->continueMenu->getChildren()[0]);
    } else {
        h.wait(2.0);
    }
    h.sounds();
    return e;
}

inline std::vector<engine::Node*> ChildrenWithTag(const engine::Node* parent, int tag) {
    std::vector<engine::Node*> out;
    for (engine::Node* c : parent->getChildren())
        if (c->getTag() == tag) out.push_back(c);
    return out;
}

inline std::vector<engine::Node*> ChildrenShowing(const engine::Node* parent, const std::string& image) {
    std::vector<engine::Node*> out;
    for (engine::Node* c : parent->getChildren())
        if (c->getImageName() == image) out.push_back(c);
    return out;
}

inline std::string TextOf(const engine::Node* n) {
    return n ? GameHarness::textOf(n) : std::string("<none>");
}

// Ends the run as the event's gameplay would, and waits for the end-of-event menu.
inline void FinishRun(GameHarness& h, EventScene* e, int score) {
    e->totalScore = score;
    e->GameOver(0.0f);
    h.wait(1.5);
}
