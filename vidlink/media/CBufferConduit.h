// The queue between the threads of one client: a byte ring with an optional
// queue of frame records, one lock and two events. The video conduit carries
// whole coded frames (frame mode) from a receiver or the file reader to the
// display; the audio conduit carries decoded PCM bytes (byte mode) to the
// sound thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "Event.h"

namespace vimra::vidlink {

// Where a queued frame lies in the ring and the two values its writer
// attached (the file reader passes the frame's tick as tag1).
struct FrameRecord {
  int32_t start = 0;
  int32_t length = 0;
  uint32_t tag1 = 0;
  uint32_t tag2 = 0;
};

class CIConduit {
 public:
  virtual ~CIConduit() = default;
  virtual bool Create(int32_t capacity, int32_t spaceSignal, int32_t threshold, int32_t frameMode) = 0;
  virtual void Free() = 0;
  virtual void Reset() = 0;
  virtual void SetSpaceSignal(int32_t flag) = 0;
  // Takes exactly `length` bytes or nothing (byte mode).
  virtual int32_t Read(void* buffer, int32_t length, int32_t* filled, uint32_t timeoutMs) = 0;
  virtual bool Write(const void* data, int32_t length, int32_t endOfFrame, uint32_t tag1, uint32_t tag2) = 0;
  virtual int32_t GetFilled() = 0;
  virtual int32_t GetFrameCount() = 0;
  virtual void EndFrame(uint32_t tag1, uint32_t tag2) = 0;
  // Takes the oldest whole frame (frame mode); 0 when none is queued or it
  // does not fit the buffer (then it stays queued).
  virtual int32_t ReadFrame(void* buffer, int32_t bufferSize, int32_t* framesLeft, FrameRecord* record,
                            uint32_t timeoutMs) = 0;
  // Makes every read and write fail at once until Reset, and wakes threads
  // blocked on the conduit.
  virtual void Wake() = 0;
  // True from Wake until Reset: a reader polling in a loop then has to
  // wait on something else.
  virtual bool IsWoken() const { return false; }
};

// One writer thread and one reader thread; Reset and Wake may come from any
// thread. Every field below is guarded by mutex_, except frameCount_, which
// GetFrameCount reads without the lock. Write waits for the space event and
// Read for the data event before taking the lock; no wait happens while the
// lock is held.
class CBufferConduit : public CIConduit {
 public:
  CBufferConduit();
  ~CBufferConduit() override;

  bool Create(int32_t capacity, int32_t spaceSignal, int32_t threshold, int32_t frameMode) override;
  void Free() override;
  void Reset() override;
  void SetSpaceSignal(int32_t flag) override;
  int32_t Read(void* buffer, int32_t length, int32_t* filled, uint32_t timeoutMs) override;
  bool Write(const void* data, int32_t length, int32_t endOfFrame, uint32_t tag1, uint32_t tag2) override;
  int32_t GetFilled() override;
  int32_t GetFrameCount() override;
  void EndFrame(uint32_t tag1, uint32_t tag2) override;
  int32_t ReadFrame(void* buffer, int32_t bufferSize, int32_t* framesLeft, FrameRecord* record,
                    uint32_t timeoutMs) override;
  void Wake() override;
  bool IsWoken() const override { return woken_.load(); }

  // Tests only: where the next write lands.
  int32_t WritePositionForTest();

 private:
  // Each of these expects mutex_ to be held.
  void CloseFrameLocked(uint32_t tag1, uint32_t tag2);
  // Copies `length` bytes out and drops them from the ring.
  void TakeOutLocked(uint8_t* dst, int32_t length);
  void SignalSpaceLocked();
  int32_t HeldLocked() const;

  std::mutex mutex_;
  bool lockReady_ = false;
  Event dataEvent_{true, false};
  Event spaceEvent_{false, true};

  int32_t capacity_ = 0;
  int32_t filled_ = 0;
  std::unique_ptr<uint8_t[]> ring_;
  int32_t readPos_ = 0;
  int32_t writePos_ = 0;
  int32_t frameStart_ = 0;
  int32_t openFrameLength_ = 0;
  std::atomic<bool> woken_{false};
  int32_t threshold_ = 0;
  std::atomic<int32_t> spaceSignal_{0};
  int32_t frameMode_ = 0;
  std::deque<FrameRecord> records_;
  std::atomic<int32_t> frameCount_{0};
};

}  // namespace vimra::vidlink
