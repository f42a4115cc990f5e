// The two requests of the time tool to a device's "/goform/date_time": set
// the clock to this machine's local time, and read it back for display.
// Both block their caller (the worker, or the user-interface thread for Get
// time) for at most the time-outs given.
#pragma once

#include <string>
#include <string_view>

#include "Clock.h"
#include "WebRequest.h"

namespace vimra::chrono {

inline constexpr char kGetClockRequestLine[] = "GET /goform/date_time?cmd=get HTTP/1.1";
// The set request line for the local time `now`.
std::string SetClockRequestLine(const LocalTime& now);

// The integer after the first `key` in `reply`, up to the next CR LF.
// Returns 0 and leaves *value as it was when the key or the CR LF after it
// is missing; else 1.
int ParseReplyField(std::string_view reply, std::string_view key, int* value);

// A clock as the dialog shows it: "2026-03-05" and "07:08:09" (month, day,
// hour, minute and second in two digits).
struct ClockText {
  std::string date;
  std::string time;
};
ClockText FormatClock(int year, int month, int day, int hour, int minute, int second);
// The clock of a reply body; missing keys read as 0.
ClockText ParseClockBody(std::string_view body);

// Where and as whom a device is asked.
struct DeviceTarget {
  std::string host;  // dotted address or name
  int rtspPort = 0;
  std::string user;
  std::string password;
};

// Sets the device's clock to the local time at the moment the request is
// built. True when the reply holds "200 OK". Nothing is sent to a host that
// does not resolve.
bool SetDeviceClock(const DeviceTarget& device, const web::Timeouts& timeouts, web::Canceller* canceller = nullptr);

// The outcome of Get time: the clock, or the message to show (null: show
// nothing).
struct ClockReading {
  bool ok = false;
  const char* message = nullptr;
  ClockText clock;
};
ClockReading ReadDeviceClock(const DeviceTarget& device, const web::Timeouts& timeouts);

}  // namespace vimra::chrono
