// Transport 2: the raw UDP push stream. The device sends its video and
// audio to the client's UDP port (the port of the start record) in
// datagrams with a 68-byte header of its own, without RTSP. The source
// takes datagrams only from the configured host, puts them in order by
// their 32-bit sequence number, writes video to the video conduit and the
// records, decodes audio into the audio conduit, and (re)starts the display
// whenever a key frame begins a stream.
//
// Datagram header (big-endian): 4-7 stream id, 12-15 sequence number,
// 16 data kind (0 video, 1 audio), 17 video payload type, 18 frame type (7:
// a key frame carrying the stream values), 19 fragment position (0 whole,
// 1 first, 2 middle, 3 last), 21 banner flag, 22 audio codec, 24-27 payload
// length, 28-31 width, 32-35 height, 36-39 frame rate, 40-43 bit rate.
#pragma once

#include <sys/socket.h>

#include <mutex>

#include "AudioDelivery.h"
#include "CAVSource.h"
#include "RecordFeed.h"
#include "ReorderStore.h"

namespace vimra::vidlink {

class CAVSource_UDP : public CAVSource {
 public:
  explicit CAVSource_UDP(ClientContext* ctx);
  ~CAVSource_UDP() override;

  int Start() override;
  void Cleanup() override;
  void Run() override;
  int Stop() override;

  static constexpr int32_t kHeaderSize = 68;

 private:
  // Resolves the configured host, makes the UDP socket and binds it to the
  // configured port: 0, -1 resolution failed, -2 socket, -3 bind, -5
  // receive time-out, -6 receive buffer.
  int OpenSocket();
  void CloseSocket();
  // One datagram whose sender and lengths were checked.
  void Accept(uint8_t* datagram, int32_t length);
  // A key frame begins a stream: takes its values, restarts the display.
  // False when the datagram must be dropped.
  bool Restart(const uint8_t* datagram);
  void Process(uint8_t* datagram, int32_t length);

  // Guards socket_ and stopping_ between the source thread, which alone
  // opens and closes the socket, and Stop, which shuts it down.
  std::mutex socketLock_;
  int socket_;
  bool stopping_ = false;
  sockaddr_storage host_{};  // the only accepted sender's host

  // Source thread only (the store is made by Start).
  ReorderStore store_;
  RecordFeed record_;
  AudioDelivery audio_;
  uint32_t streamId_ = 0;
  uint32_t last_ = 0;  // the last processed sequence number; 0: wait for a key frame
  bool displayRunning_ = false;
};

}  // namespace vimra::vidlink
