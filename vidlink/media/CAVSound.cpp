// Threads: the caller's thread (client start: PrepareBuffers, StartThread;
// client stop: Stop, FreeBuffers), the sound thread (Thread and everything
// it calls) and the output's device thread, which only posts to the
// message queue. queueMutex_ guards the queue and is taken alone; stop_ is
// an atomic word polled by the sound thread. The buffers, the output and
// the counters belong to the sound thread while it runs.
#include "CAVSound.h"

#include <chrono>
#include <new>
#include <thread>

#include "CBufferConduit.h"
#include "ClientContext.h"

namespace vimra::vidlink {

CAVSound::CAVSound(ClientContext* ctx, CIConduit* audioConduit) : ctx_(ctx), conduit_(audioConduit) {}

CAVSound::~CAVSound() {
  Stop();
  FreeBuffers();
}

bool CAVSound::PrepareBuffers() {
  stop_ = 0;
  stopEvent_.Reset();
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.clear();
  }
  for (int i = 0; i < kBuffers; ++i) {
    if (!memory_[i]) memory_[i].reset(new (std::nothrow) uint8_t[kBufferBytes]);
    if (!memory_[i]) return false;
    blocks_[i].data = memory_[i].get();
  }
  return true;
}

void CAVSound::FreeBuffers() {
  for (int i = 0; i < kBuffers; ++i) {
    blocks_[i].data = nullptr;
    memory_[i].reset();
  }
}

void CAVSound::Stop() {
  stop_ = 1;
  stopEvent_.Set();
  // Our own queue always takes the message; should the thread miss it, the
  // stop flag ends it all the same.
  Post(Msg::SoundStop);
  Join();
}

void CAVSound::Post(Msg msg, WaveBlock* block) {
  std::lock_guard<std::mutex> lock(queueMutex_);
  queue_.push_back(Message{msg, block});
  queueCv_.notify_all();
}

CAVSound::Message CAVSound::NextMessage() {
  std::unique_lock<std::mutex> lock(queueMutex_);
  queueCv_.wait(lock, [this] { return !queue_.empty() || (stop_ && !closing_); });
  if (queue_.empty()) return Message{Msg::SoundStop, nullptr};
  const Message m = queue_.front();
  queue_.pop_front();
  return m;
}

bool CAVSound::Fill(WaveBlock* block) {
  while (!stop_) {
    if (conduit_->Read(block->data, static_cast<int32_t>(kBlockBytes), nullptr, kFillWaitMs) ==
        static_cast<int32_t>(kBlockBytes))
      return !stop_;
    // The client's stop wakes the conduit before it stops the source: every
    // read fails at once from then on, so wait for our own stop instead.
    if (conduit_->IsWoken()) stopEvent_.Wait(kFillWaitMs);
  }
  return false;
}

bool CAVSound::Queue(WaveBlock* block) {
  block->length = kBlockBytes;
  if (!block->IsPrepared() && out_->Prepare(block) != kWaveOk) return false;
  return out_->Write(block) == kWaveOk;
}

void CAVSound::CloseDevice() {
  for (;;) {
    for (WaveBlock& block : blocks_) {
      if (block.IsPrepared()) out_->Unprepare(&block);
    }
    if (out_->Close() != kWaveStillPlaying) break;
    out_->Reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  out_.reset();
}

void CAVSound::RunMessageLoop() {
  while (out_) {
    const Message m = NextMessage();
    switch (m.msg) {
      case Msg::BufferDone:
        --queued_;
        if (closing_) {
          if (queued_ == 0) CloseDevice();
        } else if (m.block && Fill(m.block)) {
          if (Queue(m.block)) ++queued_;
        }
        break;
      case Msg::SoundStop:
        closing_ = true;
        // Reset hands every queued buffer back as done; the last one closes.
        if (queued_ > 0)
          out_->Reset();
        else
          CloseDevice();
        break;
      case Msg::DeviceClosed: out_.reset(); break;
    }
  }
}

void* CAVSound::Thread() {
  queued_ = 0;
  closing_ = false;
  int result = kWaveOk;
  out_ = WaveOut::Open(
      WaveFormat{},
      [this](WaveMsg msg, WaveBlock* block) {
        if (msg == WaveMsg::Done)
          Post(Msg::BufferDone, block);
        else if (msg == WaveMsg::Close)
          Post(Msg::DeviceClosed);
      },
      &result);
  if (out_) {
    for (WaveBlock& block : blocks_) {
      block.length = kBlockBytes;
      if (out_->Prepare(&block) != kWaveOk) break;
      if (!Fill(&block)) break;
      if (out_->Write(&block) == kWaveOk) ++queued_;
    }
    if (queued_ > 0) RunMessageLoop();
  }
  // Also after a failed open: writers stop filling a conduit nobody plays.
  if (out_) CloseDevice();
  ctx_->noSoundDevice = 1;
  conduit_->Reset();
  return nullptr;
}

}  // namespace vimra::vidlink
