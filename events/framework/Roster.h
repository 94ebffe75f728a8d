// Roster: the championship's events, in the order they are played, and the two ways out of an
// event. Every screen that lists, opens or follows the events reads this table: the title menu
// (the first event), the practice chooser (one button per row), the event skeleton (an event's
// name, boards and medal keys, and what continue opens), the high-score pages, the results rows
// and the final ceremony.
//
// Adding an event: write its scene class and add its row to Roster.cpp; the practice chooser
// (screens/Choose.h) also names each event's button handler (goArchery, ...), so give the new
// button one there.
//
//   for (const RosterEntry& e : Roster()) ...          // championship order
//   director.replaceScene(SceneAfter(*entry));          // the next event, the results after the last
//   director.replaceScene(TitleScene());                // the title menu
#pragma once

#include <memory>
#include <span>
#include <string>

#include "engine/core/node.h"

using SceneFactory = std::unique_ptr<engine::Scene> (*)();

struct RosterEntry {
    // Names the event in the save file: its best medal, its latest medal and its board.
    std::string key;
    // The event's name on its requirement panel, e.g. "Archery".
    std::string displayName;
    // The event's name on the high-score pages and the results rows, e.g. "Standard".
    std::string boardTitle;
    // The practice chooser's button picture (used for both button states).
    std::string chooserImage;
    SceneFactory makeScene;
};

// The five events in championship order.
std::span<const RosterEntry> Roster();

// The row whose scene factory is `makeScene`; nullptr for a scene that is not an event.
const RosterEntry* RosterEntryFor(SceneFactory makeScene);

// The scene that continue opens after a medal in `event`: the next event of the championship, or
// the results screen after the last one.
std::unique_ptr<engine::Scene> SceneAfter(const RosterEntry& event);

// A new title menu scene. The title menu belongs to the application (app/), which defines this
// function, so that neither the events nor the screens depend on it.
std::unique_ptr<engine::Scene> TitleScene();
