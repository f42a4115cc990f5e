// The device event channel of an RTSP client: a long-lived "MCTP/1.0"
// connection registered right after PLAY, kept alive, turning the device's
// motion and alarm messages into notifications. The source registers it
// (Register), starts its thread when registration succeeded, and on a loss
// or at its end closes its socket and stops it (CloseAndStop).
//
// The control protocol is not built yet: registration always fails, so the
// client plays on without events.
#pragma once

#include <atomic>
#include <cstdint>

#include "JThread.h"

namespace vimra::vidlink {

struct ClientContext;
class CRtspSession;

class CEventReceiver2 : public JThread {
 public:
  CEventReceiver2(ClientContext* ctx, CRtspSession* session);
  ~CEventReceiver2() override;

  void ClearStop() { stop_ = 0; }
  // 1 when the device accepted the registration.
  int Register();
  int StartThread() { return Start("vl-events"); }
  void CloseSocket();
  // Sets the stop flag and waits for the thread without limit.
  void Stop();
  // The end of a connection's events: the socket closed, then the thread
  // stopped.
  void CloseAndStop() {
    CloseSocket();
    Stop();
  }

 protected:
  void* Thread() override;

 private:
  ClientContext* ctx_;
  CRtspSession* session_;
  std::atomic<int32_t> stop_{0};
};

}  // namespace vimra::vidlink
