/*
 * Parses and builds the text protocols the relay handles: client RTSP requests and their URLs,
 * Digest Authorization checks, the device's DESCRIBE reply rewritten for clients, the relay query,
 * and "CMD:" control messages. The parsers fill an output struct and return whether the text was
 * accepted. Shared helpers split on LF, trim whitespace, compare against lower-case prefixes
 * regardless of case, and parse bounded decimals.
 */
#include "RelayText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "RtspText.h"

namespace vimra::castline {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns an empty view when the text is only whitespace.
std::string_view Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// Splits at '\n'; each line without its '\n' (a CR before it stays).
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string_view WithoutCr(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

bool IsDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A decimal number with an optional minus sign, within [lo, hi].
bool ParseNumber(std::string_view s, int64_t lo, int64_t hi, int64_t* out) {
  // The 12-digit cap keeps the accumulation far from int64 overflow before the range check. "-"
  // alone or "+5" fails as not digits, and "-0" parses as 0.
  const bool negative = !s.empty() && s[0] == '-';
  const std::string_view digits = negative ? s.substr(1) : s;
  if (!IsDigits(digits) || digits.size() > 12) return false;
  int64_t v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  if (negative) v = -v;
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// Only s is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == prefix;
}

}  // namespace

// Searches from the back so the last repeated header wins.
std::string RtspRequest::Header(std::string_view name) const {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it)
    if (it->first == name) return it->second;
  return std::string();
}

// The request line splits at its first two spaces, so a URI holding a space fails the version
// check. Header parsing stops at the first blank line, and lines without a colon are skipped.
bool ParseRtspRequest(std::string_view head, RtspRequest* out) {
  const std::vector<std::string_view> lines = Lines(head);
  if (lines.empty()) return false;
  const std::string_view first = Trim(lines[0]);
  const size_t a = first.find(' ');
  const size_t b = a == std::string_view::npos ? a : first.find(' ', a + 1);
  if (b == std::string_view::npos || first.substr(b + 1) != "RTSP/1.0") return false;
  out->method = std::string(first.substr(0, a));
  out->uri = std::string(first.substr(a + 1, b - a - 1));
  if (out->method.empty() || out->uri.empty()) return false;
  out->headers.clear();
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = Trim(lines[i]);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    out->headers.emplace_back(Lower(Trim(line.substr(0, colon))), std::string(Trim(line.substr(colon + 1))));
  }
  return true;
}

bool ParseRelayUrl(std::string_view uri, RelayUrl* out) {
  std::string_view path = uri;
  if (const size_t scheme = uri.find("://"); scheme != std::string_view::npos) {
    const size_t slash = uri.find('/', scheme + 3);
    path = slash == std::string_view::npos ? std::string_view() : uri.substr(slash);
  }
  if (const size_t query = path.find('?'); query != std::string_view::npos) path = path.substr(0, query);
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  int64_t source = 0;
  if (parts.empty() || parts.size() > 2 || !ParseNumber(parts[0], 1, INT32_MAX, &source)) return false;
  out->source = static_cast<int32_t>(source);
  out->track = 0;
  if (parts.size() == 2) {
    int64_t track = 0;
    if (!StartsWithNoCase(parts[1], "trackid=") || !ParseNumber(parts[1].substr(8), 1, 9, &track)) return false;
    out->track = static_cast<int>(track);
  }
  return true;
}

// A match counts only at the start of a word, so looking up "nonce" skips "cnonce=". A quoted
// value runs to the next quote (empty when unclosed); an unquoted one runs to the next comma and
// is trimmed.
std::string AuthParam(std::string_view header, std::string_view name) {
  size_t pos = 0;
  while ((pos = header.find(name, pos)) != std::string_view::npos) {
    const size_t after = pos + name.size();
    const bool startsWord = pos == 0 || header[pos - 1] == ' ' || header[pos - 1] == ',' || header[pos - 1] == '\t';
    if (startsWord && after < header.size() && header[after] == '=') {
      size_t v = after + 1;
      if (v < header.size() && header[v] == '"') {
        const size_t end = header.find('"', v + 1);
        return end == std::string_view::npos ? std::string() : std::string(header.substr(v + 1, end - v - 1));
      }
      size_t end = header.find(',', v);
      if (end == std::string_view::npos) end = header.size();
      return std::string(Trim(header.substr(v, end - v)));
    }
    pos = after;
  }
  return std::string();
}

// The digest is recomputed over the uri the client put in the header, not the request line. User
// name, nonce and response are compared with SameSecret, the realm directly.
bool DigestMatches(const RtspRequest& request, const std::string& user, const std::string& password,
                   const std::string& realm, const std::string& nonce) {
  const std::string auth = request.Header("authorization");
  if (!StartsWithNoCase(auth, "digest ")) return false;
  const std::string uri = AuthParam(auth, "uri");
  if (!SameSecret(AuthParam(auth, "username"), user) || AuthParam(auth, "realm") != realm ||
      !SameSecret(AuthParam(auth, "nonce"), nonce) || uri.empty())
    return false;
  const std::string expected = vidlink::DigestResponse(user.c_str(), realm.c_str(), password.c_str(), nonce.c_str(),
                                                       request.method.c_str(), uri.c_str());
  return SameSecret(AuthParam(auth, "response"), expected);
}

bool DescriptionFromReply(std::string_view reply, SourceDescription* out) {
  *out = SourceDescription{};
  // The body starts after the first blank line; a reply using bare LF is split at two newlines.
  size_t bodyAt = reply.find("\r\n\r\n");
  size_t skip = 4;
  if (bodyAt == std::string_view::npos) {
    bodyAt = reply.find("\n\n");
    skip = 2;
  }
  if (bodyAt == std::string_view::npos) return false;
  for (std::string_view line : Lines(reply.substr(0, bodyAt))) {
    if (StartsWithNoCase(line, "server:")) out->serverLine = std::string(WithoutCr(line)) + "\r\n";
  }
  // The session part and the first two media sections; session-level
  // controls would point clients at the device.
  int section = 0;
  bool controlled = false;
  // Appends the section's control only if it has none yet, then marks it done, so the call after
  // the loop adds nothing when a third m= line has already closed section 2.
  auto endSection = [&] {
    if (section > 0 && !controlled) out->sdp += "a=control:trackID=" + std::to_string(section) + "\r\n";
    controlled = true;
  };
  for (std::string_view raw : Lines(reply.substr(bodyAt + skip))) {
    const std::string_view line = WithoutCr(raw);
    if (line.empty()) continue;
    if (line.substr(0, 2) == "m=") {
      endSection();
      if (section == 2) break;
      ++section;
      controlled = false;
    } else if (StartsWithNoCase(line, "a=control:")) {
      if (section > 0 && !controlled) {
        out->sdp += "a=control:trackID=" + std::to_string(section) + "\r\n";
        controlled = true;
      }
      continue;
    }
    out->sdp += std::string(line) + "\r\n";
  }
  endSection();
  // The count of copied media sections, 0 to 2.
  out->tracks = section;
  return section > 0;
}

bool IsInterleavedTransport(std::string_view transport) {
  const std::string t = Lower(transport);
  return t.find("rtp/avp/tcp") != std::string::npos || t.find("interleaved=") != std::string::npos;
}

// After "interleaved=" the run of digits and dashes is read: "4-5" gives 4 and 5, and a lone "6"
// gives 6 and 7, which is why a lone number is capped at 254. A dash belonging to a later
// parameter is not taken.
bool InterleavedChannels(std::string_view transport, int* rtp, int* rtcp) {
  const std::string t = Lower(transport);
  const size_t pos = t.find("interleaved=");
  if (pos == std::string::npos) return false;
  const std::string_view rest = std::string_view(t).substr(pos + 12);
  const size_t dash = rest.find('-');
  size_t end = rest.find_first_not_of("0123456789-");
  if (end == std::string_view::npos) end = rest.size();
  int64_t a = 0, b = 0;
  if (dash == std::string_view::npos || dash > end) {
    if (!ParseNumber(rest.substr(0, end), 0, 254, &a)) return false;
    b = a + 1;
  } else if (!ParseNumber(rest.substr(0, dash), 0, 255, &a) ||
             !ParseNumber(rest.substr(dash + 1, end - dash - 1), 0, 255, &b)) {
    return false;
  }
  *rtp = static_cast<int>(a);
  *rtcp = static_cast<int>(b);
  return true;
}

// Lines must match byte for byte with no trimming, so CRLF line endings fail. The first colon
// splits key from value. Unknown keys are ignored, later duplicates overwrite earlier ones, and
// lines after END are not read. Host must be non-empty; user and password may be absent.
bool ParseRelayQuery(std::string_view text, RelayQueryText* out) {
  *out = RelayQueryText{};
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.empty() || lines[0] != "SYSTEM QUERY KEY") return false;
  bool host = false, channel = false, port = false, end = false;
  for (size_t i = 1; i < lines.size() && !end; ++i) {
    const std::string_view line = lines[i];
    if (line == "END") {
      end = true;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view key = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    if (value.find_first_of("\"'\r") != std::string_view::npos) return false;
    int64_t number = 0;
    if (key == "host") {
      out->host = std::string(value);
      host = !value.empty();
    } else if (key == "channel") {
      if (!ParseNumber(value, 0, INT32_MAX, &number)) return false;
      out->channel = static_cast<int32_t>(number);
      channel = true;
    } else if (key == "rtsp port") {
      if (!ParseNumber(value, 0, 65535, &number)) return false;
      out->rtspPort = static_cast<int32_t>(number);
      port = true;
    } else if (key == "user") {
      out->user = std::string(value);
    } else if (key == "psw") {
      out->password = std::string(value);
    }
  }
  return end && host && channel && port;
}

// Lines after END are not read. An empty field, as in "@1@@2", fails, while "@1@2@" gives fields 1
// and 2 with closingAt set. Fields are kept as written, so a leading zero or sign survives
// FormatControlMessage.
bool ParseControlMessage(std::string_view text, ControlMessage* out) {
  *out = ControlMessage{};
  const std::vector<std::string_view> lines = Lines(text);
  if (lines.empty() || lines[0].substr(0, 4) != "CMD:") return false;
  // The line goes to the device as it came: a CR or another control
  // character in it could end it there and begin one the relay never checked.
  for (const char c : lines[0])
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) return false;
  out->firstLine = std::string(lines[0]);
  const std::string_view rest = std::string_view(out->firstLine).substr(4);
  // The name runs from after "CMD:" to the first space, or to the line's end.
  out->name = std::string(rest.substr(0, rest.find(' ')));
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line == "END") return true;
    if (line.empty() || line[0] != '@') return false;
    ControlMessage::Line parsed;
    std::string_view fields = line.substr(1);
    parsed.closingAt = !fields.empty() && fields.back() == '@';
    if (parsed.closingAt) fields.remove_suffix(1);
    size_t start = 0;
    for (;;) {
      const size_t at = fields.find('@', start);
      const std::string_view field = fields.substr(start, at == std::string_view::npos ? at : at - start);
      int64_t number = 0;
      if (!ParseNumber(field, INT32_MIN, INT32_MAX, &number)) return false;
      parsed.fields.emplace_back(field);
      if (at == std::string_view::npos) break;
      start = at + 1;
    }
    out->lines.push_back(std::move(parsed));
  }
  return false;  // no "END" line
}

// Rebuilds the message with LF endings and a closing END line.
std::string FormatControlMessage(const ControlMessage& message) {
  std::string text = message.firstLine + "\n";
  for (const ControlMessage::Line& line : message.lines) {
    for (const std::string& field : line.fields) text += "@" + field;
    text += line.closingAt ? "@\n" : "\n";
  }
  return text + "END\n";
}

int ChannelField(std::string_view name) {
  if (name == "PTZ" || name == "TALK") return 0;
  if (name == "VCTRL" || name == "MD" || name == "ALIVE") return 1;
  if (name == "ALARM") return 2;
  return -1;
}

// A negative channel field also yields -1, because ParseNumber then leaves channel untouched.
int64_t MessageChannel(const ControlMessage& message) {
  const int field = ChannelField(message.name);
  if (field < 0 || message.lines.empty() || message.lines[0].fields.size() <= static_cast<size_t>(field)) return -1;
  int64_t channel = -1;
  ParseNumber(message.lines[0].fields[static_cast<size_t>(field)], 0, INT32_MAX, &channel);
  return channel;
}

// Lines too short to hold the channel field are left as they are.
void SetMessageChannel(ControlMessage* message, int32_t channel) {
  const int field = ChannelField(message->name);
  if (field < 0) return;
  for (ControlMessage::Line& line : message->lines)
    if (line.fields.size() > static_cast<size_t>(field))
      line.fields[static_cast<size_t>(field)] = std::to_string(channel);
}

// A length mismatch returns at once; equal lengths are compared through an OR of byte XORs with no
// early exit.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace vimra::castline
