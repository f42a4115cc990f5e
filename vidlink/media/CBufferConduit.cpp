// Threads: one writer (a receiver, the source or the file reader), one reader
// (the display or the sound thread), and the caller's thread for Reset and
// Wake. mutex_ guards the ring, the positions, the counts and the records;
// the two events have their own locks and are only ever waited on without
// mutex_ held. Lock order: mutex_, then an event's own lock (Set/Reset).
#include "CBufferConduit.h"

#include <cstring>

namespace vimra::vidlink {

namespace {
// Below this many bytes a read lets a blocked writer go on in space-signal mode.
constexpr int32_t kLowWater = 1024;
}  // namespace

CBufferConduit::CBufferConduit() = default;

CBufferConduit::~CBufferConduit() { Free(); }

bool CBufferConduit::Create(int32_t capacity, int32_t spaceSignal, int32_t threshold, int32_t frameMode) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (lockReady_) return false;
  lockReady_ = true;
  spaceSignal_ = spaceSignal;
  threshold_ = threshold;
  frameMode_ = frameMode;
  filled_ = readPos_ = writePos_ = openFrameLength_ = frameStart_ = 0;
  frameCount_ = 0;
  woken_ = false;
  records_.clear();
  capacity_ = 0;
  if (capacity > 0) {
    ring_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]);
    if (ring_) capacity_ = capacity;
  }
  return ring_ != nullptr;
}

void CBufferConduit::Free() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ring_) return;
  ring_.reset();
  capacity_ = filled_ = readPos_ = writePos_ = openFrameLength_ = frameStart_ = 0;
  records_.clear();
  frameCount_ = 0;
}

void CBufferConduit::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  filled_ = readPos_ = writePos_ = openFrameLength_ = frameStart_ = 0;
  frameCount_ = 0;
  woken_ = false;
  records_.clear();
  spaceEvent_.Set();
}

void CBufferConduit::SetSpaceSignal(int32_t flag) { spaceSignal_ = flag; }

void CBufferConduit::SignalSpaceLocked() {
  if (spaceSignal_) spaceEvent_.Set();
}

int32_t CBufferConduit::HeldLocked() const {
  // The bytes from the read position to the write position, wrapping; by the
  // ring's invariant this is always the filled count.
  return filled_;
}

void CBufferConduit::CloseFrameLocked(uint32_t tag1, uint32_t tag2) {
  records_.push_back(FrameRecord{frameStart_, openFrameLength_, tag1, tag2});
  ++frameCount_;
  frameStart_ = writePos_;
  openFrameLength_ = 0;
}

void CBufferConduit::TakeOutLocked(uint8_t* dst, int32_t length) {
  const int32_t tail = capacity_ - readPos_;
  if (tail <= length) {
    std::memcpy(dst, ring_.get() + readPos_, static_cast<size_t>(tail));
    std::memcpy(dst + tail, ring_.get(), static_cast<size_t>(length - tail));
    readPos_ = length - tail;
  } else {
    std::memcpy(dst, ring_.get() + readPos_, static_cast<size_t>(length));
    readPos_ += length;
  }
  filled_ -= length;
  if (filled_ == 0) {
    // Drained (an open frame's bytes would count as filled): the next bytes
    // go to the start again, so a live stream keeps reusing the first pages
    // of the ring and only what a backlog needs ever becomes resident.
    readPos_ = writePos_ = frameStart_ = 0;
  }
}

bool CBufferConduit::Write(const void* data, int32_t length, int32_t endOfFrame, uint32_t tag1, uint32_t tag2) {
  if (woken_) return false;
  if (length < 0 || (length > 0 && data == nullptr)) return false;
  if (spaceSignal_ && !spaceEvent_.Wait(1000)) return false;

  std::lock_guard<std::mutex> lock(mutex_);
  if (woken_ || !ring_) return false;
  if (static_cast<int64_t>(filled_) + length > capacity_) {
    dataEvent_.Set();
    return false;
  }
  const auto* src = static_cast<const uint8_t*>(data);
  const int32_t tail = capacity_ - writePos_;
  if (tail <= length) {
    std::memcpy(ring_.get() + writePos_, src, static_cast<size_t>(tail));
    std::memcpy(ring_.get(), src + tail, static_cast<size_t>(length - tail));
    writePos_ = length - tail;
  } else if (length > 0) {
    std::memcpy(ring_.get() + writePos_, src, static_cast<size_t>(length));
    writePos_ += length;
  }
  if (frameMode_) {
    openFrameLength_ += length;
    if (endOfFrame == 1) CloseFrameLocked(tag1, tag2);
  }
  filled_ += length;
  dataEvent_.Set();
  return true;
}

void CBufferConduit::EndFrame(uint32_t tag1, uint32_t tag2) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!frameMode_ || openFrameLength_ == 0) return;
  CloseFrameLocked(tag1, tag2);
  // A reader polling for frames must see this one as it would after a Write.
  dataEvent_.Set();
}

int32_t CBufferConduit::Read(void* buffer, int32_t length, int32_t* filled, uint32_t timeoutMs) {
  if (woken_ || buffer == nullptr || length <= 0) return 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (spaceSignal_ && filled_ < threshold_) spaceEvent_.Set();
  }
  if (!dataEvent_.Wait(timeoutMs)) {
    if (spaceSignal_) spaceEvent_.Set();
    return 0;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (woken_) return 0;
  if (filled_ == 0 || HeldLocked() < length) {
    // Never a partial block: the next Read waits until a writer adds bytes.
    dataEvent_.Reset();
    SignalSpaceLocked();
    return 0;
  }
  TakeOutLocked(static_cast<uint8_t*>(buffer), length);
  if (spaceSignal_ && filled_ < kLowWater) spaceEvent_.Set();
  if (filled) *filled = filled_;
  return length;
}

int32_t CBufferConduit::ReadFrame(void* buffer, int32_t bufferSize, int32_t* framesLeft, FrameRecord* record,
                                  uint32_t timeoutMs) {
  if (woken_ || buffer == nullptr || !frameMode_) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  if (woken_) return 0;
  if (spaceSignal_ && filled_ < threshold_) spaceEvent_.Set();
  if (filled_ == 0 || records_.empty()) {
    // Readers poll and sleep; there is no wait for a frame to arrive.
    dataEvent_.Reset();
    SignalSpaceLocked();
    return 0;
  }
  // A queued record means its bytes are in the ring: the data event needs no
  // wait here, and waiting while holding the lock would stall the writer.
  const FrameRecord oldest = records_.front();
  if (record) *record = oldest;
  if (oldest.length > bufferSize) return 0;
  records_.pop_front();
  --frameCount_;
  if (HeldLocked() < oldest.length) {
    dataEvent_.Reset();
    SignalSpaceLocked();
    return 0;
  }
  TakeOutLocked(static_cast<uint8_t*>(buffer), oldest.length);
  if (spaceSignal_ && filled_ < kLowWater) spaceEvent_.Set();
  if (framesLeft) *framesLeft = static_cast<int32_t>(records_.size());
  return oldest.length;
}

int32_t CBufferConduit::GetFilled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return filled_;
}

int32_t CBufferConduit::GetFrameCount() { return frameCount_; }

void CBufferConduit::Wake() {
  woken_ = true;
  dataEvent_.Set();
  spaceEvent_.Set();
}

int32_t CBufferConduit::WritePositionForTest() {
  std::lock_guard<std::mutex> lock(mutex_);
  return writePos_;
}

}  // namespace vimra::vidlink
