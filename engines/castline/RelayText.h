// The texts the relay reads and writes: RTSP requests of its clients and
// their URLs, Digest credentials, the device's stream description as the
// relay hands it on, the relay query, and "CMD:" messages with their
// channel put right for the device. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vimra::castline {

struct RtspRequest {
  std::string method;
  std::string uri;
  // Names in lower case, in arrival order; repeated headers are all kept.
  std::vector<std::pair<std::string, std::string>> headers;
  // The last header of that (lower-case) name; empty when absent.
  std::string Header(std::string_view name) const;
};

// One request head ("METHOD URI RTSP/1.0", header lines, blank line); lines
// may end with CRLF or LF. False when the request line is malformed.
bool ParseRtspRequest(std::string_view head, RtspRequest* out);

// "rtsp://host[:port]/<source>[/trackID=<n>][/]" or the same path alone:
// the source id (positive) and the track (0 when the URL names none).
struct RelayUrl {
  int32_t source = 0;
  int track = 0;
};
bool ParseRelayUrl(std::string_view uri, RelayUrl* out);

// name="value" (or an unquoted value) of an Authorization or
// WWW-Authenticate header; empty when absent.
std::string AuthParam(std::string_view header, std::string_view name);
// True when the request carries Digest credentials of this user and
// password for our realm and nonce (RFC 2617 without qop; the "uri" the
// client hashed may name the stream or a track).
bool DigestMatches(const RtspRequest& request, const std::string& user, const std::string& password,
                   const std::string& realm, const std::string& nonce);

// What the relay tells its clients of a source: the device's description
// with the first two media sections controlled as "trackID=1" and
// "trackID=2" (the tracks the upstream sets up, video on interleaved
// channels 0-1 and audio on 2-3), and the device's "Server:" line (with
// its CRLF; empty when the device sent none).
struct SourceDescription {
  std::string sdp;
  std::string serverLine;
  int tracks = 0;
};
// From the device's whole DESCRIBE reply. False when it holds no media.
bool DescriptionFromReply(std::string_view reply, SourceDescription* out);

// Transport header: true when it asks for RTP interleaved in the RTSP
// connection; the channels it names ("interleaved=a-b"), or false.
bool IsInterleavedTransport(std::string_view transport);
bool InterleavedChannels(std::string_view transport, int* rtp, int* rtcp);

// The relay query: "SYSTEM QUERY KEY\nhost:..\nchannel:..\nrtsp port:..\n
// user:..\npsw:..\nEND\n". False when a line is missing or malformed, a
// number is out of range, or any value holds a quote, an apostrophe or a
// CR (so such a query matches nothing).
struct RelayQueryText {
  std::string host;
  int32_t channel = 0;
  int32_t rtspPort = 0;
  std::string user;
  std::string password;
};
bool ParseRelayQuery(std::string_view text, RelayQueryText* out);

// A "CMD:" message: the first line, then the "@" number lines (each kept as
// its fields and whether a closing "@" ends it), then "END".
struct ControlMessage {
  std::string name;  // "PTZ" of "CMD:PTZ MCTP/1.0"
  std::string firstLine;
  struct Line {
    std::vector<std::string> fields;
    bool closingAt = false;
  };
  std::vector<Line> lines;
};
// The whole message through its "END" line. False when it does not start
// with "CMD:", its first line holds anything but printable ASCII (a CR or
// another control character), or a number line is not "@"-separated
// decimal fields (the first field of "ALIVE" is a session id: digits as
// well).
bool ParseControlMessage(std::string_view text, ControlMessage* out);
std::string FormatControlMessage(const ControlMessage& message);
// Which field of a command's number lines is the channel: PTZ and TALK 0,
// VCTRL, MD and ALIVE 1, ALARM 2; -1 for a command the relay does not pass.
int ChannelField(std::string_view name);
// The channel of the message (its first number line's channel field), or
// -1 when it has none.
int64_t MessageChannel(const ControlMessage& message);
// Puts `channel` into the channel field of every number line that has one.
void SetMessageChannel(ControlMessage* message, int32_t channel);

// Compares two secrets in time that depends only on their lengths.
bool SameSecret(std::string_view a, std::string_view b);

}  // namespace vimra::castline
