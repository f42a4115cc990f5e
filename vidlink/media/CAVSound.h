// The per-client sound thread: plays the decoded audio of the audio conduit
// (8 kHz mono 16-bit PCM) on the default sound output in 16 buffers of
// 50 ms. It is started before the source thread and stopped after it. While
// audio is off the conduit stays empty and the thread waits on it in 60 ms
// steps with the device open, so switching audio on needs no reopening.
// Without a sound device it sets the context's no-sound-device flag and
// ends; the client runs on without sound.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "Event.h"
#include "JThread.h"
#include "Wave.h"

namespace vimra::vidlink {

struct ClientContext;
class CIConduit;

class CAVSound : public JThread {
 public:
  static constexpr int kBuffers = 16;
  static constexpr uint32_t kBufferBytes = 1024;
  static constexpr uint32_t kBlockBytes = 800;  // 400 samples, 50 ms
  static constexpr uint32_t kFillWaitMs = 60;

  CAVSound(ClientContext* ctx, CIConduit* audioConduit);
  ~CAVSound() override;

  // Clears the stop flag and makes the sound buffers; false when they
  // cannot be made (the client does not start).
  bool PrepareBuffers();
  void FreeBuffers();
  int StartThread() { return Start("vl-sound"); }
  // Asks the thread to end and waits for it without limit.
  void Stop();

 protected:
  void* Thread() override;

 private:
  // The thread's message queue: what the device reports and the stop request.
  enum class Msg { BufferDone, DeviceClosed, SoundStop };
  struct Message {
    Msg msg;
    WaveBlock* block;
  };
  void Post(Msg msg, WaveBlock* block = nullptr);
  // Waits for the next message; a stop flag set without its message counts
  // as the stop request, so a lost message cannot keep the thread alive.
  Message NextMessage();

  // Fills the buffer with exactly one block from the conduit; false when the
  // stop flag ended the wait.
  bool Fill(WaveBlock* block);
  // Queues a filled buffer; true when the device took it.
  bool Queue(WaveBlock* block);
  // Unprepares every buffer and closes the device, waiting out buffers the
  // device still holds.
  void CloseDevice();
  void RunMessageLoop();

  ClientContext* ctx_;
  CIConduit* conduit_;
  std::atomic<int32_t> stop_{0};
  Event stopEvent_{true, false};  // set with stop_: cuts the conduit pauses short

  // --- the sound thread's own (and PrepareBuffers/FreeBuffers before and
  // after it runs)
  std::unique_ptr<uint8_t[]> memory_[kBuffers];
  WaveBlock blocks_[kBuffers];
  std::unique_ptr<WaveOut> out_;
  int queued_ = 0;
  bool closing_ = false;

  // --- guarded by queueMutex_
  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  std::deque<Message> queue_;
};

}  // namespace vimra::vidlink
