// Shared bookkeeping of the action manager and the scheduler: both keep one list in run order and
// mark stopped or cancelled entries dead instead of erasing them at once, then drop them in one
// sweep, so a removal costs O(1) amortised and iteration order never changes.
#pragma once

#include <cstddef>

namespace engine::detail {

// True once the dead entries outnumber the live ones (and are more than a handful), the point at
// which a sweep between runs keeps memory bounded.
inline bool deadOutnumberLive(std::size_t dead, std::size_t total) {
    return dead > 64 && dead * 2 > total;
}

}  // namespace engine::detail
