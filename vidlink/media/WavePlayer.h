// Plays the device's voice during two-way talk: 16 blocks of 20 ms (320
// bytes of 8 kHz mono 16-bit PCM) on the default sound output. A block that
// finds no free buffer is dropped, so a device that talks faster than the
// card plays never builds up delay.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "Wave.h"

namespace vimra::vidlink {

class WavePlayer {
 public:
  static constexpr int kBuffers = 16;
  static constexpr uint32_t kBlockBytes = 320;

  WavePlayer();
  ~WavePlayer();
  WavePlayer(const WavePlayer&) = delete;
  WavePlayer& operator=(const WavePlayer&) = delete;

  // True when the output is open (or already was); failures go to the
  // diagnostic log.
  bool Open();
  // Queues `length` bytes of PCM, one block per 320 bytes. False for an
  // empty or negative length and when a block found no free buffer (that
  // block and the rest are dropped).
  bool Play(int32_t length, const uint8_t* data);
  // Stops at once and closes; Open may follow.
  void Close();
  bool IsOpen() const { return out_ != nullptr; }

 private:
  void OnMessage(WaveMsg msg, WaveBlock* block);

  // The output and the buffers' memory belong to the owner's thread; the
  // free list is shared with the device's callback under mutex_.
  std::unique_ptr<WaveOut> out_;
  uint8_t memory_[kBuffers][kBlockBytes] = {};
  WaveBlock blocks_[kBuffers];
  std::deque<WaveBlock*> all_;  // the prepared buffers

  std::mutex mutex_;
  std::deque<WaveBlock*> free_;  // guarded by mutex_
};

}  // namespace vimra::vidlink
