#include "RtpContinuity.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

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

// Where the first `media` section of `sdp` lies: from its m= line to the
// next m= line or the end.
bool FindSection(std::string_view sdp, std::string_view media, size_t* begin, size_t* end) {
  bool found = false;
  for (size_t at = 0; at < sdp.size();) {
    const size_t next = std::min(sdp.find('\n', at), sdp.size() - 1) + 1;
    if (sdp.substr(at, 2) == "m=") {
      if (found) {
        *end = at;
        return true;
      }
      std::string_view rest = sdp.substr(at + 2, next - at - 2);
      if (Word(&rest) == media) {
        found = true;
        *begin = at;
      }
    }
    at = next;
  }
  *end = sdp.size();
  return found;
}

// The lines of a text, each without its line end.
std::vector<std::string_view> LinesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text = end < text.size() ? text.substr(end + 1) : std::string_view();
  }
  return lines;
}

// The words of an m= line after "m=": media, port, profile, formats.
std::vector<std::string_view> WordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::string_view word = Word(&line); !word.empty(); word = Word(&line)) words.push_back(word);
  return words;
}

// An attribute keyed by a format: "a=rtpmap:", "a=fmtp:", "a=rtcp-fb:".
bool FormatAttribute(std::string_view line, std::string_view* format) {
  for (const std::string_view name : {"a=rtpmap:", "a=fmtp:", "a=rtcp-fb:"}) {
    if (line.substr(0, name.size()) != name) continue;
    std::string_view rest = line.substr(name.size());
    *format = Word(&rest);
    return true;
  }
  return false;
}

}  // namespace

TrackFormat DescribedFormat(std::string_view sdp, std::string_view media) {
  TrackFormat out;
  size_t begin = 0, end = 0;
  if (!FindSection(sdp, media, &begin, &end)) return out;
  const std::vector<std::string_view> lines = LinesOf(sdp.substr(begin, end - begin));
  const std::vector<std::string_view> words = WordsOf(lines.front().substr(2));
  out.present = true;
  if (words.size() < 4) return out;
  const std::string_view format = words[3];
  uint64_t type = 0;
  if (ParseUnsigned(format, &type) && type <= 127) out.payloadType = static_cast<int>(type);
  for (const std::string_view line : lines) {
    if (line.substr(0, 9) != "a=rtpmap:") continue;
    std::string_view rest = line.substr(9);
    if (Word(&rest) != format) continue;
    for (const char c : Word(&rest)) out.encoding += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    break;
  }
  return out;
}

bool SameCodec(const TrackFormat& told, const TrackFormat& now) {
  if (told.present != now.present) return false;
  if (!told.present) return true;
  if (told.payloadType == now.payloadType && told.encoding == now.encoding) return true;
  return told.payloadType >= 0 && now.payloadType >= 0 && !told.encoding.empty() && told.encoding == now.encoding;
}

bool RenumberPayloadType(std::string* sdp, std::string_view media, int from, int to) {
  size_t begin = 0, end = 0;
  if (!FindSection(*sdp, media, &begin, &end)) return false;
  const std::string fromText = std::to_string(from), toText = std::to_string(to);
  const std::vector<std::string_view> lines = LinesOf(std::string_view(*sdp).substr(begin, end - begin));
  const std::vector<std::string_view> words = WordsOf(lines.front().substr(2));
  const auto formats = words.size() > 3 ? words.begin() + 3 : words.end();
  if (std::find(formats, words.end(), fromText) == words.end()) return false;
  if (std::find(formats, words.end(), toText) != words.end()) return false;
  // The section again, line by line.
  std::string section;
  for (const std::string_view line : lines) {
    std::string_view format;
    if (line.substr(0, 2) == "m=") {
      section += "m=";
      const std::vector<std::string_view> mWords = WordsOf(line.substr(2));
      for (size_t i = 0; i < mWords.size(); ++i) {
        if (i > 0) section += ' ';
        section += i >= 3 && mWords[i] == fromText ? std::string_view(toText) : mWords[i];
      }
    } else if (FormatAttribute(line, &format) && format == fromText) {
      const size_t at = static_cast<size_t>(format.data() - line.data());
      section += std::string(line.substr(0, at)) + toText + std::string(line.substr(at + format.size()));
    } else {
      section += line;
    }
    section += "\r\n";
  }
  sdp->replace(begin, end - begin, section);
  return true;
}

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

void TrackContinuity::BeginUpstream(uint32_t clockRate, int upstreamType, int clientType) {
  clockRate_ = clockRate == 0 ? 90000 : clockRate;
  upstreamType_ = upstreamType;
  clientType_ = clientType;
  upstreamSet_ = false;
}

TrackContinuity::Outcome TrackContinuity::Rtp(uint8_t* packet, size_t length, Clock::time_point now) {
  // Not what the clients were told of: its numbers and SSRC are the
  // device's own, which the clients never saw.
  if (length < kRtpHeader || (packet[0] >> 6) != 2) return Outcome::kLeftOut;
  const uint16_t sequence = Get16(packet + 2);
  const uint32_t timestamp = Get32(packet + 4);
  const uint32_t ssrc = Get32(packet + 8);
  Outcome outcome = Outcome::kSent;
  // A new SSRC within the upstream is a stream of its own numbers, moved
  // on as a new upstream is.
  if (!upstreamSet_ || ssrc != upstreamSsrc_) {
    if (upstreamSet_) outcome = Outcome::kNewSource;
    upstreamSet_ = true;
    upstreamSsrc_ = ssrc;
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
  if (clientType_ >= 0 && (packet[1] & 0x7F) == upstreamType_)
    packet[1] = static_cast<uint8_t>((packet[1] & 0x80) | clientType_);
  // The newest numbers, not the last packet's: a picture sent before one
  // it is shown after (B pictures) must not pull the next upstream back.
  if (!sentAny_ || After16(outSequence, lastSequence_)) lastSequence_ = outSequence;
  if (!sentAny_ || After32(outTimestamp, lastTimestamp_)) lastTimestamp_ = outTimestamp;
  lastSent_ = now;
  sentAny_ = true;
  return outcome;
}

bool TrackContinuity::Rtcp(uint8_t* packet, size_t length) const {
  if (!upstreamSet_) return false;
  // Each packet of the compound: version 2, its length in 32-bit words
  // less one. The whole compound is checked before anything is rewritten,
  // so that what goes out is all the clients' or nothing.
  for (int pass = 0; pass < 2; ++pass) {
    size_t at = 0;
    while (at < length) {
      uint8_t* p = packet + at;
      if (length - at < 4 || (p[0] >> 6) != 2) return false;
      const size_t size = (static_cast<size_t>(Get16(p + 2)) + 1) * 4;
      if (size > length - at) return false;
      const uint8_t type = p[1];
      const uint8_t count = p[0] & 0x1F;
      if (type == 203) return false;
      // SR, RR and APP name their sender first, SDES its first source.
      const bool namesSource = type == 200 || type == 201 || type == 204 || (type == 202 && count > 0);
      if (namesSource && (size < 8 || Get32(p + 4) != upstreamSsrc_)) return false;
      if (pass == 1 && namesSource) {
        Put32(p + 4, clientSsrc_);
        // A sender report ties its RTP timestamp to its wall-clock time.
        if (type == 200 && size >= 28) Put32(p + 16, Get32(p + 16) + timestampOffset_);
      }
      at += size;
    }
  }
  return true;
}

}  // namespace vimra::castline
