/*
 * Handles the device page's alarm-output set command and records each accepted set. A test can
 * then read a channel's last state and the order of the sets. A mutex lets the server's thread and
 * the test's thread share both records.
 */
#include "DevicePage.h"

#include <cstdlib>

namespace vimra::devsim {

WebReply DevicePage::Handle(const WebRequest& request) {
  const std::string channel = request.Param("channel");
  const std::string status = request.Param("alarmout.status");
  if (request.Param("cmd") != "set" || channel.empty() || (status != "0" && status != "1"))
    return WebReply{"400 Bad Request", {}};
  std::lock_guard<std::mutex> lock(mutex_);
  // The log below keeps the channel text as sent, while the map keys it by std::atoi's number, so
  // "02" and "2" reach the same entry.
  alarmOut_[std::atoi(channel.c_str())] = status == "1" ? 1 : 0;
  sets_.push_back(channel + "=" + status);
  return WebReply{};
}

int DevicePage::AlarmOut(int channel) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = alarmOut_.find(channel);
  return it == alarmOut_.end() ? -1 : it->second;
}

std::vector<std::string> DevicePage::AlarmOutSets() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sets_;
}

}  // namespace vimra::devsim
