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

// The status code of the reply's status line ("RTSP/1.0 200 OK" gives 200),
// 0 when it has none.
int ReplyStatus(const char* reply, size_t len);
// The status line without its line end, for the diagnostic log (control
// characters shown as "?").
std::string StatusLine(const char* reply, size_t len);

// The value of the first header line `name` (without the colon; its case
// does not matter), blanks around it removed. Only header lines count,
// not the body. False when there is none.
bool FindHeader(const char* reply, size_t len, const char* name, std::string* value);

// The length a whole reply needs: its header through the blank line, then
// Content-Length bytes of body. 0 while the blank line has not come.
size_t ReplyLength(const char* reply, size_t len);

enum class Challenge {
  kDigest,     // realm and nonce found
  kBasic,      // no Digest challenge, a Basic one
  kNoDigest,   // another scheme: the request goes again unchanged
  kMalformed,  // no WWW-Authenticate header, or no realm or nonce
};
// What a Digest challenge asks beyond realm and nonce.
struct DigestExtras {
  bool qopAuth = false;  // "auth" among its qop values: answer with qop, nc, cnonce
  std::string opaque;    // handed back unchanged when the server sent it
};
// The challenge of a 401 reply: for Digest its realm and nonce, each cut
// to 64 characters, and the extras.
Challenge ParseChallenge(const char* reply, size_t len, char (&realm)[65], char (&nonce)[65],
                         DigestExtras* extras = nullptr);

// The stream a DESCRIBE reply describes. Tracks are the first video and
// the first audio media section; a stream description without media
// sections gives its first and second "trackID=" controls, as the suite's
// devices write them. The one-character ids are kept for those controls.
struct StreamDescription {
  char videoTrack = 0;
  char audioTrack = 0;
  bool hasVideo = false;
  bool hasAudio = false;
  std::string videoControl;  // the a=control value, possibly empty
  std::string audioControl;
  uint8_t videoPayloadType = 96;
  uint8_t audioCodec = 2;
  std::string base;  // Content-Base, else Content-Location; may be empty
  std::string sps;   // the first parameter set of sprop-parameter-sets, decoded
};
StreamDescription ParseDescription(const char* reply, size_t len);

// The URL a track's control names: an absolute URL as it stands, "*" the
// base itself, "trackID=N" the request URL with "/trackID=N" (the suite's
// devices expect exactly that), anything else resolved against the base
// (RFC 2326 C.1.1, RFC 3986 section 5). The request URL serves as the base
// when the reply named none; it then counts as a folder, as the stream's
// own path ends it.
std::string TrackUrl(const std::string& requestUrl, const std::string& base, const std::string& control);

// The server's session id, up to ";" or the line end: at most 63
// printable characters, sent back unchanged. False when the reply has no
// Session header or its id is empty, too long or holds other characters.
// *timeoutSec: the ";timeout=" value, 60 when absent or unusable.
bool ParseSessionHeader(const char* reply, size_t len, char (&id)[64], int32_t* timeoutSec);

// What a SETUP reply's Transport header says: the interleaved channels
// and the server's UDP ports; -1 where it says nothing.
struct TransportReply {
  int32_t rtpChannel = -1;
  int32_t rtcpChannel = -1;
  int32_t serverRtpPort = -1;
  int32_t serverRtcpPort = -1;
};
TransportReply ParseTransport(const char* reply, size_t len);

// True when the reply's Public header lists the method.
bool ListsMethod(const char* reply, size_t len, const char* method);

// RFC 2617 response without qop: MD5(MD5(user:realm:password):nonce:MD5(method:uri))
// as 32 lower-case hexadecimal digits.
std::string DigestResponse(const char* user, const char* realm, const char* password, const char* nonce,
                           const char* method, const char* uri);
// With qop "auth": MD5(HA1:nonce:nc:cnonce:auth:HA2), nc as 8 hexadecimal digits.
std::string DigestResponse(const char* user, const char* realm, const char* password, const char* nonce,
                           const char* method, const char* uri, uint32_t nc, const char* cnonce);

// "user:password" in Base64, the credentials of Basic authorization.
std::string BasicCredentials(const char* user, const char* password);

// True when the text may go into a request line or header: no CR, LF or
// double quote, which would end the line or the quoted value early.
bool IsSafeHeaderText(const char* text);

// The channel of a relay server's reply: it must contain "SYSTEM OK\n" and
// "channel:" followed by a number and a line feed; otherwise -1.
int32_t ParseRelayReply(const char* reply);

}  // namespace vimra::vidlink
