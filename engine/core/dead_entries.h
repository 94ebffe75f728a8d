// Shared bookkeeping of the action manager and the scheduler: both keep one list in run order and
// mark stopped or cancelled entries dead instead of erasing them at once, then drop them in one
// sweep, so a removal costs O(1) amortised and iteration order never changes.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace engine::detail {

// True once the dead entries outnumber the live ones (and are more than a handful), the point at
// which a sweep between runs keeps memory bounded.
inline bool deadOutnumberLive(std::size_t dead, std::size_t total) {
    return dead > 64 && dead * 2 > total;
}

// Drops the entries whose `dead` flag is set, keeping the others in order. The dead ones are
// destroyed only after the list is whole again: destroying one may run captures that schedule,
// stop or cancel, which must not find the list half-edited.
template <class Pointer>
void dropDeadEntries(std::vector<Pointer>& entries, std::size_t deadCount) {
    std::vector<Pointer> dead;
    dead.reserve(deadCount);
    std::size_t kept = 0;
    for (auto& e : entries) {
        if (e->dead)
            dead.push_back(std::move(e));
        else
            entries[kept++] = std::move(e);
    }
    entries.resize(kept);
}

}  // namespace engine::detail
