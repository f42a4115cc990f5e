// Threads: the receiving thread that owns the instance (video receiver or
// interleaved source thread); the sink is called on it.
#include "RtpVideoAssembler.h"

#include <cstring>

#include "ByteOrder.h"
#include "Clock.h"
#include "JpegHeader.h"
#include "PayloadTypes.h"
#include "RtpHeader.h"
#include "Trace.h"

namespace vimra::vidlink {

namespace {
constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
// Covers the fragment offset in bytes 1-3, the type in byte 4, and the width and height in bytes 6
// and 7.
constexpr int32_t kJpegMainHeaderSize = 8;  // RTP/JPEG, in front of every payload
constexpr int32_t kRestartHeaderSize = 4;
constexpr int32_t kQuantHeaderSize = 4;
constexpr int32_t kQuantTablesSize = 2 * kJpegQuantTableSize;
}  // namespace

RtpVideoAssembler::RtpVideoAssembler(Rules rules, Sink* sink, const char* name)
    : rules_(rules), sink_(sink), name_(name) {}

void RtpVideoAssembler::Begin(uint8_t* buffer, int32_t capacity) {
  frame_ = buffer;
  capacity_ = capacity;
  length_ = 0;
  discarding_ = false;
  haveTimestamp_ = false;
  queueOk_ = true;
  ready_ = false;
  type_ = 0;
}

void RtpVideoAssembler::Process(const uint8_t* packet, int32_t length, uint8_t payloadType) {
  if (payloadType != kPayloadH264 && payloadType != kPayloadJpeg) return;
  RtpPayload at;
  if (!FindRtpPayload(packet, length, &at)) return;
  const uint8_t* payload = packet + at.offset;
  const bool marker = (packet[1] & 0x80) != 0;
  // Under UDP rules, and always for H.264, a changed timestamp closes the frame held so far before
  // this packet's payload is added.
  if (rules_.timestampBoundary || payloadType == kPayloadH264) {
    const uint32_t timestamp = GetBe32(packet + 4);
    if (haveTimestamp_ && frameTimestamp_ != timestamp && HoldsFrame()) Emit();
    haveTimestamp_ = true;
    frameTimestamp_ = timestamp;
  }
  if (payloadType == kPayloadH264) {
    if (at.length < 2) return;
    H264(payload, at.length);
    // For JPEG, ready_ stays false, because Jpeg emits at the marker itself when the rules ask for
    // it.
    ready_ = marker;
  } else {
    Jpeg(payload, at.length, marker);
  }
  if (ready_) {
    Emit();
    // The next packet's timestamp then starts the next frame without closing anything.
    haveTimestamp_ = false;
    ready_ = false;
  }
}

void RtpVideoAssembler::H264(const uint8_t* payload, int32_t length) {
  const uint8_t nal = payload[0];
  const uint8_t type = nal & 0x1F;
  // Types 1-23 are whole NAL units, header included.
  if (type >= 1 && type <= 23) {
    AddNalUnit(payload, length);
  } else if (type == 24) {  // STAP-A: NAL units, each after its 16-bit size
    for (int32_t pos = 1; pos + 2 <= length;) {
      const int32_t size = GetBe16(payload + pos);
      pos += 2;
      // A zero size, or one running past the payload, ends the aggregate; the units before it are
      // kept.
      if (size == 0 || size > length - pos) break;
      AddNalUnit(payload + pos, size);
      pos += size;
    }
  } else if (type == 28) {  // FU-A
    const uint8_t fu = payload[1];
    type_ = fu & 0x1F;
    if (fu & 0x80) {
      // The start fragment (bit 0x80) rebuilds the NAL header from the indicator's top three bits
      // and the FU type. For example, indicator 0x7C and FU header 0x85 give 0x65.
      const uint8_t header = static_cast<uint8_t>((nal & 0xE0) | (fu & 0x1F));
      Append(kStartCode, sizeof kStartCode);
      Append(&header, 1);
    }
    Append(payload + 2, length - 2);
  }
  // Other packet types (STAP-B, MTAP, FU-B) are not taken.
}

void RtpVideoAssembler::AddNalUnit(const uint8_t* nal, int32_t length) {
  const uint8_t type = nal[0] & 0x1F;
  type_ = type;
  // For a sequence parameter set, the sink learns that a key frame begins. If a frame was refused
  // earlier, the stale queue is emptied and queueing resumes.
  if (type == 7) {
    sink_->SequenceParameterSet(nal, length);
    sink_->KeyFrameBegins();
    if (!queueOk_) {
      sink_->DropQueued();
      queueOk_ = true;
    }
  }
  Append(kStartCode, sizeof kStartCode);
  Append(nal, length);
}

void RtpVideoAssembler::Jpeg(const uint8_t* jpeg, int32_t length, bool marker) {
  if (length < kJpegMainHeaderSize) return;
  // A 24-bit offset of this fragment in the frame; 0 marks the frame's first fragment.
  const uint32_t offset = (static_cast<uint32_t>(jpeg[1]) << 16) | (jpeg[2] << 8) | jpeg[3];
  const uint8_t type = jpeg[4];
  int32_t scan = kJpegMainHeaderSize;
  uint16_t restartInterval = 0;
  // Types 64 and above carry a restart marker header before the quantisation header.
  if (type >= 64) {
    scan += kRestartHeaderSize;
    if (length < scan) return;
    restartInterval = GetBe16(jpeg + kJpegMainHeaderSize);
  }
  if (offset == 0) {
    // The first fragment always carries both quantisation tables.
    const uint8_t* tables = jpeg + scan + kQuantHeaderSize;
    scan += kQuantHeaderSize + kQuantTablesSize;
    if (length < scan) return;
    // A first fragment starts a new frame: bytes held so far are dropped and an earlier overflow
    // is forgotten.
    discarding_ = false;
    length_ = 0;
    // A buffer too small for the rebuilt header drops the whole frame until the next first
    // fragment.
    if (capacity_ < kJpegHeaderWithRestartSize) {
      discarding_ = true;
      return;
    }
    length_ = BuildJpegHeader(frame_, type, jpeg[6], jpeg[7], tables, tables + kJpegQuantTableSize, restartInterval);
  }
  type_ = 0;
  Append(jpeg + scan, length - scan);
  // Every JPEG frame can be decoded alone, so its end resumes queueing. Under UDP rules it is
  // emitted at the next timestamp instead.
  if (marker) {
    sink_->KeyFrameBegins();
    queueOk_ = true;
    if (rules_.emitJpegAtMarker) Emit();
  }
}

void RtpVideoAssembler::Append(const void* data, int32_t length) {
  if (discarding_ || length <= 0) return;
  // Comparing against the room left avoids forming length_ + length.
  if (length > capacity_ - length_) {
    VTRACE_WARN("vidlink/rtp", "%s: frame larger than %d bytes dropped", name_, capacity_);
    discarding_ = true;
    // After an overflow, nothing more is appended until Emit, or a JPEG first fragment, clears
    // discarding_.
    length_ = 0;
    return;
  }
  std::memcpy(frame_ + length_, data, static_cast<size_t>(length));
  length_ += length;
}

void RtpVideoAssembler::Emit() {
  if (discarding_) {
    // The display waits for the next key frame rather than see a broken one.
    discarding_ = false;
    // Holds frames back from Queue until a key frame sets queueOk_ again.
    queueOk_ = false;
    return;
  }
  if (length_ == 0) return;
  // An IDR slice is recorded as type 7, like a sequence parameter set.
  if (type_ == 5) type_ = 7;
  // Once Queue refuses a frame, later frames skip it, but they are still recorded.
  if (queueOk_) queueOk_ = sink_->Queue(frame_, length_);
  sink_->Record(frame_, length_, type_);
  length_ = 0;
}

void BitRateMeter::Start() {
  bytes_ = 0;
  since_ = TickMs();
}

void BitRateMeter::Add(int32_t bytes, std::atomic<int32_t>& out) {
  bytes_ += bytes;
  const uint32_t elapsed = TickSince(since_);
  // Bytes keep adding up until more than a second has passed, so the rate always covers at least
  // one second.
  if (elapsed > 1000) {
    // For example, 250000 bytes over 1250 ms with kilo_ 1000 give 250000*8*1000/1250/1000 = 1600.
    // The 64-bit bytes_ keeps the product from overflowing.
    out.store(static_cast<int32_t>(bytes_ * 8 * 1000 / elapsed / kilo_));
    Start();
  }
}

}  // namespace vimra::vidlink
