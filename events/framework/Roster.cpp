/*
 * Holds the one table of events in playing order and answers lookups on it: the whole list, the
 * row for a scene factory, and the scene that follows a row. Callers receive views and pointers
 * into the static table, so they stay valid until program exit.
 */
#include "events/framework/Roster.h"

#include <array>

#include "events/Apple.h"
#include "events/Archery.h"
#include "events/Balloons.h"
#include "events/RunandShoot.h"
#include "events/TeamEvent.h"
#include "screens/Results.h"

namespace {

const std::array<RosterEntry, 5>& Table() {
    static const std::array<RosterEntry, 5> table{{
        {"archery", "Archery", "Standard", "butTarget.png", &Archery::createScene},
        {"balloon", "Balloon Pop", "Balloon Pop", "butBalloon.png", &Balloons::createScene},
        {"run", "Run'n'Shoot", "Run'n'Shoot", "but-run.png", &RunandShoot::createScene},
        {"apple", "Apple", "Apple Shoot", "butApple.png", &Apple::createScene},
        {"team", "Team Event", "Team Event", "but-team.png", &TeamEvent::createScene},
    }};
    return table;
}

}  // namespace

std::span<const RosterEntry> Roster() {
    return Table();
}

const RosterEntry* RosterEntryFor(SceneFactory makeScene) {
    for (const RosterEntry& e : Table())
        if (e.makeScene == makeScene) return &e;
    return nullptr;
}

// Rows are matched by address, so a copied RosterEntry would open the results. The last row fails
// i + 1 < size and falls through likewise.
std::unique_ptr<engine::Scene> SceneAfter(const RosterEntry& event) {
    const auto& table = Table();
    for (std::size_t i = 0; i + 1 < table.size(); ++i)
        if (&table[i] == &event) return table[i + 1].makeScene();
    return Results::createScene();
}
