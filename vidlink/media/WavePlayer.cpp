// Threads: the talk receive thread plays; the talk thread opens and closes
// (never while the receive thread runs); the output's device thread runs
// OnMessage. mutex_ guards the free list only and is never held while the
// output is called back into or closed.
#include "WavePlayer.h"

#include <algorithm>
#include <cstring>

#include "DiagLog.h"

namespace vimra::vidlink {

WavePlayer::WavePlayer() {
  for (int i = 0; i < kBuffers; ++i) blocks_[i].data = memory_[i];
}

WavePlayer::~WavePlayer() { Close(); }

bool WavePlayer::Open() {
  if (out_) return true;
  int result = kWaveOk;
  out_ = WaveOut::Open(
      WaveFormat{}, [this](WaveMsg msg, WaveBlock* block) { OnMessage(msg, block); }, &result);
  if (!out_) {
    WriteDiagLog("waveOutOpen failed! error code: %d\n", result);
    return false;
  }
  all_.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  free_.clear();
  for (WaveBlock& block : blocks_) {
    block.length = kBlockBytes;
    const int r = out_->Prepare(&block);
    if (r != kWaveOk) {
      WriteDiagLog("waveOutPrepareHeader failed! error code: %d\n", r);
      continue;
    }
    all_.push_back(&block);
    free_.push_back(&block);
  }
  return true;
}

bool WavePlayer::Play(int32_t length, const uint8_t* data) {
  if (length <= 0 || !data || !out_) return false;
  // Whole samples only: the device refuses half a sample.
  uint32_t left = static_cast<uint32_t>(length) & ~1u;
  while (left > 0) {
    WaveBlock* block = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (free_.empty()) return false;
      block = free_.front();
      free_.pop_front();
    }
    const uint32_t n = std::min(left, kBlockBytes);
    std::memcpy(block->data, data, n);
    block->length = n;
    if (out_->Write(block) != kWaveOk) {
      // Never played, so no Done brings it back.
      std::lock_guard<std::mutex> lock(mutex_);
      free_.push_back(block);
      return false;
    }
    data += n;
    left -= n;
  }
  return true;
}

void WavePlayer::OnMessage(WaveMsg msg, WaveBlock* block) {
  if (msg != WaveMsg::Done || !block) return;
  std::lock_guard<std::mutex> lock(mutex_);
  free_.push_back(block);
}

void WavePlayer::Close() {
  if (!out_) return;
  out_->Reset();
  for (WaveBlock* block : all_) out_->Unprepare(block);
  all_.clear();
  out_->Close();
  out_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  free_.clear();
}

}  // namespace vimra::vidlink
