/*
 * Holds the simulated device clock behind one mutex. Web "set" requests and SetClock replace it,
 * while "get" requests and Clock read it. Only web sets are counted in sets_.
 */
#include "DateTimePage.h"

#include <cstdlib>

namespace vimra::devsim {

WebReply DateTimePage::Handle(const WebRequest& request) {
  const std::string cmd = request.Param("cmd");
  std::lock_guard<std::mutex> lock(mutex_);
  if (cmd == "set") {
    // atoi gives 0 for a missing or non-numeric parameter, so a set lacking fields stores zeros.
    auto value = [&request](const char* key) { return std::atoi(request.Param(key).c_str()); };
    clock_ = DeviceClock{value("year"),   value("month"),  value("day"),       value("hour"),
                         value("minute"), value("second"), value("updatemode")};
    // Counts web sets only; SetClock leaves the count unchanged.
    ++sets_;
    return WebReply{};
  }
  if (cmd == "get") {
    const std::string body = "year=" + std::to_string(clock_.year) + "\r\nmonth=" + std::to_string(clock_.month) +
                             "\r\nday=" + std::to_string(clock_.day) + "\r\nhour=" + std::to_string(clock_.hour) +
                             "\r\nminute=" + std::to_string(clock_.minute) +
                             "\r\nsecond=" + std::to_string(clock_.second) + "\r\n";
    return WebReply{"200 OK", {body}};
  }
  // Any other cmd value, including an absent one, is rejected.
  return WebReply{"400 Bad Request", {}};
}

DeviceClock DateTimePage::Clock() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clock_;
}

void DateTimePage::SetClock(const DeviceClock& clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = clock;
}

int DateTimePage::Sets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sets_;
}

}  // namespace vimra::devsim
