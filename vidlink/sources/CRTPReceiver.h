// What the two UDP RTP receivers share: a thread over one of the session's
// RTP sockets, its stop flag, where the received media goes, the receive
// that takes datagrams only from the RTSP server's host, and the RTCP
// receiver reports about the stream.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>

#include "JThread.h"
#include "PeriodicTimer.h"
#include "RtcpReport.h"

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
  // One datagram of at most `size` bytes: its length; 0 when one was
  // dropped (empty, longer than the buffer, or sent from another host than
  // the RTSP server's); -1 when the receive failed (including the time-out).
  int ReceiveFromServer(int fd, uint8_t* buffer, int size, sockaddr_storage* from, socklen_t* fromLen);

  // At the start of the thread: nothing received yet.
  void StartReports();
  // Every RTP packet taken from the server: counted, and the receiver
  // report sent to the server's RTCP port when it is due (`audio`: the
  // audio track's).
  void CountForReports(const uint8_t* packet, const sockaddr_storage& from, bool audio);

  CRtspSession* session_;
  CIConduit* conduit_;
  IRecord* recorder_;
  ClientContext* ctx_;
  std::atomic<int32_t> stop_{0};

 private:
  const char* threadName_;
  RtcpReceiverStats stats_;
  PeriodicTimer reports_;
};

}  // namespace vimra::vidlink
