#include "RtpContinuity.h"

#include <algorithm>
#include <charconv>

namespace vimra::castline {

namespace {

constexpr size_t kRtpHeader = 12;
// A rate beyond this is no RTP clock a device uses.
constexpr uint64_t kHighestRate = 1000000;
// A step of half the timestamp space or more reads as a step back to every
// RTP receiver (they compare timestamps in wrapping order): a longer gap
// moves the clock on by just less than that.
constexpr uint64_t kLongestStep = 0x7FFFFFFF;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Get32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
void Put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// RFC 3550's wrapping order: a is after b.
bool After16(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)) > 0; }
bool After32(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// The clock of the static payload types (RFC 3551) that do not tick at
// the kind's usual 90000 (video) or 8000 (audio) Hz; 0 for the others.
uint32_t StaticRate(uint64_t payloadType) {
  switch (payloadType) {
    case 6: return 16000;
    case 10:
    case 11: return 44100;
    case 16: return 11025;
    case 17: return 22050;
    default: return 0;
  }
}

bool ParseUnsigned(std::string_view text, uint64_t* out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return error == std::errc() && end == text.data() + text.size();
}

std::string_view Word(std::string_view* rest) {
  const size_t from = rest->find_first_not_of(' ');
  if (from == std::string_view::npos) {
    *rest = std::string_view();
    return std::string_view();
  }
  *rest = rest->substr(from);
  const size_t to = std::min(rest->find(' '), rest->size());
  const std::string_view word = rest->substr(0, to);
  *rest = rest->substr(to);
  return word;
}

// The clock ticks in `gap`, at least one (a new picture never shares the
// last one's time) and at most kLongestStep.
uint32_t Ticks(TrackContinuity::Clock::duration gap, uint32_t rate) {
  const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(gap).count();
  if (us <= 0) return 1;
  const uint64_t u = static_cast<uint64_t>(us);
  const uint64_t seconds = u / 1000000;
  if (seconds >= kLongestStep) return static_cast<uint32_t>(kLongestStep);
  const uint64_t ticks = seconds * rate + (u % 1000000) * rate / 1000000;
  if (ticks < 1) return 1;
  return static_cast<uint32_t>(std::min(ticks, kLongestStep));
}

}  // namespace

uint32_t TrackClockRate(std::string_view sdp, std::string_view media, uint32_t fallback) {
  bool inSection = false;
  std::string_view format;
  while (!sdp.empty()) {
    const size_t end = std::min(sdp.find('\n'), sdp.size());
    std::string_view line = sdp.substr(0, end);
    sdp = end < sdp.size() ? sdp.substr(end + 1) : std::string_view();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, 2) == "m=") {
      if (inSection) break;  // the section named no rate of its own
      std::string_view rest = line.substr(2);
      if (Word(&rest) != media) continue;
      Word(&rest);  // port
      Word(&rest);  // profile
      format = Word(&rest);
      inSection = true;
      continue;
    }
    if (!inSection || line.substr(0, 9) != "a=rtpmap:") continue;
    std::string_view rest = line.substr(9);
    if (Word(&rest) != format) continue;
    const std::string_view encoding = Word(&rest);
    const size_t slash = encoding.find('/');
    if (slash == std::string_view::npos) break;
    std::string_view rate = encoding.substr(slash + 1);
    rate = rate.substr(0, rate.find('/'));  // audio may add its channels
    uint64_t value = 0;
    if (ParseUnsigned(rate, &value) && value >= 1 && value <= kHighestRate) return static_cast<uint32_t>(value);
    break;
  }
  uint64_t payloadType = 0;
  if (inSection && ParseUnsigned(format, &payloadType) && StaticRate(payloadType) != 0) return StaticRate(payloadType);
  return fallback;
}

void TrackContinuity::BeginUpstream(uint32_t clockRate) {
  clockRate_ = clockRate == 0 ? 90000 : clockRate;
  upstreamSet_ = false;
}

void TrackContinuity::Rtp(uint8_t* packet, size_t length, Clock::time_point now) {
  if (length < kRtpHeader || (packet[0] >> 6) != 2) return;
  const uint16_t sequence = Get16(packet + 2);
  const uint32_t timestamp = Get32(packet + 4);
  if (!upstreamSet_) {
    upstreamSet_ = true;
    upstreamSsrc_ = Get32(packet + 8);
    if (!sentAny_) {
      // The first upstream: the clients get the device's own numbers.
      clientSsrc_ = upstreamSsrc_;
      sequenceOffset_ = 0;
      timestampOffset_ = 0;
    } else {
      sequenceOffset_ = static_cast<uint16_t>(lastSequence_ + 1 - sequence);
      timestampOffset_ = lastTimestamp_ + Ticks(now - lastSent_, clockRate_) - timestamp;
    }
  }
  const uint16_t outSequence = static_cast<uint16_t>(sequence + sequenceOffset_);
  const uint32_t outTimestamp = timestamp + timestampOffset_;
  Put16(packet + 2, outSequence);
  Put32(packet + 4, outTimestamp);
  Put32(packet + 8, clientSsrc_);
  // The newest numbers, not the last packet's: a picture sent before one
  // it is shown after (B pictures) must not pull the next upstream back.
  if (!sentAny_ || After16(outSequence, lastSequence_)) lastSequence_ = outSequence;
  if (!sentAny_ || After32(outTimestamp, lastTimestamp_)) lastTimestamp_ = outTimestamp;
  lastSent_ = now;
  sentAny_ = true;
}

bool TrackContinuity::Rtcp(uint8_t* packet, size_t length) const {
  if (!upstreamSet_) return false;
  // Each packet of the compound: version 2, its length in 32-bit words
  // less one. What does not parse goes on as it is.
  size_t at = 0;
  while (length - at >= 8) {
    uint8_t* p = packet + at;
    if ((p[0] >> 6) != 2) break;
    const size_t size = (static_cast<size_t>(Get16(p + 2)) + 1) * 4;
    if (size > length - at) break;
    const uint8_t type = p[1];
    const uint8_t count = p[0] & 0x1F;
    // SR, RR and APP name their sender first, SDES and BYE their first
    // source.
    const bool namesSource = type == 200 || type == 201 || type == 204 || ((type == 202 || type == 203) && count > 0);
    if (namesSource && Get32(p + 4) == upstreamSsrc_) {
      Put32(p + 4, clientSsrc_);
      // A sender report ties its RTP timestamp to its wall-clock time.
      if (type == 200 && size >= 28) Put32(p + 16, Get32(p + 16) + timestampOffset_);
    }
    at += size;
  }
  return true;
}

}  // namespace vimra::castline
