// Helpers for the event-framework tests: open an event in practice or in a championship, reach
// the event layer, and look up the layer's children by tag.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "events/framework/EventScene.h"
#include "events/framework/Roster.h"
#include "harness.h"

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

// Ends the run now, as the event's gameplay does when it is over (a clock at zero, the pause after
// a last shot or a crash), and waits for the end-of-event menu.
inline void FinishRun(GameHarness& h, EventScene* e) {
    e->GameOver(0.0f);
    h.wait(1.5);
}

// A stand-in for an event in the skeleton's tests: one event's table and roster row (so its
// thresholds, keys, crowd, texts and what follows it), with the simplest play there is: each press
// of its shoot button scores `pointsPerShot`. A run ends through GameOver, as a clock running out
// would end it.
class ScoringProbe : public EventScene {
  public:
    explicit ScoringProbe(EventConfig config) : EventScene(std::move(config)) {}

    int pointsPerShot = 1;
    engine::Button* shootButton = nullptr;

    void InitSprites() override {}
    void InitButtons() override {
        shootButton = AddShootButton([this](engine::Button*) { totalScore += pointsPerShot; });
        AddQuitButton();
    }
    void SetupScore() override {}
    void ResetRun() override { totalScore = 0; }
    void StartRound(float) override { unschedule(&EventScene::StartRound); }
    void UpdateScore() override {}
};

// Opens a probe with the table and roster row of the event that `make` opens.
inline ScoringProbe* OpenProbe(GameHarness& h, SceneFactory make, EventConfig config, bool championship) {
    h.store().setBool("gfg", championship);
    auto scene = std::make_unique<engine::Scene>();
    ScoringProbe* probe = scene->addChild(std::make_unique<ScoringProbe>(std::move(config)));
    probe->Assemble(RosterEntryFor(make));
    h.run(std::move(scene));
    return probe;
}

// Plays the probe's run up to `score` points with one press of its shoot button.
inline void ScoreTo(GameHarness& h, ScoringProbe* p, int score) {
    p->pointsPerShot = score - p->totalScore;
    h.tapNode(p->shootButton);
}

// Plays the probe's run to `score`, ends it and waits for the end-of-event menu.
inline void FinishRun(GameHarness& h, ScoringProbe* p, int score) {
    ScoreTo(h, p, score);
    FinishRun(h, p);
}
