// "/goform/date_time": the device clock. "cmd=set" takes year, month, day,
// hour, minute and second and keeps them (200 OK); "cmd=get" answers the
// status and then, in a write of its own, the body "year=...\r\n" ... up to
// "second=...\r\n". The kept clock does not run on.
#pragma once

#include <mutex>
#include <string>

#include "WebEndpoint.h"

namespace vimra::devsim {

struct DeviceClock {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int updateMode = 0;  // "updatemode" of the last set
  bool operator==(const DeviceClock&) const = default;
};

class DateTimePage : public WebPage {
 public:
  std::string Path() const override { return "/goform/date_time"; }
  WebReply Handle(const WebRequest& request) override;

  DeviceClock Clock() const;
  void SetClock(const DeviceClock& clock);
  // Sets made so far.
  int Sets() const;

 private:
  mutable std::mutex mutex_;
  DeviceClock clock_;
  int sets_ = 0;
};

}  // namespace vimra::devsim
