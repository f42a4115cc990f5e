// One send-only broadcast stream: the talk connection to one device, fed
// with the shared capture's 20 ms blocks. Private to the audio library.
#pragma once

#include <netdb.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "JThread.h"
#include "TalkProtocol.h"
#include "TcpRequestSocket.h"

namespace vimra::ovaudio {

// 20 ms of 8 kHz mono 16-bit PCM, little-endian.
inline constexpr size_t kBlockBytes = 320;
using PcmBlock = std::array<uint8_t, kBlockBytes>;

class BroadcastStream : public JThread {
 public:
  // `report` gets the status codes of OVAudio.h; it runs on the stream's
  // thread without the stream's lock.
  BroadcastStream(std::string host, uint16_t port, int channel, std::function<void(int code)> report);
  ~BroadcastStream() override;

  bool StartStream();
  // Stop flag, every blocking wait woken (sockets shut down), join.
  void Stop();

  // The capture thread: one block to send. The queue keeps the newest 16
  // blocks; an older one gives way, so a slow device never holds up the
  // capture or the other devices.
  void Push(const PcmBlock& block);

 protected:
  void* Thread() override;

 private:
  bool Stopping();
  // Probes the banner, connects and asks for the talk; true when accepted.
  bool Connect(vidlink::TalkCodec* codec);
  // Asks the device's RTSP server once (OPTIONS) for its banner; false when
  // the server cannot be reached.
  bool ProbeBanner(const addrinfo* addr, bool* versioned);
  // Creates `socket` unless stopping; false when stopping or on failure.
  bool CreateSocket(vidlink::TcpRequestSocket& socket, int family, int timeoutMs);
  // Sends queued blocks until the connection ends or the stream stops.
  void Speak(const vidlink::TalkCodec& codec);
  // Reads and drops what the device sends; false once it has closed.
  bool DrainReceived();
  // The next queued block; waits up to 100 ms.
  bool PopBlock(PcmBlock* block);
  // The pause before the next attempt; false when the stream stops meanwhile.
  bool WaitForRetry();
  void Tell(bool heard);

  const std::string host_;
  const uint16_t port_;
  const int channel_;
  const std::function<void(int)> report_;

  // lock_ guards stop_, the queue and the creation of the sockets against
  // Stop's shutdown, so that a stop never misses a connection that is being
  // opened. Lock order: lock_, then a socket's own lock.
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::deque<PcmBlock> queue_;
  vidlink::TcpRequestSocket talk_;
  vidlink::TcpRequestSocket probe_;

  // The stream thread's own: what was told last (none yet at first).
  int told_ = 0;
};

// The pause between connection attempts (10 s unless a test changes it).
uint32_t RetryWaitMs();
void SetRetryWaitMs(uint32_t ms);

}  // namespace vimra::ovaudio
