// Packets that arrived ahead of their turn, kept until their sequence
// number is due: a fixed number of equal slots in one block allocated once,
// and a map from sequence number to slot. The RTP video receiver keeps 1024
// slots of 1280 bytes; the raw UDP push source 256 slots of 3072 bytes.
//
// Used by one thread at a time (the receiving thread that owns it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vimra::vidlink {

class ReorderStore {
 public:
  ReorderStore(int32_t slots, int32_t slotSize);

  // Allocates the block; false when it cannot be had.
  bool Create();

  // 0 when stored or already present, -1 when longer than a slot (dropped),
  // -2 when no slot is free.
  int Put(const uint8_t* data, int32_t length, uint32_t sequence, uint32_t tick);
  // Removes the entry. The data stays valid, and the caller may change it,
  // until the next Put or Clear.
  bool Take(uint32_t sequence, uint8_t** data, int32_t* length);
  bool Contains(uint32_t sequence) const { return map_.count(sequence) != 0; }
  void Clear();
  size_t Size() const { return map_.size(); }
  int32_t Slots() const { return slotCount_; }

 private:
  struct Slot {
    uint32_t tick = 0;  // arrival
    bool inUse = false;
    int32_t length = 0;
    uint8_t* data = nullptr;
  };

  int32_t slotCount_;
  int32_t slotSize_;
  std::unique_ptr<uint8_t[]> block_;
  std::vector<Slot> slots_;
  std::vector<int32_t> free_;        // indices of the slots not in use
  std::map<uint32_t, int32_t> map_;  // sequence number -> slot
};

}  // namespace vimra::vidlink
