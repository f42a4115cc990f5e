// The device event channel of an RTSP client: a long-lived "MCTP/1.0"
// connection registered with "CMD:ALIVE" right after PLAY, kept alive, and
// carrying the device's "CMD:MD" and "CMD:ALARM" messages, which become
// notifications of classes 2 (motion, the region mask) and 4 (alarm input)
// and the context's motion bits, ticks and region rectangles.
//
// The source thread registers (Register), starts the thread when that
// succeeded, and at a loss or its end closes the socket and stops the
// thread (CloseAndStop). A failed registration leaves the client playing
// without events.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "JThread.h"
#include "TcpRequestSocket.h"

namespace vimra::vidlink {

struct ClientContext;

class CEventReceiver2 : public JThread {
 public:
  static constexpr uint32_t kKeepAliveMs = 10000;

  // `sessionId` is the RTSP session's own buffer of its id, read at each
  // registration (the session of the connection just played).
  // `keepAliveMs` is shortened by tests only.
  CEventReceiver2(ClientContext* ctx, const char* sessionId, uint32_t keepAliveMs = kKeepAliveMs);
  ~CEventReceiver2() override;

  void ClearStop() { stop_ = 0; }
  // Source thread: connects to the device and registers the RTSP session's
  // id; 1 when the device accepted it (the socket then stays open), else 0.
  int Register();
  int StartThread() { return Start("vl-events"); }
  // Wakes the thread out of a blocked receive; the socket stays open until
  // the thread has ended.
  void CloseSocket();
  // Sets the stop flag and waits for the thread without limit.
  void Stop();
  // The end of a connection's events: the socket woken, the thread
  // stopped, then the socket closed.
  void CloseAndStop();
  // Any thread, once the client is being stopped: wakes a registration in
  // progress and refuses further ones, so that the stop does not wait for
  // the registration's 10 s receive time-out.
  void Abort();

 protected:
  void* Thread() override;

 private:
  // Handles the complete messages at the start of the receive buffer and
  // removes them.
  void HandleMessages();
  void HandleMessage(const char* message);
  void HandleMotion(const char* message);
  void HandleAlarm(const char* message);

  ClientContext* ctx_;
  const char* sessionId_;
  const uint32_t keepAliveMs_;
  std::atomic<int32_t> stop_{0};
  TcpRequestSocket socket_;

  std::mutex lock_;  // guards aborted_ against Register's socket creation
  bool aborted_ = false;

  // The receiver thread's buffers (Register leaves in receive_ what came
  // after its reply, before the thread starts).
  static constexpr size_t kBufferSize = 4096;
  char receive_[kBufferSize] = {};
  size_t fill_ = 0;
  char work_[kBufferSize] = {};
  char line_[kBufferSize] = {};
};

}  // namespace vimra::vidlink
