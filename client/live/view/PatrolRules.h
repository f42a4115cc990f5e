// Patrol's choice of the next group slot of a screen, without windows.
// Each screen has ten slots (0 to 9); a slot takes part when its group is
// marked for patrol. Pure functions, any thread.
#pragma once

#include <array>

namespace vimra {

inline constexpr int kPatrolSlots = 10;
using PatrolSlots = std::array<bool, kPatrolSlots>;  // true: the slot takes part

enum PatrolMove { kPatrolPrevious = 0, kPatrolNext = 1, kPatrolGiven = 2 };

// The slot a step leads to from `current` (-1: none shown yet):
// previous and next walk back or forward, wrapping, at most ten steps, to
// the first slot that takes part (from no slot the first step gives 9 back
// and 0 forward), and stay at `current` when none takes part; a given slot
// must be 0 to 9 and take part. -1 for a refused step (a move above 2, a
// given slot that is out of range or takes no part).
int ChoosePatrolSlot(const PatrolSlots& takesPart, int current, int move, int slot);

}  // namespace vimra
