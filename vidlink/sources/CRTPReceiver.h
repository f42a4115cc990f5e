// What the two UDP RTP receivers share: a thread over one of the session's
// RTP sockets, its stop flag, and where the received media goes.
#pragma once

#include <atomic>
#include <cstdint>

#include "JThread.h"

namespace vimra::vidlink {

struct ClientContext;
class CRtspSession;
class CIConduit;
class IRecord;

class CRTPReceiver : public JThread {
 public:
  CRTPReceiver(CRtspSession* session, CIConduit* conduit, IRecord* recorder, ClientContext* ctx,
               const char* threadName);

  void ClearStop() { stop_ = 0; }
  int StartThread() { return Start(threadName_); }
  // Sets the stop flag and waits for the thread without limit; the thread
  // looks at the flag after each receive, and a stop of the source shuts
  // its socket down so that a blocked receive returns. Derived classes
  // call it in their destructors, before their own members go.
  void Stop();

 protected:
  CRtspSession* session_;
  CIConduit* conduit_;
  IRecord* recorder_;
  ClientContext* ctx_;
  std::atomic<int32_t> stop_{0};

 private:
  const char* threadName_;
};

}  // namespace vimra::vidlink
