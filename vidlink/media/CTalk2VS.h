// A two-way talk session with the device of a live client: a TCP connection
// of its own to the device's host and port, opened with the "CMD:TALK"
// request, then a send thread (microphone -> voice coder -> talk packets)
// and, when the device agrees to send audio, a receive thread (voice frames
// -> decoder -> speaker). Whenever either thread ends the talk thread
// connects again, until the session is stopped.
//
// Codec and request follow the device's server banner: a device with the
// versioned banner talks G.711 mu-law (request mode 2), any other G.726 at
// 32 kbit/s (mode 16).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Event.h"
#include "JThread.h"
#include "TalkProtocol.h"
#include "TcpRequestSocket.h"

namespace vimra::vidlink {

struct ClientContext;
class CSendThread;
class CRecvThread;

// The audio codec code and the request's mode field for a client's device.
TalkCodec TalkCodecFor(const ClientContext* ctx);

// Tests only: the pause after a failed handshake (10 s unless changed).
void SetTalkRetryWaitForTest(uint32_t ms);

class CTalk2VS : public JThread {
 public:
  explicit CTalk2VS(ClientContext* ctx);
  ~CTalk2VS() override;

  // Starts the talk thread; true when it runs.
  bool Start();
  // Ends the session: stop flag, wake, the socket shut down so that blocked
  // connects, sends and receives return, then the join.
  void Stop();

  // One connection attempt: connect, request, reply. True when the device
  // accepted; DeviceSendsAudio() then tells whether it talks back.
  bool Handshake();
  bool DeviceSendsAudio() const { return deviceSendsAudio_; }

 protected:
  void* Thread() override;

 private:
  // Shuts the connection down, ends and deletes the sub-threads (closing
  // their player and recorder), then closes the socket.
  void EndConnection();

  ClientContext* ctx_;
  Event stopEvent_{true, false};
  Event sendEnded_{true, false};
  Event receiveEnded_{true, false};
  std::atomic<int32_t> stop_{0};
  std::atomic<bool> deviceSendsAudio_{false};

  // The socket is shared with the sub-threads (the send thread only sends,
  // the receive thread only receives); only the talk thread creates and
  // closes it. lock_ orders Stop's shutdown against the socket's creation,
  // so that a stop never misses a connection that is being opened.
  std::mutex lock_;
  TcpRequestSocket socket_;

  // The talk thread's own. codec_ is what the last handshake asked for;
  // firstVoice_ is what the device sent after its reply in the same read,
  // the receive thread's to play first.
  TalkCodec codec_{0, 0};
  std::vector<uint8_t> firstVoice_;
  std::unique_ptr<CRecvThread> recv_;
  std::unique_ptr<CSendThread> send_;
};

}  // namespace vimra::vidlink
