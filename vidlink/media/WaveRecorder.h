// Captures the microphone during two-way talk in blocks of 20 ms (320 bytes
// of 8 kHz mono 16-bit PCM). Up to 16 captured blocks wait for the reader;
// when it falls behind, the oldest capture is overwritten, so what is sent
// stays close to what is being said.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "Event.h"
#include "Wave.h"

namespace vimra::vidlink {

class WaveRecorder {
 public:
  static constexpr int kBuffers = 16;
  static constexpr uint32_t kBlockBytes = 320;

  WaveRecorder();
  ~WaveRecorder();
  WaveRecorder(const WaveRecorder&) = delete;
  WaveRecorder& operator=(const WaveRecorder&) = delete;

  // Opens the input and starts capturing; true when it runs (or already
  // did). Failures go to the diagnostic log.
  bool Start();
  // Copies the oldest captured block (320 bytes) out; waits at most 10 ms
  // for one. False when none came.
  bool Read(uint8_t* destination);
  void Stop();

 private:
  using Block = std::array<uint8_t, kBlockBytes>;
  void OnMessage(WaveMsg msg, WaveBlock* block);

  // The input, its capture buffers and the list of prepared ones belong to
  // the owner's thread (Start, Stop).
  std::unique_ptr<WaveIn> in_;
  uint8_t captureMemory_[kBuffers][kBlockBytes] = {};
  WaveBlock captures_[kBuffers];
  std::vector<WaveBlock*> prepared_;
  Block blocks_[kBuffers] = {};
  Event data_{true, false};

  // Guarded by mutex_: the two queues of blocks_ and the stopping flag,
  // which the device's callback reads before it hands a buffer back.
  std::mutex mutex_;
  std::deque<Block*> free_;
  std::deque<Block*> filled_;
  bool stopping_ = false;
};

}  // namespace vimra::vidlink
