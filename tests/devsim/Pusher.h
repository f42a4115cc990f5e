// The device side of the raw UDP push stream: datagrams with a 68-byte
// header (big-endian numbers) sent to a client's UDP port, from a socket
// bound to a chosen local address (127.0.0.1, or 127.0.0.2 to play another
// host). Tests send single datagrams; StartStream pushes the H.264 sample
// with audio, one datagram per NAL unit or fragment, the stream values in
// every header and frame type 7 on each sequence parameter set.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DevSim.h"

namespace vimra::devsim {

struct PushDatagram {
  uint32_t streamId = 1;
  uint32_t sequence = 1;
  uint8_t kind = 0;  // 0 video, 1 audio
  uint8_t payloadType = 96;
  uint8_t frameType = 1;  // 7: key frame
  uint8_t position = 0;   // 0 whole, 1 first, 2 middle, 3 last fragment
  uint8_t banner = 1;
  uint8_t audioCodec = 2;
  uint32_t width = 704;
  uint32_t height = 576;
  uint32_t frameRate = 25;
  uint32_t bitRate = 2048;
  std::string payload;
  int64_t lengthField = -1;  // -1: the payload's length
};

std::string EncodePushDatagram(const PushDatagram& d);

class Pusher {
 public:
  explicit Pusher(const std::string& fromHost = "127.0.0.1");
  ~Pusher();
  Pusher(const Pusher&) = delete;
  Pusher& operator=(const Pusher&) = delete;

  // False when the local address cannot be bound.
  bool Open();
  bool Send(const std::string& datagram, const std::string& toHost, uint16_t toPort);
  bool Send(const PushDatagram& d, const std::string& toHost, uint16_t toPort) {
    return Send(EncodePushDatagram(d), toHost, toPort);
  }

  // Pushes the H.264 sample (and the options' audio) until Stop, paced as
  // the options say.
  bool StartStream(const DevSimOptions& options, const std::string& toHost, uint16_t toPort);
  void Stop();

 private:
  class Stream;
  std::string fromHost_;
  int fd_ = -1;
  std::unique_ptr<Stream> stream_;
};

}  // namespace vimra::devsim
