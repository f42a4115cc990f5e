// Runs on the caller's thread only; see the header.
#include "ControlRequests.h"

#include <sys/socket.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ClientContext.h"
#include "LineReader.h"
#include "NetUtil.h"
#include "TcpRequestSocket.h"
#include "Trace.h"

namespace vimra::vidlink {

namespace {

constexpr char kModule[] = "vidlink/control";
constexpr size_t kReplySize = 1024;
constexpr int kRegions = 16;

struct Timeouts {
  int connectMs;
  int sendMs;
  int receiveMs;
};
constexpr Timeouts kRequestTimeouts{3000, 3000, 3000};
constexpr Timeouts kPtzTimeouts{1000, 500, 500};

// A request text built piece by piece; one that does not fit is never sent.
class Request {
 public:
  void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (!ok_) return;
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(text_ + length_, sizeof text_ - length_, fmt, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= sizeof text_ - length_)
      ok_ = false;
    else
      length_ += static_cast<size_t>(n);
  }
  bool Ok() const { return ok_; }
  const char* Text() const { return text_; }
  size_t Length() const { return length_; }

 private:
  char text_[2048] = {};
  size_t length_ = 0;
  bool ok_ = true;
};

// Sends the request on a short connection to the client's device and reads
// the reply up to its "END" line into `reply` (NUL-terminated). Returns the
// reply's length (0 when the device closed without one), or -1.
ssize_t Exchange(ClientContext* ctx, const Timeouts& t, const Request& request, char (&reply)[kReplySize]) {
  reply[0] = '\0';
  if (!request.Ok()) return -1;
  AddrInfoPtr addr = Resolve(ctx->host, ctx->port, SOCK_STREAM);
  if (!addr) return -1;
  TcpRequestSocket socket;
  if (!socket.Create(t.connectMs, t.sendMs, t.receiveMs, addr->ai_family) ||
      !socket.Connect(addr->ai_addr, addr->ai_addrlen) || !socket.SendAll(request.Text(), request.Length())) {
    VTRACE_WARN(kModule, "%s:%u: the request could not be sent", ctx->host, ctx->port);
    return -1;
  }
  ssize_t n = socket.ReceiveMessage(reply, sizeof reply);
  if (n > 0) {
    // Whatever follows the message is not part of the reply.
    if (const size_t end = FindMessageEnd(reply, static_cast<size_t>(n))) {
      reply[end] = '\0';
      n = static_cast<ssize_t>(end);
    }
  }
  VTRACE_DEBUG(kModule, "reply (%zd):\n%s", n, reply);
  return n;
}

// The numbers of the second line of a three-line reply: how many of `count`
// were read, or -1 when the reply has another number of lines.
int ScanSecondLine(const char* reply, int32_t* values, int count) {
  LineReader reader;
  LineReaderInit(&reader, reply);
  if (LineReaderCount(&reader) != 3) return -1;
  char line[kReplySize];
  if (!LineReaderNext(&reader, line, sizeof line) || !LineReaderNext(&reader, line, sizeof line)) return -1;
  return ScanAtNumbers(line, values, count);
}

// A request answered by a three-line reply whose second line carries
// `count` numbers with the status as the third: 1 when the status is 1.
int StatusRequest(ClientContext* ctx, const Request& request, int count) {
  char reply[kReplySize];
  if (Exchange(ctx, kRequestTimeouts, request, reply) < 0) return 0;
  int32_t values[8] = {};
  return ScanSecondLine(reply, values, count) == count && values[2] == 1 ? 1 : 0;
}

bool IsPushClient(const ClientContext* ctx) { return ctx->Transport() == OVNET_TRANSPORT_UDP_PUSH; }

// "CMD:MD" with one line of the operation, the channel and six zeros.
Request MdRequest(ClientContext* ctx, int op) {
  Request r;
  r.Add("CMD:MD MCTP/1.0 CS\n@%d@%d@%d@%d@%d@%d@%d@%d\nEND\n", op, ctx->Channel(), 0, 0, 0, 0, 0, 0);
  return r;
}

Request VctrlRequest(int op, int channel, int value1, int value2, int value3) {
  Request r;
  r.Add("CMD:VCTRL MCTP/1.0 CS\n@%d@%d@%d@%d@%d@\nEND\n", op, channel, value1, value2, value3);
  return r;
}

}  // namespace

int McGetVideoParam(ClientContext* ctx, uint8_t* value1, uint8_t* value2, uint8_t* value3) {
  if (IsPushClient(ctx)) return 0;
  char reply[kReplySize];
  if (Exchange(ctx, kRequestTimeouts, VctrlRequest(1, ctx->Channel(), 0, 0, 0), reply) < 0) return 0;
  int32_t v[5];
  if (ScanSecondLine(reply, v, 5) != 5) return 0;
  if (value1) *value1 = static_cast<uint8_t>(v[2]);
  if (value2) *value2 = static_cast<uint8_t>(v[3]);
  if (value3) *value3 = static_cast<uint8_t>(v[4]);
  return 1;
}

int McSetVideoParam(ClientContext* ctx, int32_t value1, int32_t value2, int32_t value3, int32_t kind) {
  if (IsPushClient(ctx)) return 0;
  const int op = kind == 1 ? 3 : kind == 2 ? 4 : 2;
  return StatusRequest(ctx, VctrlRequest(op, ctx->Channel(), value1 & 0xFF, value2 & 0xFF, value3 & 0xFF), 3);
}

int McStopAlarm(ClientContext* ctx, int32_t alarmNumber) {
  if (IsPushClient(ctx)) return 0;
  Request r;
  r.Add("CMD:ALARM MCTP/1.0 CS\n@%d@%d@%d\nEND\n", 1, alarmNumber, ctx->Channel());
  return StatusRequest(ctx, r, 3);
}

int McStartMD(ClientContext* ctx) {
  if (IsPushClient(ctx)) return 0;
  return StatusRequest(ctx, MdRequest(ctx, 3), 8);
}

int McStopMD(ClientContext* ctx) {
  if (IsPushClient(ctx)) return 0;
  return StatusRequest(ctx, MdRequest(ctx, 4), 8);
}

int McSaveMDInfo(ClientContext* ctx, const OVNET_MDInfo* record) {
  if (IsPushClient(ctx) || !record) return 0;
  Request r;
  r.Add("CMD:MD MCTP/1.0 CS\n");
  const int channel = ctx->Channel();
  for (int i = 0; i < kRegions; ++i) {
    const OVNET_MDRect& rect = record->rect[i];
    r.Add("@%d@%d@%d@%d@%d@%d@%d@%d\n", 1, channel, i, record->enable[i], rect.left, rect.top, rect.right, rect.bottom);
  }
  r.Add("END\n");
  if (!StatusRequest(ctx, r, 8)) return 0;
  ctx->StoreRegionRecord(*record);
  return 1;
}

int McGetMDInfo(ClientContext* ctx, OVNET_MDInfo* record) {
  if (IsPushClient(ctx) || !record) return 0;
  char reply[kReplySize];
  if (Exchange(ctx, kRequestTimeouts, MdRequest(ctx, 2), reply) <= 0) return 0;
  LineReader reader;
  LineReaderInit(&reader, reply);
  if (LineReaderCount(&reader) != kRegions + 2) return 0;
  char line[kReplySize];
  if (!LineReaderNext(&reader, line, sizeof line) || !std::strstr(line, "CMD:MD MCTP/1.0")) return 0;
  // Filled apart, so that a reply that breaks off leaves the caller's record whole.
  OVNET_MDInfo fetched{};
  for (int i = 0; i < kRegions; ++i) {
    int32_t v[8];
    if (!LineReaderNext(&reader, line, sizeof line) || ScanAtNumbers(line, v, 8) != 8) return 0;
    // The line's own region number is not used: the position names the region.
    fetched.enable[i] = static_cast<uint8_t>(v[3]);
    fetched.rect[i] = OVNET_MDRect{v[4], v[5], v[6], v[7]};
  }
  *record = fetched;
  ctx->StoreRegionRecord(fetched);
  return 1;
}

int McPTZCtrl(ClientContext* ctx, int32_t command, int32_t speed) {
  if (IsPushClient(ctx)) return 0;
  Request r;
  r.Add("CMD:PTZ MCTP/1.0\n@%d@%d@%d\nEND\n", ctx->Channel(), command, speed);
  char reply[kReplySize];
  return Exchange(ctx, kPtzTimeouts, r, reply) >= 0 ? 1 : 0;
}

}  // namespace vimra::vidlink
