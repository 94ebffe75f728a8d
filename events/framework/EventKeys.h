// The keyboard's keys for the events' play buttons, all in this one table. A key press runs the
// button's own handler, as a tap does, so it is refused exactly where a tap would be (an arrow
// still in the air, a man still walking, no arrows left).
#pragma once

#include <array>
#include <vector>

#include "engine/core/keys.h"

namespace EventKeys {

// SHOOT, in the events played with one shoot button and in archery hurdles.
inline const std::vector<int> kShoot = {engine::kKeySpace, engine::kKeyEnter};
// JUMP, in archery hurdles.
inline const std::vector<int> kJump = {engine::kKeyUp, engine::kKeyW};
// The team event's three archers, left to right.
inline const std::array<std::vector<int>, 3> kArchers = {{
    {engine::kKey1, engine::kKeyLeft},
    {engine::kKey2, engine::kKeyDown},
    {engine::kKey3, engine::kKeyRight},
}};

}  // namespace EventKeys
