// Threads: the talk send thread reads; the talk thread starts and stops
// (never while the send thread runs); the input's device thread runs
// OnMessage. mutex_ guards the two queues and the stopping flag; the
// callback hands its buffer back to the input under mutex_, so that once
// Stop has set the flag no buffer is queued again behind its reset. Lock
// order: mutex_, then the input's own lock. data_ is set outside mutex_.
#include "WaveRecorder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DiagLog.h"

namespace vimra::vidlink {

namespace {
constexpr uint32_t kReadWaitMs = 10;
}  // namespace

WaveRecorder::WaveRecorder() {
  for (int i = 0; i < kBuffers; ++i) captures_[i].data = captureMemory_[i];
}

WaveRecorder::~WaveRecorder() { Stop(); }

bool WaveRecorder::Start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = false;
  }
  if (in_) return true;
  data_.Reset();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.clear();
    filled_.clear();
    for (Block& block : blocks_) free_.push_back(&block);
  }
  int result = kWaveOk;
  in_ = WaveIn::Open(
      WaveFormat{}, [this](WaveMsg msg, WaveBlock* block) { OnMessage(msg, block); }, &result);
  if (!in_) {
    WriteDiagLog(" waveInOpen failed! error:%d,%d,uWavNum :%d\n", errno, result, WaveIn::DeviceCount());
    Stop();
    return false;
  }
  for (WaveBlock& capture : captures_) {
    capture.length = kBlockBytes;
    if (in_->Prepare(&capture) != kWaveOk) continue;
    prepared_.push_back(&capture);
    in_->AddBuffer(&capture);
  }
  const int started = in_->Start();
  if (started != kWaveOk) {
    WriteDiagLog(" waveInStart failed! error:%d\n", started);
    Stop();
    return false;
  }
  return true;
}

void WaveRecorder::OnMessage(WaveMsg msg, WaveBlock* capture) {
  // A reset hands the buffers back empty: nothing was captured into them.
  if (msg != WaveMsg::Data || !capture || capture->recorded == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    Block* block = nullptr;
    if (!free_.empty()) {
      block = free_.front();
      free_.pop_front();
    } else {
      block = filled_.front();  // the oldest capture gives way
      filled_.pop_front();
    }
    const uint32_t n = std::min(capture->recorded, kBlockBytes);
    std::memcpy(block->data(), capture->data, n);
    std::memset(block->data() + n, 0, kBlockBytes - n);
    filled_.push_back(block);
    if (!stopping_) {
      capture->length = kBlockBytes;
      in_->AddBuffer(capture);
    }
  }
  data_.Set();
}

bool WaveRecorder::Read(uint8_t* destination) {
  bool empty;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    empty = filled_.empty();
  }
  if (empty) data_.Wait(kReadWaitMs);
  std::lock_guard<std::mutex> lock(mutex_);
  if (filled_.empty()) return false;
  Block* block = filled_.front();
  filled_.pop_front();
  std::memcpy(destination, block->data(), kBlockBytes);
  free_.push_back(block);
  if (filled_.empty()) data_.Reset();
  return true;
}

void WaveRecorder::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  if (!in_) return;
  in_->Reset();
  for (WaveBlock* capture : prepared_) in_->Unprepare(capture);
  prepared_.clear();
  in_->Close();
  in_.reset();
}

}  // namespace vimra::vidlink
