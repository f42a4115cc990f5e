// Threads: the source thread runs Register, CloseSocket, Stop and
// CloseAndStop; the receiver thread runs Thread and the message handlers;
// the caller's thread (a client's stop) may run Abort. lock_ guards
// aborted_ and the creation of the socket, so that an Abort either comes
// before a registration opens its socket (which it then refuses) or finds
// the socket and shuts it down. The socket's own lock orders its handle
// changes against Shutdown (lock order: lock_, then the socket's). The
// buffers belong to the source thread until the receiver thread starts and
// to the receiver thread while it runs. The context's motion words are
// atomics, its region rectangles are stored word by word.
#include "CEventReceiver2.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "ClientContext.h"
#include "Clock.h"
#include "LineReader.h"
#include "NetUtil.h"
#include "Notify.h"
#include "Trace.h"

namespace vimra::vidlink {

namespace {
constexpr char kEventsModule[] = "vidlink/events";
constexpr int kConnectTimeoutMs = 1000;
constexpr int kRegisterTimeoutMs = 10000;
constexpr int kReceiveTimeoutMs = 1000;
constexpr size_t kEventReplySize = 1024;
constexpr int kEventRegions = 16;
constexpr char kKeepAlive[] = "CMD:ALIVE MCTP/1.0 CS\nEND\n";
constexpr std::string_view kEnd = "END\n";
}  // namespace

CEventReceiver2::CEventReceiver2(ClientContext* ctx, const char* sessionId, uint32_t keepAliveMs)
    : ctx_(ctx), sessionId_(sessionId), keepAliveMs_(keepAliveMs) {}

CEventReceiver2::~CEventReceiver2() {
  CloseSocket();
  Stop();
  socket_.Close();
}

int CEventReceiver2::Register() {
  socket_.Close();
  fill_ = 0;
  receive_[0] = '\0';
  AddrInfoPtr addr = Resolve(ctx_->host, ctx_->port, SOCK_STREAM);
  if (!addr) return 0;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (aborted_ || !socket_.Create(kConnectTimeoutMs, kRegisterTimeoutMs, kRegisterTimeoutMs, addr->ai_family))
      return 0;
  }
  bool ok = socket_.Connect(addr->ai_addr, addr->ai_addrlen);
  {
    // An Abort during the connect found no connection to shut down.
    std::lock_guard<std::mutex> lock(lock_);
    ok = ok && !aborted_;
  }
  char request[128];
  const int n =
      std::snprintf(request, sizeof request, "CMD:ALIVE MCTP/1.0 CS\n@%s@%d\nEND\n", sessionId_, ctx_->Channel());
  ok = ok && n > 0 && n < static_cast<int>(sizeof request) && socket_.SendAll(request, static_cast<size_t>(n));

  char reply[kEventReplySize];
  const ssize_t got = ok ? socket_.ReceiveMessage(reply, sizeof reply) : -1;
  ok = got > 0;
  if (ok) {
    // A device may send its first event right behind the reply: that stays
    // for the receiver thread.
    size_t end = FindMessageEnd(reply, static_cast<size_t>(got));
    if (end == 0) end = static_cast<size_t>(got);
    fill_ = static_cast<size_t>(got) - end;
    std::memcpy(receive_, reply + end, fill_);
    receive_[fill_] = '\0';
    reply[end] = '\0';

    LineReader reader;
    LineReaderInit(&reader, reply);
    int32_t v[3] = {};
    ok = LineReaderCount(&reader) == 3 && LineReaderNext(&reader, line_, sizeof line_) &&
         LineReaderNext(&reader, line_, sizeof line_) && ScanAtNumbers(line_, v, 3) == 3 && v[2] != 0;
  }
  if (!ok || !socket_.SetReceiveTimeout(kReceiveTimeoutMs)) {
    VTRACE_INFO(kEventsModule, "%s:%u: event registration refused; playing without events", ctx_->host, ctx_->port);
    socket_.Close();
    fill_ = 0;
    return 0;
  }
  return 1;
}

void CEventReceiver2::CloseSocket() { socket_.Shutdown(); }

void CEventReceiver2::Stop() {
  stop_ = 1;
  Join();
}

void CEventReceiver2::CloseAndStop() {
  CloseSocket();
  Stop();
  socket_.Close();
}

void CEventReceiver2::Abort() {
  std::lock_guard<std::mutex> lock(lock_);
  aborted_ = true;
  socket_.Shutdown();
}

void* CEventReceiver2::Thread() {
  HandleMessages();  // what came with the registration reply
  bool keepAliveSent = false;
  uint32_t lastKeepAlive = 0;
  for (;;) {
    if (!keepAliveSent || TickSince(lastKeepAlive) >= keepAliveMs_) {
      if (!socket_.SendAll(kKeepAlive, sizeof kKeepAlive - 1)) {
        VTRACE_INFO(kEventsModule, "%s:%u: keep-alive not sent; events end", ctx_->host, ctx_->port);
        break;
      }
      lastKeepAlive = TickMs();
      keepAliveSent = true;
    }
    // The receive waits at most its 1 s time-out, and no longer than until
    // the next keep-alive is due.
    const uint32_t due = keepAliveMs_ - std::min(TickSince(lastKeepAlive), keepAliveMs_);
    const int ready = socket_.WaitReadable(static_cast<int>(std::min<uint32_t>(due, kReceiveTimeoutMs)));
    if (ready < 0) break;
    ssize_t n = 0;
    if (ready == 0) {
      // The time-out: no messages to handle.
    } else if (!socket_.ReceiveOnce(receive_ + fill_, kBufferSize - 1 - fill_, &n)) {
      // HandleMessages always leaves room for at least one byte.
      if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    } else if (n == 0) {
      VTRACE_INFO(kEventsModule, "%s:%u: the device closed the event channel", ctx_->host, ctx_->port);
      break;
    } else {
      fill_ += static_cast<size_t>(n);
      receive_[fill_] = '\0';
      HandleMessages();
    }
    if (stop_) break;
  }
  return nullptr;
}

void CEventReceiver2::HandleMessages() {
  for (;;) {
    const std::string_view buffer(receive_, fill_);
    const size_t cmd = buffer.find("CMD");
    const size_t end = buffer.find(kEnd);
    if (cmd == std::string_view::npos || end == std::string_view::npos) break;
    const size_t consumed = end + kEnd.size();
    // An "END" before any "CMD" closes a message whose start was lost.
    if (cmd < end) {
      const size_t length = consumed - cmd;
      std::memcpy(work_, receive_ + cmd, length);
      work_[length] = '\0';
      HandleMessage(work_);
    }
    fill_ -= consumed;
    std::memmove(receive_, receive_ + consumed, fill_);
    receive_[fill_] = '\0';
  }
  if (fill_ + 1 >= kBufferSize) {
    // A full buffer without a whole message: what lies before the last
    // "CMD" can never complete. A message longer than the whole buffer
    // (the last "CMD" at its start) is given up entirely.
    const size_t last = std::string_view(receive_, fill_).rfind("CMD");
    const size_t drop = last == std::string_view::npos || last == 0 ? fill_ : last;
    VTRACE_WARN(kEventsModule, "%s:%u: event buffer full; %zu bytes dropped", ctx_->host, ctx_->port, drop);
    fill_ -= drop;
    std::memmove(receive_, receive_ + drop, fill_);
    receive_[fill_] = '\0';
  }
}

void CEventReceiver2::HandleMessage(const char* message) {
  if (std::strstr(message, "CMD:MD"))
    HandleMotion(message);
  else if (std::strstr(message, "CMD:ALARM"))
    HandleAlarm(message);
  // Anything else, such as the device's answers to the keep-alives, is not an event.
}

void CEventReceiver2::HandleMotion(const char* message) {
  LineReader reader;
  LineReaderInit(&reader, message);
  const int lines = LineReaderCount(&reader);
  if (lines < 3 || lines > kEventRegions + 2) return;
  LineReaderNext(&reader, line_, sizeof line_);
  uint32_t mask = 0;
  for (int i = 0; i < lines - 2; ++i) {
    if (!LineReaderNext(&reader, line_, sizeof line_)) break;
    int32_t v[8];
    if (ScanAtNumbers(line_, v, 8) != 8 || v[1] != 1 || v[2] < 0 || v[2] >= kEventRegions) continue;
    const int region = v[2];
    mask |= 1u << region;
    ctx_->motionTicks[region] = TickMs();
    ctx_->StoreRegionRect(region, OVNET_MDRect{v[3], v[4], v[5], v[6]});
  }
  ctx_->motionBits = mask;
  Notify(ctx_, OVNET_EVT_MOTION, static_cast<int32_t>(mask));
}

void CEventReceiver2::HandleAlarm(const char* message) {
  LineReader reader;
  LineReaderInit(&reader, message);
  if (LineReaderCount(&reader) != 3) {
    // One malformed message does not end the device's events.
    VTRACE_WARN(kEventsModule, "%s:%u: alarm message of the wrong form skipped", ctx_->host, ctx_->port);
    return;
  }
  int32_t v[2];
  if (LineReaderNext(&reader, line_, sizeof line_) && LineReaderNext(&reader, line_, sizeof line_) &&
      ScanAtNumbers(line_, v, 2) == 2 && v[0] == 2)
    Notify(ctx_, OVNET_EVT_ALARMIN, v[1]);
}

}  // namespace vimra::vidlink
