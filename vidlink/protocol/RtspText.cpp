#include "RtspText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PayloadTypes.h"

extern "C" {
#include <libavutil/md5.h>
}

namespace vimra::vidlink {

namespace {

// The reply position `offset` bytes after `at`, or nullptr when that lies
// beyond what was received.
const char* After(const char* reply, size_t len, const char* at, size_t offset) {
  size_t pos = static_cast<size_t>(at - reply) + offset;
  return pos <= len ? reply + pos : nullptr;
}

// One "%d" as scanf reads it: leading blanks (when allowed), an optional
// sign, digits.
bool ReadInt(const char*& p, int64_t* value, bool skipBlanks = true) {
  while (skipBlanks && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
  if (!skipBlanks && !(*p == '-' || *p == '+' || (*p >= '0' && *p <= '9'))) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(p, &end, 10);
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

std::string Md5Hex(const std::string& text) {
  uint8_t digest[16];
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
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      if (*p != '*') return false;
      ++p;
    }
    if (!ReadInt(p, &v[i])) return false;
  }
  if (!PictureSizeAllowed(v[0], v[1])) return false;
  if (v[2] < 0 || v[2] > kMaxFrameRateSetting || v[3] < 0 || v[3] > 2097151) return false;
  *out = BannerValues{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                      static_cast<int32_t>(v[3])};
  return true;
}

bool ParseVersionedBanner(const char* reply, size_t len, bool* seen, BannerValues* out) {
  const char* at = std::strstr(reply, kVersionedBanner);
  *seen = at != nullptr;
  if (!at) return false;
  const char* numbers = After(reply, len, at, sizeof kVersionedBanner - 1 + 1);
  return numbers && ParseBannerNumbers(numbers, out);
}

bool ParseOlderBanner(const char* reply, size_t len, BannerValues* out) {
  const char* at = std::strstr(reply, kOlderBanner);
  if (!at) return false;
  const char* numbers = After(reply, len, at, sizeof kOlderBanner - 1);
  return numbers && ParseBannerNumbers(numbers, out);
}

Challenge ParseChallenge(const char* reply, size_t len, char (&realm)[65], char (&nonce)[65]) {
  realm[0] = nonce[0] = '\0';
  const char* header = std::strstr(reply, "WWW-Authenticate:");
  if (!header) return Challenge::kMalformed;
  const char* from = After(reply, len, header, 18);
  const char* digest = from ? std::strstr(from, "Digest") : nullptr;
  if (!digest) return Challenge::kNoDigest;
  const char* r = std::strstr(header, "realm=\"");
  const char* nonceFrom = After(reply, len, digest, 8);
  const char* n = nonceFrom ? std::strstr(nonceFrom, "nonce=\"") : nullptr;
  if (!r || !n) return Challenge::kMalformed;
  CopyQuoted(r + 7, realm);
  CopyQuoted(n + 7, nonce);
  return Challenge::kDigest;
}

StreamDescription ParseDescription(const char* reply, size_t len) {
  StreamDescription d;
  if (const char* first = std::strstr(reply, "trackID=")) {
    if (const char* id = After(reply, len, first, 8); id && id < reply + len) d.videoTrack = *id;
    if (const char* second = std::strstr(first + 1, "trackID=")) {
      if (const char* id = After(reply, len, second, 8); id && id < reply + len) d.audioTrack = *id;
    }
  }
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
  for (const auto& a : kAudio) {
    if (std::strstr(reply, a.line)) {
      d.audioCodec = a.code;
      break;
    }
  }
  return d;
}

void ParseSessionId(const char* reply, size_t len, char (&id)[32]) {
  id[0] = '\0';
  const char* at = std::strstr(reply, "Session:");
  if (!at) return;
  const char* digits = After(reply, len, at, 9);
  if (!digits) return;
  size_t n = 0;
  while (n < 31 && digits[n] >= '0' && digits[n] <= '9') ++n;
  std::memcpy(id, digits, n);
  id[n] = '\0';
}

std::string DigestResponse(const char* user, const char* realm, const char* password, const char* nonce,
                           const char* method, const char* uri) {
  const std::string ha1 = Md5Hex(std::string(user) + ":" + realm + ":" + password);
  const std::string ha2 = Md5Hex(std::string(method) + ":" + uri);
  return Md5Hex(ha1 + ":" + nonce + ":" + ha2);
}

int32_t ParseRelayReply(const char* reply) {
  if (!std::strstr(reply, "SYSTEM OK\n")) return -1;
  const char* at = std::strstr(reply, "channel:");
  if (!at) return -1;
  const char* p = at + 8;
  int64_t value = 0;
  if (!ReadInt(p, &value, false) || *p != '\n') return -1;
  if (value < INT32_MIN || value > INT32_MAX) return -1;
  return static_cast<int32_t>(value);
}

bool IsSafeHeaderText(const char* text) { return text != nullptr && std::strpbrk(text, "\r\n\"") == nullptr; }

}  // namespace vimra::vidlink
