/*
 * Keeps receive counts for one stream and turns them into an RTCP compound packet. Received is fed
 * each RTP packet and tracks the source's SSRC, the first and highest sequence numbers, and how
 * many times the 16-bit sequence wrapped. BuildReport derives the expected, lost and fractionally
 * lost counts from these, and remembers the totals so the next report covers only its own
 * interval. It then writes a receiver report followed by an SDES packet.
 */
#include "RtcpReport.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"

namespace vimra::vidlink {

namespace {
constexpr uint8_t kReceiverReport = 201;
constexpr uint8_t kSourceDescription = 202;
constexpr uint8_t kCname = 1;
}  // namespace

void RtcpReceiverStats::Received(const uint8_t* packet) {
  // RTP header: the sequence number is at byte 2, the SSRC at byte 8.
  const uint32_t ssrc = GetBe32(packet + 8);
  const uint16_t sequence = GetBe16(packet + 2);
  if (received_ == 0 || ssrc != ssrc_) {
    // The first packet, or the server began a new stream.
    *this = RtcpReceiverStats();
    ssrc_ = ssrc;
    baseSequence_ = sequence;
    maxSequence_ = sequence;
    received_ = 1;
    return;
  }
  ++received_;
  const uint16_t delta = static_cast<uint16_t>(sequence - maxSequence_);
  // A forward step of less than half the sequence space moves the maximum; duplicates and late
  // packets are counted but leave it unchanged.
  if (delta != 0 && delta < 0x8000) {
    // Numerically smaller yet ahead means the counter wrapped: from 65530, sequence 3 is 9 ahead,
    // so 65536 is added to cycles_.
    if (sequence < maxSequence_) cycles_ += 65536;
    maxSequence_ = sequence;
  }
}

int32_t RtcpReceiverStats::BuildReport(uint8_t* out, int32_t capacity, uint32_t ownSsrc, const char* cname) {
  if (received_ == 0) return 0;
  const size_t cnameLength = std::min<size_t>(std::strlen(cname), 255);
  // SDES: header, SSRC, item type and length, the text, a null item,
  // padded to 32 bits.
  const size_t sdesLength = (8 + 2 + cnameLength + 1 + 3) / 4 * 4;
  // 32 is the 8-byte receiver report header plus one 24-byte report block.
  const size_t total = 32 + sdesLength;
  if (capacity < 0 || total > static_cast<size_t>(capacity)) return 0;

  const uint32_t extendedMax = cycles_ + maxSequence_;
  const uint32_t expected = extendedMax - baseSequence_ + 1;
  const int64_t lost = static_cast<int64_t>(expected) - received_;
  // The cumulative count is a signed 24-bit field, so it is clamped to that range.
  const int32_t cumulative = static_cast<int32_t>(lost > 0x7FFFFF ? 0x7FFFFF : (lost < -0x800000 ? -0x800000 : lost));
  const uint32_t expectedInterval = expected - expectedPrior_;
  const uint32_t receivedInterval = received_ - receivedPrior_;
  expectedPrior_ = expected;
  receivedPrior_ = received_;
  const int64_t lostInterval = static_cast<int64_t>(expectedInterval) - receivedInterval;
  const uint8_t fraction =
      expectedInterval == 0 || lostInterval <= 0 ? 0 : static_cast<uint8_t>((lostInterval << 8) / expectedInterval);

  // Zeroing covers the unmeasured fields, the SDES null item and its padding.
  std::memset(out, 0, total);
  out[0] = 0x81;  // version 2, one report block
  out[1] = kReceiverReport;
  // Length in 32-bit words minus one: 32 bytes give 7.
  PutBe16(out + 2, 7);
  PutBe32(out + 4, ownSsrc);
  PutBe32(out + 8, ssrc_);
  PutBe32(out + 12, (static_cast<uint32_t>(fraction) << 24) | (static_cast<uint32_t>(cumulative) & 0xFFFFFF));
  PutBe32(out + 16, extendedMax);
  // Jitter, last sender report and the delay since it stay 0.

  uint8_t* sdes = out + 32;
  sdes[0] = 0x81;  // one chunk
  sdes[1] = kSourceDescription;
  // Example: 16 SDES bytes give a length field of 3.
  PutBe16(sdes + 2, static_cast<uint16_t>(sdesLength / 4 - 1));
  PutBe32(sdes + 4, ownSsrc);
  sdes[8] = kCname;
  sdes[9] = static_cast<uint8_t>(cnameLength);
  std::memcpy(sdes + 10, cname, cnameLength);
  return static_cast<int32_t>(total);
}

}  // namespace vimra::vidlink
