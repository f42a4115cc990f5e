// Depacketisation of RTP video: H.264 (payload type 96: single NAL units,
// STAP-A aggregates and FU-A fragments) and JPEG (payload type 26, RFC 2435,
// with the JPEG header rebuilt in front of each frame) into whole coded
// frames, each handed to a sink (a client's sink queues it for the display
// and writes it to the running records).
//
// An H.264 frame is one picture, all its slices: it ends at the RTP marker
// bit, or, for a sender that never sets it, when the timestamp changes.
// JPEG frames end by the transport's rules (Rules): over UDP at the next
// timestamp, interleaved at the marker bit.
//
// When the sink refuses a frame (the display fell behind), frames are held
// back from it until the next key frame starts (an H.264 sequence parameter
// set, which empties the sink's queue first, or the end of a JPEG frame),
// so that the display resumes on a decodable frame. A frame that outgrows
// the frame buffer is dropped the same way.
//
// It needs no client: a relay server or a tool gives it a sink of its own.
// One instance per receiving thread.
#pragma once

#include <atomic>
#include <cstdint>

namespace vimra::vidlink {

class RtpVideoAssembler {
 public:
  struct Rules {
    bool timestampBoundary;  // a new RTP timestamp ends a JPEG frame
    bool emitJpegAtMarker;   // else a JPEG frame waits for the next timestamp
  };
  static constexpr Rules kUdpRules{true, false};
  static constexpr Rules kInterleavedRules{false, true};

  // Where the frames go, called on the assembler's thread.
  class Sink {
   public:
    // A key frame begins: an H.264 sequence parameter set, or the last
    // packet of a JPEG frame.
    virtual void KeyFrameBegins() = 0;
    // An H.264 sequence parameter set sent whole (NAL header first).
    virtual void SequenceParameterSet(const uint8_t* nal, int32_t length) = 0;
    // Empties the queue that refused a frame, before a key frame refills it.
    virtual void DropQueued() = 0;
    // Queues a whole frame; false when the queue is full.
    virtual bool Queue(const uint8_t* frame, int32_t length) = 0;
    // Every whole frame, after Queue (also when Queue was skipped or
    // refused): `type` is the NAL unit type of its last NAL unit (an IDR
    // picture counts as 7), 0 for JPEG.
    virtual void Record(const uint8_t* frame, int32_t length, uint32_t type) = 0;

   protected:
    ~Sink() = default;
  };

  // `name` (the peer's host) goes into warnings only; it must outlive the
  // assembler.
  RtpVideoAssembler(Rules rules, Sink* sink, const char* name);

  // A new connection: frames are assembled in `buffer` (`capacity` bytes,
  // owned by the caller), and nothing of the previous connection is kept.
  void Begin(uint8_t* buffer, int32_t capacity);

  // One RTP packet, in sequence order, depacketised by the stream's video
  // payload type (other types give no frames). Its payload lies after the
  // CSRC list and the header extension and before the padding; a packet
  // whose header does not fit it is dropped.
  void Process(const uint8_t* packet, int32_t length, uint8_t payloadType);

 private:
  void H264(const uint8_t* payload, int32_t length);
  void AddNalUnit(const uint8_t* nal, int32_t length);
  // `jpeg`: the RTP payload, from the RTP/JPEG header on.
  void Jpeg(const uint8_t* jpeg, int32_t length, bool marker);
  void Append(const void* data, int32_t length);
  bool HoldsFrame() const { return length_ > 0 || discarding_; }
  // Hands the frame to the sink and starts a new one.
  void Emit();

  const Rules rules_;
  Sink* sink_;
  const char* name_;

  uint8_t* frame_ = nullptr;
  int32_t capacity_ = 0;
  int32_t length_ = 0;
  bool discarding_ = false;  // the frame outgrew the buffer
  // The RTP timestamp of the frame being assembled. Any value is a valid
  // timestamp, 0 included, so its presence is a flag of its own.
  bool haveTimestamp_ = false;
  uint32_t frameTimestamp_ = 0;
  bool queueOk_ = true;
  bool ready_ = false;
  uint32_t type_ = 0;  // NAL unit type of the last NAL unit added; 0 for JPEG
};

// Received kilobits per second, stored into a context word once a second.
class BitRateMeter {
 public:
  // `kilo`: 1000 or 1024 bits to the kilobit.
  explicit BitRateMeter(int32_t kilo) : kilo_(kilo) {}
  void Start();
  void Add(int32_t bytes, std::atomic<int32_t>& out);

 private:
  int32_t kilo_;
  int64_t bytes_ = 0;
  uint32_t since_ = 0;
};

}  // namespace vimra::vidlink
