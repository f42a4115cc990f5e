// Reading the replies of RTSP servers and relay servers, and the Digest
// response. Pure functions over a received, NUL-terminated reply of `len`
// bytes; every fixed offset into the reply is clamped to those bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vimra::vidlink {

inline constexpr char kVersionedBanner[] = "\r\nServer: LumiVarenta Rtsp Server V200R001";
inline constexpr char kOlderBanner[] = "\r\nServer: LumiVarenta Rtsp Server ";

// Width, height, frame rate and kilobits per second of a server banner.
struct BannerValues {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frameRate = 0;
  int32_t kbps = 0;
};

// "W*H*F*K" at `text` (blanks allowed before each number, as scanf reads
// "%d*%d*%d*%d"). False when it does not match or the values are out of
// range (sizes 16..4096, frame rate 0..1000, kbps 0..2097151).
bool ParseBannerNumbers(const char* text, BannerValues* out);

// The versioned banner: *seen is set when the reply carries it; true when
// the numbers one character after it parse.
bool ParseVersionedBanner(const char* reply, size_t len, bool* seen, BannerValues* out);
// The older banner directly followed by the numbers.
bool ParseOlderBanner(const char* reply, size_t len, BannerValues* out);

enum class Challenge {
  kDigest,     // realm and nonce found
  kNoDigest,   // a challenge without "Digest": the request goes again unchanged
  kMalformed,  // no WWW-Authenticate header, or no realm or nonce
};
// Realm and nonce of a 401 reply, each cut to 64 characters.
Challenge ParseChallenge(const char* reply, size_t len, char (&realm)[65], char (&nonce)[65]);

// Track ids (one character, 0 when absent), video payload type (26, 99 or
// 96) and audio codec code (2 by default) of a DESCRIBE reply.
struct StreamDescription {
  char videoTrack = 0;
  char audioTrack = 0;
  uint8_t videoPayloadType = 96;
  uint8_t audioCodec = 2;
};
StreamDescription ParseDescription(const char* reply, size_t len);

// The decimal digits that start 9 characters after "Session:", at most 31;
// empty when there are none.
void ParseSessionId(const char* reply, size_t len, char (&id)[32]);

// RFC 2617 response without qop: MD5(MD5(user:realm:password):nonce:MD5(method:uri))
// as 32 lower-case hexadecimal digits.
std::string DigestResponse(const char* user, const char* realm, const char* password, const char* nonce,
                           const char* method, const char* uri);

// True when the text may go into a request line or header: no CR, LF or
// double quote, which would end the line or the quoted value early.
bool IsSafeHeaderText(const char* text);

// The channel of a relay server's reply: it must contain "SYSTEM OK\n" and
// "channel:" followed by a number and a line feed; otherwise -1.
int32_t ParseRelayReply(const char* reply);

}  // namespace vimra::vidlink
