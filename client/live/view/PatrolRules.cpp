#include "PatrolRules.h"

#include <cstddef>

namespace vimra {

int ChoosePatrolSlot(const PatrolSlots& takesPart, int current, int move, int slot) {
  if (move == kPatrolGiven) {
    if (slot < 0 || slot >= kPatrolSlots || !takesPart[static_cast<std::size_t>(slot)]) return -1;
    return slot;
  }
  if (move != kPatrolPrevious && move != kPatrolNext) return -1;
  // From no slot: the first step back lands on 9, the first step forward on 0.
  int s = current >= 0 && current < kPatrolSlots ? current : (move == kPatrolPrevious ? kPatrolSlots : -1);
  for (int tries = 0; tries < kPatrolSlots; ++tries) {
    s = move == kPatrolNext ? (s + 1) % kPatrolSlots : (s + kPatrolSlots - 1) % kPatrolSlots;
    if (takesPart[static_cast<std::size_t>(s)]) return s;
  }
  return current;
}

}  // namespace vimra
