#include "RtpContinuity.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <vector>

#include "KeyPicture.h"

namespace vimra::castline {

namespace {

// The packets of other SSRCs kept at most while none proves to be the
// stream.
constexpr size_t kMostHeld = 8;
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

// RTCP packet types (RFC 3550).
constexpr uint8_t kSenderReport = 200;
constexpr uint8_t kReceiverReport = 201;
constexpr uint8_t kSdes = 202;
constexpr uint8_t kBye = 203;
constexpr uint8_t kApp = 204;
// A sender report without report blocks: header, SSRC and sender info.
constexpr size_t kSenderInfoEnd = 28;

// Each chunk of an SDES part of `size` bytes, at its SSRC, while `visit`
// says to go on; false when a chunk fails it, or the chunks do not fill
// the part as its count says (each a source, items up to a null one, and
// padding to the next 32-bit word).
template <typename Byte, typename Visit>
bool ForEachChunk(Byte* part, size_t size, Visit visit) {
  const size_t count = part[0] & 0x1F;
  size_t at = 4;
  for (size_t i = 0; i < count; ++i) {
    if (size - at < 8) return false;  // a source and a null item at least
    if (!visit(part + at)) return false;
    size_t item = at + 4;
    while (item < size && part[item] != 0) {
      if (size - item < 2 || part[item + 1] > size - item - 2) return false;
      item += 2 + part[item + 1];
    }
    if (item >= size) return false;
    at = (item + 4) & ~static_cast<size_t>(3);
  }
  return at <= size;
}

bool ParseUnsigned(std::string_view text, uint64_t* out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return error == std::errc() && end == text.data() + text.size();
}

// Whether two format words of a description name one format: payload
// types are numbers ("096" is 96); a word that is none is its text.
bool SameFormat(std::string_view a, std::string_view b) {
  uint64_t x = 0, y = 0;
  if (ParseUnsigned(a, &x) && ParseUnsigned(b, &y)) return x == y;
  return a == b;
}

bool IsFormat(std::string_view word, int payloadType) {
  uint64_t value = 0;
  return ParseUnsigned(word, &value) && value == static_cast<uint64_t>(payloadType);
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
    if (!SameFormat(Word(&rest), format)) continue;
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
  const std::string toText = std::to_string(to);
  const std::vector<std::string_view> lines = LinesOf(std::string_view(*sdp).substr(begin, end - begin));
  const std::vector<std::string_view> words = WordsOf(lines.front().substr(2));
  const auto formats = words.size() > 3 ? words.begin() + 3 : words.end();
  auto lists = [&](int type) {
    return std::any_of(formats, words.end(), [&](std::string_view w) { return IsFormat(w, type); });
  };
  if (!lists(from) || lists(to)) return false;
  // The section again, line by line.
  std::string section;
  for (const std::string_view line : lines) {
    std::string_view format;
    if (line.substr(0, 2) == "m=") {
      section += "m=";
      const std::vector<std::string_view> mWords = WordsOf(line.substr(2));
      for (size_t i = 0; i < mWords.size(); ++i) {
        if (i > 0) section += ' ';
        section += i >= 3 && IsFormat(mWords[i], from) ? std::string_view(toText) : mWords[i];
      }
    } else if (FormatAttribute(line, &format) && IsFormat(format, to)) {
      // A format the m= line did not list: the one renumbered takes its place.
      continue;
    } else if (FormatAttribute(line, &format) && IsFormat(format, from)) {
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
    if (!SameFormat(Word(&rest), format)) continue;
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
  held_.clear();
}

TrackContinuity::Outcome TrackContinuity::Rtp(uint8_t* packet, size_t length, Clock::time_point now) {
  // Not what the clients were told of: its numbers and SSRC are the
  // device's own, which the clients never saw; or its payload would be
  // read from beyond its end.
  RtpHeader header;
  if (!ParseRtpHeader(packet, length, &header)) return Outcome::kLeftOut;
  const uint32_t ssrc = Get32(packet + 8);
  Outcome outcome = Outcome::kSent;
  // Where the numbers of an SSRC that becomes the upstream's start from:
  // its first packet and when it came.
  auto adopt = [&](const uint8_t* first, Clock::time_point at) {
    upstreamSet_ = true;
    upstreamSsrc_ = ssrc;
    if (!sentAny_) {
      // The first upstream: the clients get the device's own numbers.
      clientSsrc_ = upstreamSsrc_;
      sequenceOffset_ = 0;
      timestampOffset_ = 0;
    } else {
      sequenceOffset_ = static_cast<uint16_t>(lastSequence_ + 1 - Get16(first + 2));
      timestampOffset_ = lastTimestamp_ + Ticks(at - lastSent_, clockRate_) - Get32(first + 4);
    }
  };
  if (!upstreamSet_) {
    adopt(packet, now);
  } else if (ssrc != upstreamSsrc_) {
    // Another SSRC within the upstream: a stream of its own numbers, moved
    // on as a new upstream is, once it shows that it is the stream. One
    // packet of it, or a few among the current SSRC's, is not; a stray of
    // a third SSRC among its first packets breaks nothing.
    auto ofSsrc = [ssrc](const std::vector<uint8_t>& p) { return Get32(p.data() + 8) == ssrc; };
    const auto last = std::find_if(held_.rbegin(), held_.rend(), ofSsrc);
    if (last != held_.rend() && static_cast<uint16_t>(Get16(last->data() + 2) + 1) != Get16(packet + 2))
      held_.erase(std::remove_if(held_.begin(), held_.end(), ofSsrc), held_.end());
    if (held_.empty()) heldSince_ = now;
    const auto run = std::find_if(held_.begin(), held_.end(), ofSsrc);
    if (static_cast<size_t>(std::count_if(held_.begin(), held_.end(), ofSsrc)) + 1 < kProof) {
      if (held_.size() >= kMostHeld) held_.erase(held_.begin());
      held_.emplace_back(packet, packet + length);
      return Outcome::kHeld;
    }
    // Its first packet came when the first still held did, or after.
    adopt(run->data(), heldSince_);
    held_.erase(std::remove_if(held_.begin(), held_.end(), [&](const auto& p) { return !ofSsrc(p); }), held_.end());
    outcome = Outcome::kNewSource;
  } else {
    held_.clear();
  }
  auto rewrite = [&](uint8_t* p) {
    const uint16_t outSequence = static_cast<uint16_t>(Get16(p + 2) + sequenceOffset_);
    const uint32_t outTimestamp = Get32(p + 4) + timestampOffset_;
    Put16(p + 2, outSequence);
    Put32(p + 4, outTimestamp);
    Put32(p + 8, clientSsrc_);
    if (clientType_ >= 0 && (p[1] & 0x7F) == upstreamType_) p[1] = static_cast<uint8_t>((p[1] & 0x80) | clientType_);
    // The newest numbers, not the last packet's: a picture sent before one
    // it is shown after (B pictures) must not pull the next upstream back.
    if (!sentAny_ || After16(outSequence, lastSequence_)) lastSequence_ = outSequence;
    if (!sentAny_ || After32(outTimestamp, lastTimestamp_)) lastTimestamp_ = outTimestamp;
    lastSent_ = now;
    sentAny_ = true;
  };
  for (std::vector<uint8_t>& p : held_) rewrite(p.data());
  rewrite(packet);
  return outcome;
}

std::vector<std::vector<uint8_t>> TrackContinuity::TakeHeld() {
  std::vector<std::vector<uint8_t>> out;
  out.swap(held_);
  return out;
}

size_t TrackContinuity::Rtcp(uint8_t* packet, size_t length) const {
  if (!upstreamSet_) return 0;
  // Each packet of the compound: version 2, its length in 32-bit words
  // less one. The whole compound is checked before anything is rewritten,
  // so that what goes out is all the clients' or nothing.
  for (size_t at = 0; at < length;) {
    const uint8_t* p = packet + at;
    if (length - at < 4 || (p[0] >> 6) != 2) return 0;
    const size_t size = (static_cast<size_t>(Get16(p + 2)) + 1) * 4;
    if (size > length - at) return 0;
    const uint8_t type = p[1];
    if (type == kBye) return 0;
    if (type == kSenderReport && size < kSenderInfoEnd) return 0;
    if ((type == kSenderReport || type == kReceiverReport || type == kApp) &&
        (size < 8 || Get32(p + 4) != upstreamSsrc_))
      return 0;
    if (type == kSdes && !ForEachChunk(p, size, [&](const uint8_t* chunk) { return Get32(chunk) == upstreamSsrc_; }))
      return 0;
    at += size;
  }
  // Made the clients', the parts they cannot take cut out: what is left
  // moves down over them.
  size_t kept = 0;
  for (size_t at = 0; at < length;) {
    uint8_t* p = packet + at;
    const size_t size = (static_cast<size_t>(Get16(p + 2)) + 1) * 4;
    const uint8_t type = p[1];
    size_t keep = 0;
    if (type == kSenderReport || type == kReceiverReport) {
      keep = type == kSenderReport ? kSenderInfoEnd : 8;
      p[0] = static_cast<uint8_t>(p[0] & 0xC0);  // no report blocks, no padding
      Put16(p + 2, static_cast<uint16_t>(keep / 4 - 1));
      Put32(p + 4, clientSsrc_);
      // A sender report ties its RTP timestamp to its wall-clock time.
      if (type == kSenderReport) Put32(p + 16, Get32(p + 16) + timestampOffset_);
    } else if (type == kSdes) {
      keep = size;
      ForEachChunk(p, size, [&](uint8_t* chunk) {
        Put32(chunk, clientSsrc_);
        return true;
      });
    } else if (type == kApp) {
      keep = size;
      Put32(p + 4, clientSsrc_);
    }
    if (keep > 0) std::memmove(packet + kept, p, keep);
    kept += keep;
    at += size;
  }
  return kept;
}

}  // namespace vimra::castline
