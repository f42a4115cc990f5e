// Threads: only the receiving thread that owns the store.
#include "ReorderStore.h"

#include <cstring>
#include <new>

#include "Trace.h"

namespace vimra::vidlink {

ReorderStore::ReorderStore(int32_t slots, int32_t slotSize) : slotCount_(slots), slotSize_(slotSize) {}

bool ReorderStore::Create() {
  // A second call keeps the existing block and its entries.
  if (block_) return true;
  block_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(slotCount_) * slotSize_]);
  if (!block_) return false;
  slots_.assign(static_cast<size_t>(slotCount_), Slot{});
  // Slot i owns bytes i x slotSize_ up to (i + 1) x slotSize_ - 1 of the block.
  for (int32_t i = 0; i < slotCount_; ++i) slots_[i].data = block_.get() + static_cast<size_t>(i) * slotSize_;
  Clear();
  return true;
}

int ReorderStore::Put(const uint8_t* data, int32_t length, uint32_t sequence, uint32_t tick) {
  if (length > slotSize_ || length < 0) {
    VTRACE_WARN("vidlink/reorder", "setbuffer len too long!!!!!!!!!!!!");
    return -1;
  }
  // A duplicate sequence number keeps the first copy and still reports success.
  if (map_.count(sequence)) return 0;
  // This is also the result before Create, when no slot exists yet.
  if (free_.empty()) return -2;
  const int32_t index = free_.back();
  free_.pop_back();
  Slot& slot = slots_[index];
  slot.tick = tick;
  slot.inUse = true;
  slot.length = length;
  std::memcpy(slot.data, data, static_cast<size_t>(length));
  map_.emplace(sequence, index);
  return 0;
}

bool ReorderStore::Take(uint32_t sequence, uint8_t** data, int32_t* length) {
  auto it = map_.find(sequence);
  if (it == map_.end()) return false;
  Slot& slot = slots_[it->second];
  *data = slot.data;
  *length = slot.length;
  slot.inUse = false;
  // The freed index goes to the back of free_, so the very next Put reuses this slot and
  // overwrites the data just handed out.
  free_.push_back(it->second);
  map_.erase(it);
  return true;
}

void ReorderStore::Clear() {
  map_.clear();
  free_.clear();
  // Handed out from the front, so that the block is used in order.
  for (int32_t i = static_cast<int32_t>(slots_.size()); i-- > 0;) {
    slots_[i].inUse = false;
    free_.push_back(i);
  }
}

}  // namespace vimra::vidlink
