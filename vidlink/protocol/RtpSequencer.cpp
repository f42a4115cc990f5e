// Threads: only the video receiver thread.
#include "RtpSequencer.h"

#include "ByteOrder.h"

namespace vimra::vidlink {

// Clears the stored packets as well, so the next Push treats its packet as the first of a new
// sequence.
void RtpSequencer::Reset() {
  store_.Clear();
  haveLast_ = false;
  last_ = 0;
  outOfOrder_ = 0;
}

void RtpSequencer::Push(const uint8_t* packet, int32_t length, uint32_t tick, Sink& sink) {
  const uint16_t s = GetBe16(packet + 2);
  if (!haveLast_) {
    // The first packet sets last_ to one less than its own number, so it counts as due and is
    // processed at once.
    last_ = static_cast<uint16_t>(s - 1);
    haveLast_ = true;
  }
  const uint16_t next = static_cast<uint16_t>(last_ + 1);
  // A signed 16-bit distance handles the wrap. With next 65535 and s 2, s - next is 3, so the
  // packet is ahead. With next 2 and s 65534, it is 65532, read as -4, so the packet is late.
  const int16_t distance = static_cast<int16_t>(static_cast<uint16_t>(s - next));
  if (distance == 0) {
    last_ = s;
    sink.ProcessPacket(packet, length);
    Drain(sink);
    return;
  }
  if (distance < 0) return;  // late, or a duplicate of a processed packet

  if (++outOfOrder_ > kAheadLimit) {
    // This asks again for as many numbers as half the stored packets, counting from the first
    // missing one. Numbers already in the store are not requested.
    const int32_t count = static_cast<int32_t>(store_.Size() / 2);
    for (int32_t i = 0; i < count; ++i) {
      const uint16_t missing = static_cast<uint16_t>(next + i);
      if (!store_.Contains(missing)) sink.RequestRetransmission(missing);
    }
    outOfOrder_ = 0;
  }
  store_.Put(packet, length, s, tick);
  // A full store cannot take another packet, so the gap is given up now.
  if (store_.Size() >= static_cast<size_t>(store_.Slots())) SkipGap(sink);
}

void RtpSequencer::Drain(Sink& sink) {
  uint8_t* data = nullptr;
  int32_t length = 0;
  for (;;) {
    const uint16_t next = static_cast<uint16_t>(last_ + 1);
    if (!store_.Take(next, &data, &length)) return;
    last_ = next;
    sink.ProcessPacket(data, length);
  }
}

void RtpSequencer::SkipGap(Sink& sink) {
  uint8_t* data = nullptr;
  int32_t length = 0;
  // The search starts at last_ + 2. Any stored last_ + 1 would already have been taken by Drain.
  for (int32_t i = 2; i < 2 + kSkipTries; ++i) {
    const uint16_t candidate = static_cast<uint16_t>(last_ + i);
    if (store_.Take(candidate, &data, &length)) {
      last_ = candidate;
      sink.ProcessPacket(data, length);
      Drain(sink);
      return;
    }
  }
  // Nothing near the gap is stored, so the whole state is dropped.
  Reset();
}

}  // namespace vimra::vidlink
