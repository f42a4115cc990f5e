/*
 * Builds and sends the two "/goform/date_time" requests and turns their replies into dialog text.
 * SetDeviceClock connects first, takes the local time, builds the set request with the resolved
 * address and the credentials, and succeeds only on an OK reply. ReadDeviceClock follows the same
 * path with the get request, then reads the status and the body; every failure leaves ok false and
 * fills in a message instead. ParseReplyField pulls out each "key=value" line and FormatClock
 * turns the numbers into the dialog's date and time strings.
 */
#include "ClockRequests.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "Util.h"

namespace vimra::chrono {

namespace {

constexpr char kGetFailed[] = "Get device time failed!";

// Pads to at least two digits: 7 gives "07", and 123 stays "123".
std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

}  // namespace

std::string SetClockRequestLine(const LocalTime& now) {
  char line[256];
  // For example, 2026-03-05 07:08:09 gives "...year=2026&month=3&day=5&hour=7&minute=8&second=9
  // HTTP/1.1", with no zero padding.
  std::snprintf(line, sizeof line,
                "GET /goform/date_time?cmd=set&updatemode=2&year=%d&month=%d&day=%d&hour=%d&minute=%d&second=%d "
                "HTTP/1.1",
                now.year, now.month, now.day, now.hour, now.minute, now.second);
  return line;
}

int ParseReplyField(std::string_view reply, std::string_view key, int* value) {
  const size_t at = reply.find(key);
  // Only the first occurrence of the key is used.
  if (at == std::string_view::npos) return 0;
  const size_t start = at + key.size();
  const size_t end = reply.find("\r\n", start);
  if (end == std::string_view::npos) return 0;
  const std::string text(reply.substr(start, end - start));
  // Text that is not a number reads as 0 and still returns 1.
  long v = std::strtol(text.c_str(), nullptr, 10);
  // The clamp keeps a long that is wider than an int within int's range before the cast.
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  *value = static_cast<int>(v);
  return 1;
}

ClockText FormatClock(int year, int month, int day, int hour, int minute, int second) {
  return ClockText{std::to_string(year) + "-" + TwoDigits(month) + "-" + TwoDigits(day),
                   TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second)};
}

ClockText ParseClockBody(std::string_view body) {
  // A key that is missing keeps its 0, so an empty body shows "0-00-00" and "00:00:00".
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  ParseReplyField(body, "year=", &year);
  ParseReplyField(body, "month=", &month);
  ParseReplyField(body, "day=", &day);
  ParseReplyField(body, "hour=", &hour);
  ParseReplyField(body, "minute=", &minute);
  ParseReplyField(body, "second=", &second);
  return FormatClock(year, month, day, hour, minute, second);
}

bool SetDeviceClock(const DeviceTarget& device, const web::Timeouts& timeouts, web::Canceller* canceller) {
  web::Exchange ex(canceller);
  uint32_t address = 0;
  // The HTTP port is derived from the RTSP port; if the connect fails, nothing is built or sent.
  if (ex.Connect(device.host, web::DeviceHttpPort(device.rtspPort), timeouts, &address) != web::Status::kOk)
    return false;
  // The time is taken now, after the connect, so that it is as fresh as it
  // can be when the device reads it.
  const auto head = web::BuildRequestHead(web::HeadKind::kClientSet, SetClockRequestLine(LocalNow()),
                                          IpToString(address), web::DeviceCredential(device.user, device.password));
  std::string reply;
  // Evaluation stops at the first failing step: a missing head, the send, the receive, then the
  // reply check.
  return head && ex.Send(*head) == web::Status::kOk && ex.Receive(&reply) == web::Status::kOk && web::IsOkReply(reply);
}

ClockReading ReadDeviceClock(const DeviceTarget& device, const web::Timeouts& timeouts) {
  ClockReading r;
  // No canceller is given here, so only the time-outs limit this call.
  web::Exchange ex;
  uint32_t address = 0;
  web::Status s = ex.Connect(device.host, web::DeviceHttpPort(device.rtspPort), timeouts, &address);
  if (s != web::Status::kOk) {
    r.message = web::StatusMessage(s);
    return r;
  }
  const auto head = web::BuildRequestHead(web::HeadKind::kClient, kGetClockRequestLine, IpToString(address),
                                          web::DeviceCredential(device.user, device.password));
  if (!head) {
    r.message = kGetFailed;
    return r;
  }
  if ((s = ex.Send(*head)) != web::Status::kOk) {
    r.message = web::StatusMessage(s);
    return r;
  }
  std::string status, body;
  s = ex.Receive(&status);
  // Only a receive failure is reported with its own message here; any other status is passed on to
  // the check of the status line below.
  if (s == web::Status::kReceive) {
    r.message = web::StatusMessage(s);
    return r;
  }
  // A reply that is not OK gets the general failure text instead of a status message.
  if (!web::IsOkReply(status)) {
    r.message = kGetFailed;
    return r;
  }
  s = ex.ReceiveBody(status, &body);
  if (s != web::Status::kOk) {
    // A device that closes before its body has not told its time: no clock
    // of zeros is shown for it.
    r.message = s == web::Status::kClosed ? kGetFailed : web::StatusMessage(s);
    return r;
  }
  r.ok = true;
  // The body is parsed only after a complete read, and missing keys read as 0.
  r.clock = ParseClockBody(body);
  return r;
}

}  // namespace vimra::chrono
