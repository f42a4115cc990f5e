/*
 * Reads the text of RTSP replies and builds the values that requests need: status, headers,
 * session, transport, stream description, track URLs and credentials. Header lookups go through
 * HeaderPart and ForEachHeader, which stop at the blank line, skip the status line and match names
 * without regard to case. Parameter splits a header value at ';' or ',' outside quotes. Most
 * functions take the received length and bound reads by it, but several search with strstr, so the
 * reply must be NUL-terminated. Digest and Basic credentials use the libavutil MD5 and base64
 * routines.
 */
#include "RtspText.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string_view>

#include "PayloadTypes.h"

extern "C" {
#include <libavutil/base64.h>
#include <libavutil/md5.h>
}

namespace vimra::vidlink {

namespace {

// The reply position `offset` bytes after `at`, or nullptr when that lies
// beyond what was received.
const char* After(const char* reply, size_t len, const char* at, size_t offset) {
  // pos may equal len; the result then points just past the received bytes, and a caller that
  // reads it still needs a terminator there.
  size_t pos = static_cast<size_t>(at - reply) + offset;
  return pos <= len ? reply + pos : nullptr;
}

// One "%d" as scanf reads it: leading blanks (when allowed), an optional
// sign, digits.
bool ReadInt(const char*& p, int64_t* value, bool skipBlanks = true) {
  while (skipBlanks && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  // Without blank skipping, the first character must be a sign or a digit, since strtoll would
  // otherwise skip whitespace on its own.
  if (!skipBlanks && !(*p == '-' || *p == '+' || (*p >= '0' && *p <= '9'))) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(p, &end, 10);
  // With no digits, or a value out of long long range, the read fails and p is left where it was.
  if (end == p || errno == ERANGE) return false;
  *value = v;
  p = end;
  return true;
}

void CopyQuoted(const char* from, char (&out)[65]) {
  size_t n = 0;
  while (from[n] && from[n] != '"' && n < 64) ++n;
  std::memcpy(out, from, n);
  out[n] = '\0';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (IsBlank(s.front()) || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The header part of a reply: through the end of its blank line, or all
// of it when the blank line did not come.
std::string_view HeaderPart(const char* reply, size_t len) {
  const std::string_view all(reply, len);
  const size_t end = all.find("\r\n\r\n");
  // end + 2 keeps the last header line's CRLF, so that line also ends in '\n' for ForEachHeader.
  return end == std::string_view::npos ? all : all.substr(0, end + 2);
}

// Calls `f(value)` for every header line `name`, in order, until it returns false.
template <typename F>
void ForEachHeader(const char* reply, size_t len, std::string_view name, F f) {
  const std::string_view head = HeaderPart(reply, len);
  // A reply with no '\n' yields no header at all.
  size_t pos = head.find('\n');  // the status line is no header
  while (pos != std::string_view::npos) {
    const size_t start = pos + 1;
    pos = head.find('\n', start);
    const std::string_view line = head.substr(start, pos == std::string_view::npos ? head.npos : pos - start);
    const size_t colon = line.find(':');
    // Lines without a colon are skipped. Names must match whole, so "content-length" matches
    // "Content-Length" but "Content-Length2" does not.
    if (colon == std::string_view::npos || !SameLetters(Trim(line.substr(0, colon)), name)) continue;
    if (!f(Trim(line.substr(colon + 1)))) return;
  }
}

// The value of `name=` among the ";"- or ","-separated parameters of a
// header value, quotes removed; empty when absent.
std::string_view Parameter(std::string_view value, std::string_view name) {
  size_t pos = 0;
  while (pos < value.size()) {
    while (pos < value.size() && (IsBlank(value[pos]) || value[pos] == ';' || value[pos] == ',')) ++pos;
    size_t end = pos;
    bool quoted = false;
    while (end < value.size() && (quoted || (value[end] != ';' && value[end] != ','))) {
      // A separator inside quotes does not end the item, so qop="auth,auth-int" stays one
      // parameter.
      if (value[end] == '"') quoted = !quoted;
      ++end;
    }
    const std::string_view item = value.substr(pos, end - pos);
    const size_t eq = item.find('=');
    if (eq != std::string_view::npos && SameLetters(Trim(item.substr(0, eq)), name)) {
      std::string_view v = Trim(item.substr(eq + 1));
      // Quotes are removed only when they open and close the value.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return v;
    }
    pos = end;
  }
  return {};
}

// "a-b" of a transport parameter; false when it does not read so.
bool ReadPair(std::string_view text, int32_t* a, int32_t* b) {
  if (text.empty()) return false;
  // second stays -1 when no "-b" follows; callers then take a + 1.
  int64_t first = 0, second = -1;
  const std::string s(text);
  const char* p = s.c_str();
  // Each number must read as 0 to 65535 with no blank before it.
  if (!ReadInt(p, &first, false) || first < 0 || first > 65535) return false;
  if (*p == '-') {
    ++p;
    if (!ReadInt(p, &second, false) || second < 0 || second > 65535) return false;
  }
  *a = static_cast<int32_t>(first);
  *b = static_cast<int32_t>(second);
  return true;
}

std::string Md5Hex(const std::string& text) {
  uint8_t digest[16];
  // The digest of the text's bytes, written out as 32 lowercase hex digits.
  av_md5_sum(digest, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  static const char kHex[] = "0123456789abcdef";
  std::string hex(32, '0');
  for (int i = 0; i < 16; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace

bool ParseBannerNumbers(const char* text, BannerValues* out) {
  int64_t v[4];
  const char* p = text;
  // Four numbers joined by '*'. For example, "640*480*25*2048" gives v = 640, 480, 25, 2048.
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (*p != '*') return false;
      ++p;
    }
    // Blanks before each number are skipped, but the '*' must follow a number directly.
    if (!ReadInt(p, &v[i])) return false;
  }
  if (!PictureSizeAllowed(v[0], v[1])) return false;
  // The last two numbers are range-checked here, and nothing is written to out on failure.
  if (v[2] < 0 || v[2] > kMaxFrameRateSetting || v[3] < 0 || v[3] > 2097151) return false;
  *out = BannerValues{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                      static_cast<int32_t>(v[3])};
  return true;
}

bool ParseVersionedBanner(const char* reply, size_t len, bool* seen, BannerValues* out) {
  const char* at = std::strstr(reply, kVersionedBanner);
  *seen = at != nullptr;
  if (!at) return false;
  // The numbers start one character after the banner text; for the older banner they follow it at
  // once.
  const char* numbers = After(reply, len, at, sizeof kVersionedBanner - 1 + 1);
  return numbers && ParseBannerNumbers(numbers, out);
}

bool ParseOlderBanner(const char* reply, size_t len, BannerValues* out) {
  const char* at = std::strstr(reply, kOlderBanner);
  if (!at) return false;
  const char* numbers = After(reply, len, at, sizeof kOlderBanner - 1);
  return numbers && ParseBannerNumbers(numbers, out);
}

int ReplyStatus(const char* reply, size_t len) {
  const std::string_view r(reply, len);
  // The code is the three digits after the first space. "RTSP/1.0 401 Unauthorized" gives 401; any
  // other form gives 0.
  if (r.substr(0, 5) != "RTSP/") return 0;
  const size_t blank = r.find(' ');
  if (blank == std::string_view::npos || blank + 4 > r.size()) return 0;
  int code = 0;
  for (size_t i = blank + 1; i < blank + 4; ++i) {
    if (r[i] < '0' || r[i] > '9') return 0;
    code = code * 10 + (r[i] - '0');
  }
  return code;
}

std::string StatusLine(const char* reply, size_t len) {
  const std::string_view r(reply, len);
  // Keeps at most the first 200 characters of the first line; without a newline, npos makes min
  // pick 200.
  std::string line(Trim(r.substr(0, std::min(r.find('\n'), size_t{200}))));
  // It goes into a log: nothing from the network may start a line there.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < ' ' || c == 0x7F) c = '?';
  return line;
}

bool FindHeader(const char* reply, size_t len, const char* name, std::string* value) {
  bool found = false;
  ForEachHeader(reply, len, name, [&](std::string_view v) {
    *value = std::string(v);
    found = true;
    // Returning false stops the walk, so the first matching header wins.
    return false;
  });
  return found;
}

size_t ReplyLength(const char* reply, size_t len) {
  // Without the blank line the reply is incomplete and 0 is returned. A Content-Length that is
  // unreadable, negative or above 16 MiB counts as 0. For example, "\r\n\r\n" at 120 with
  // Content-Length 300 gives 424.
  const size_t end = std::string_view(reply, len).find("\r\n\r\n");
  if (end == std::string_view::npos) return 0;
  std::string contentLength;
  int64_t body = 0;
  if (FindHeader(reply, len, "Content-Length", &contentLength)) {
    const char* p = contentLength.c_str();
    if (!ReadInt(p, &body, false) || body < 0 || body > (1 << 24)) body = 0;
  }
  return end + 4 + static_cast<size_t>(body);
}

Challenge ParseChallenge(const char* reply, size_t len, char (&realm)[65], char (&nonce)[65], DigestExtras* extras) {
  // Outputs are cleared first so every return leaves them defined.
  realm[0] = nonce[0] = '\0';
  if (extras) *extras = DigestExtras{};
  const char* header = std::strstr(reply, "WWW-Authenticate:");
  if (!header) return Challenge::kMalformed;
  // 18 skips "WWW-Authenticate:" (17 characters) and one more.
  const char* from = After(reply, len, header, 18);
  const char* digest = from ? std::strstr(from, "Digest") : nullptr;
  if (!digest) {
    bool basic = false;
    ForEachHeader(reply, len, "WWW-Authenticate", [&](std::string_view v) {
      // Basic counts only as the scheme word alone or followed by a blank, matched without case;
      // the walk stops at the first such header.
      basic = SameLetters(v.substr(0, 5), "Basic") && (v.size() == 5 || IsBlank(v[5]));
      return !basic;
    });
    return basic ? Challenge::kBasic : Challenge::kNoDigest;
  }
  // The realm of the Digest challenge, not that of a Basic one before it.
  const char* r = std::strstr(digest, "realm=\"");
  // The nonce is searched from 8 characters after "Digest".
  const char* nonceFrom = After(reply, len, digest, 8);
  const char* n = nonceFrom ? std::strstr(nonceFrom, "nonce=\"") : nullptr;
  if (!r || !n) return Challenge::kMalformed;
  CopyQuoted(r + 7, realm);
  CopyQuoted(n + 7, nonce);
  if (extras) {
    // The rest of the Digest challenge's line.
    std::string_view line(digest + 6, std::strcspn(digest + 6, "\r\n"));
    const std::string_view qop = Parameter(line, "qop");
    // qop is a comma list. "auth-int" alone leaves qopAuth false, while "auth,auth-int" sets it.
    for (size_t pos = 0; pos <= qop.size();) {
      size_t comma = qop.find(',', pos);
      if (comma == std::string_view::npos) comma = qop.size();
      if (Trim(qop.substr(pos, comma - pos)) == "auth") extras->qopAuth = true;
      pos = comma + 1;
    }
    extras->opaque = std::string(Parameter(line, "opaque"));
  }
  return Challenge::kDigest;
}

StreamDescription ParseDescription(const char* reply, size_t len) {
  StreamDescription d;
  const std::string_view all(reply, len);
  const size_t headerEnd = all.find("\r\n\r\n");
  // Without a blank line the description is empty, and only the fallbacks below apply.
  const std::string_view sdp = headerEnd == std::string_view::npos ? std::string_view() : all.substr(headerEnd + 4);

  // Media sections: their kind, control and (for video) parameter sets.
  enum { kNoMedia, kVideoMedia, kAudioMedia, kOtherMedia } section = kNoMedia;
  bool sections = false;
  for (size_t pos = 0; pos < sdp.size();) {
    size_t end = sdp.find('\n', pos);
    if (end == std::string_view::npos) end = sdp.size();
    const std::string_view line = Trim(sdp.substr(pos, end - pos));
    pos = end + 1;
    if (line.substr(0, 2) == "m=") {
      sections = true;
      section = kOtherMedia;
      // Only the first video and the first audio section are taken; later ones count as other
      // media and their attributes are ignored.
      if (line.substr(2, 6) == "video " && !d.hasVideo) {
        section = kVideoMedia;
        d.hasVideo = true;
      } else if (line.substr(2, 6) == "audio " && !d.hasAudio) {
        section = kAudioMedia;
        d.hasAudio = true;
      }
    } else if (line.substr(0, 10) == "a=control:") {
      if (section == kVideoMedia) d.videoControl = std::string(Trim(line.substr(10)));
      if (section == kAudioMedia) d.audioControl = std::string(Trim(line.substr(10)));
    } else if (section == kVideoMedia && line.substr(0, 7) == "a=fmtp:" && d.sps.empty()) {
      const size_t blank = line.find(' ');
      const std::string_view sets = blank == std::string_view::npos
                                        ? std::string_view()
                                        : Parameter(line.substr(blank + 1), "sprop-parameter-sets");
      // Only the first base64 set before a comma is decoded, and only when shorter than 1024
      // characters.
      const std::string first(sets.substr(0, sets.find(',')));
      if (!first.empty() && first.size() < 1024) {
        std::string bytes(AV_BASE64_DECODE_SIZE(first.size()) + 1, '\0');
        const int n =
            av_base64_decode(reinterpret_cast<uint8_t*>(bytes.data()), first.c_str(), static_cast<int>(bytes.size()));
        // A failed or empty decode leaves sps empty.
        if (n > 0) d.sps = bytes.substr(0, static_cast<size_t>(n));
      }
    }
  }
  // A track id is the one character after "trackID=", and only when the control is exactly 9
  // characters. "trackID=1" gives '1'; "trackID=12" gives 0.
  d.videoTrack = !d.videoControl.empty() && d.videoControl.rfind("trackID=", 0) == 0 && d.videoControl.size() == 9
                     ? d.videoControl[8]
                     : 0;
  d.audioTrack = !d.audioControl.empty() && d.audioControl.rfind("trackID=", 0) == 0 && d.audioControl.size() == 9
                     ? d.audioControl[8]
                     : 0;
  if (!sections) {
    // No media sections: the first two "trackID=" controls of the reply.
    if (const char* first = std::strstr(reply, "trackID=")) {
      // id < reply + len makes sure the character was received.
      if (const char* id = After(reply, len, first, 8); id && id < reply + len) d.videoTrack = *id;
      if (const char* second = std::strstr(first + 1, "trackID=")) {
        if (const char* id = After(reply, len, second, 8); id && id < reply + len) d.audioTrack = *id;
      }
    }
    d.hasVideo = d.videoTrack != 0;
    d.hasAudio = d.audioTrack != 0;
    if (d.hasVideo) d.videoControl = std::string("trackID=") + d.videoTrack;
    if (d.hasAudio) d.audioControl = std::string("trackID=") + d.audioTrack;
  }
  if (!FindHeader(reply, len, "Content-Base", &d.base)) FindHeader(reply, len, "Content-Location", &d.base);

  // These searches cover the whole reply, not the video section. 26 wins over 99, and 96 is taken
  // when neither appears.
  if (std::strstr(reply, "a=rtpmap:26 JPEG/90000"))
    d.videoPayloadType = 26;
  else if (std::strstr(reply, "a=rtpmap:99"))
    d.videoPayloadType = 99;
  else
    d.videoPayloadType = 96;

  static const struct {
    const char* line;
    uint8_t code;
  } kAudio[] = {
      {"a=rtpmap:97 G726-32/8000", 6}, {"a=rtpmap:97 G726-24/8000", 5}, {"a=rtpmap:97 G726-16/8000", 4},
      {"a=rtpmap:97 G726-40/8000", 7}, {"a=rtpmap:0 PCMU/8000", 2},     {"a=rtpmap:8 PCMA/8000", 1},
  };
  // The first table entry found in the reply wins, so table order decides; with none, audioCodec
  // keeps its default.
  for (const auto& a : kAudio) {
    if (std::strstr(reply, a.line)) {
      d.audioCodec = a.code;
      break;
    }
  }
  return d;
}

std::string TrackUrl(const std::string& requestUrl, const std::string& base, const std::string& control) {
  // "trackID=" controls are always added to the request URL, and base is ignored.
  if (control.rfind("trackID=", 0) == 0) return requestUrl + "/" + control;
  const size_t scheme = control.find("://");
  // The control is already absolute when "://" comes before any '/', '?' or '#'.
  if (scheme != std::string::npos && control.find_first_of("/?#") > scheme) return control;
  std::string from = base.empty() ? requestUrl + "/" : base;
  from = from.substr(0, from.find_first_of("?#"));
  // An empty control or "*" names the whole presentation.
  if (control.empty() || control == "*") return base.empty() ? requestUrl : base;
  // The authority ends at the first "/" after "://".
  const size_t authority = from.find("://");
  const size_t pathStart = authority == std::string::npos ? std::string::npos : from.find('/', authority + 3);
  if (control[0] == '/') return (pathStart == std::string::npos ? from : from.substr(0, pathStart)) + control;
  if (pathStart == std::string::npos) return from + "/" + control;
  return from.substr(0, from.rfind('/') + 1) + control;
}

bool ParseSessionHeader(const char* reply, size_t len, char (&id)[64], int32_t* timeoutSec) {
  id[0] = '\0';
  *timeoutSec = 60;
  std::string value;
  if (!FindHeader(reply, len, "Session", &value)) return false;
  const std::string_view token = Trim(std::string_view(value).substr(0, value.find(';')));
  if (token.empty() || token.size() > 63) return false;
  // The id must be 1 to 63 printable ASCII characters without blanks, so it fits in id with its
  // NUL.
  for (char c : token)
    if (c <= ' ' || c > '~') return false;
  std::memcpy(id, token.data(), token.size());
  id[token.size()] = '\0';
  const size_t semicolon = value.find(';');
  if (semicolon != std::string::npos) {
    const std::string timeout(Parameter(std::string_view(value).substr(semicolon), "timeout"));
    const char* p = timeout.c_str();
    int64_t seconds = 0;
    // The timeout must be all digits, from 1 to 86400. "timeout=30" gives 30, while "30s" keeps
    // 60.
    if (ReadInt(p, &seconds, false) && *p == '\0' && seconds > 0 && seconds <= 86400)
      *timeoutSec = static_cast<int32_t>(seconds);
  }
  return true;
}

TransportReply ParseTransport(const char* reply, size_t len) {
  TransportReply t;
  std::string value;
  if (!FindHeader(reply, len, "Transport", &value)) return t;
  // The first transport of a list is the one chosen.
  const std::string_view chosen = std::string_view(value).substr(0, value.find(','));
  int32_t a = -1, b = -1;
  // Channels above 255 are ignored. A single channel also takes the next one, so "interleaved=0"
  // gives 0 and 1.
  if (ReadPair(Parameter(chosen, "interleaved"), &a, &b) && a <= 255 && b <= 255) {
    t.rtpChannel = a;
    t.rtcpChannel = b >= 0 ? b : a + 1;
  }
  // Ports have no 255 limit; "server_port=5000" gives 5000 and 5001.
  if (ReadPair(Parameter(chosen, "server_port"), &a, &b)) {
    t.serverRtpPort = a;
    t.serverRtcpPort = b >= 0 ? b : a + 1;
  }
  return t;
}

bool ListsMethod(const char* reply, size_t len, const char* method) {
  bool listed = false;
  ForEachHeader(reply, len, "Public", [&](std::string_view v) {
    for (size_t pos = 0; pos <= v.size() && !listed;) {
      size_t comma = v.find(',', pos);
      if (comma == std::string_view::npos) comma = v.size();
      // Each comma-separated name is compared whole and without case, so "SETUP" does not match
      // "SET_PARAMETER".
      listed = SameLetters(Trim(v.substr(pos, comma - pos)), method);
      pos = comma + 1;
    }
    return !listed;
  });
  return listed;
}

std::string DigestResponse(const char* user, const char* realm, const char* password, const char* nonce,
                           const char* method, const char* uri) {
  const std::string ha1 = Md5Hex(std::string(user) + ":" + realm + ":" + password);
  const std::string ha2 = Md5Hex(std::string(method) + ":" + uri);
  // The response without qop: the MD5 of HA1, the nonce and HA2, joined by colons.
  return Md5Hex(ha1 + ":" + nonce + ":" + ha2);
}

std::string DigestResponse(const char* user, const char* realm, const char* password, const char* nonce,
                           const char* method, const char* uri, uint32_t nc, const char* cnonce) {
  char count[9];
  // nc is written as eight lowercase hex digits; 1 becomes "00000001".
  std::snprintf(count, sizeof count, "%08x", nc);
  const std::string ha1 = Md5Hex(std::string(user) + ":" + realm + ":" + password);
  const std::string ha2 = Md5Hex(std::string(method) + ":" + uri);
  // With qop auth, the nonce count, client nonce and "auth" go between the nonce and HA2.
  return Md5Hex(ha1 + ":" + nonce + ":" + count + ":" + cnonce + ":auth:" + ha2);
}

std::string BasicCredentials(const char* user, const char* password) {
  const std::string plain = std::string(user) + ":" + password;
  std::string out(AV_BASE64_SIZE(plain.size()), '\0');
  av_base64_encode(out.data(), static_cast<int>(out.size()), reinterpret_cast<const uint8_t*>(plain.data()),
                   static_cast<int>(plain.size()));
  // The buffer is sized with room for the terminator; resizing to the C string length drops that
  // NUL and any after it.
  out.resize(std::strlen(out.c_str()));
  return out;
}

int32_t ParseRelayReply(const char* reply) {
  // "SYSTEM OK\n" may appear anywhere. The number must follow "channel:" directly and end at a
  // newline, so "channel:5\n" gives 5 and anything else gives -1.
  if (!std::strstr(reply, "SYSTEM OK\n")) return -1;
  const char* at = std::strstr(reply, "channel:");
  if (!at) return -1;
  const char* p = at + 8;
  int64_t value = 0;
  if (!ReadInt(p, &value, false) || *p != '\n') return -1;
  if (value < INT32_MIN || value > INT32_MAX) return -1;
  return static_cast<int32_t>(value);
}

// Rejects CR, LF and double quotes, and a null pointer yields false.
bool IsSafeHeaderText(const char* text) { return text != nullptr && std::strpbrk(text, "\r\n\"") == nullptr; }

}  // namespace vimra::vidlink
