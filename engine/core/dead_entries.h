// Shared bookkeeping of the action manager and the scheduler: both keep one list in run order and
// mark stopped or cancelled entries dead instead of erasing them at once, then drop them in one
// sweep, so a removal costs O(1) amortised and iteration order never changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/node.h"

namespace engine::detail {

// True once the dead entries outnumber the live ones (and are more than a handful), the point at
// which a sweep between runs keeps memory bounded.
inline bool deadOutnumberLive(std::size_t dead, std::size_t total) {
    return dead > 64 && dead * 2 > total;
}

// Takes entry `index` out of its node's chain: `newest` is the node's newest entry, and each entry's
// previousOfNode names the one its node had before it (kNoEntry ends the chain).
template <typename Entries>
void unlinkFromNode(Entries& entries, std::uint32_t& newest, std::uint32_t index) {
    const std::uint32_t previous = entries[index].previousOfNode;
    if (newest == index) {
        newest = previous;
        return;
    }
    for (std::uint32_t i = newest; i != kNoEntry; i = entries[i].previousOfNode) {
        if (entries[i].previousOfNode == index) {
            entries[i].previousOfNode = previous;
            return;
        }
    }
}

}  // namespace engine::detail
