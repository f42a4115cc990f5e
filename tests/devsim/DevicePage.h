// "/goform/device": the device's settings page. "cmd=set" with "channel"
// and "alarmout.status" (0 off, 1 on) switches that channel's alarm output
// and answers 200 OK; any other command is a bad request.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "WebEndpoint.h"

namespace vimra::devsim {

class DevicePage : public WebPage {
 public:
  std::string Path() const override { return "/goform/device"; }
  WebReply Handle(const WebRequest& request) override;

  // The alarm output of a channel as last set: -1 before any set.
  int AlarmOut(int channel) const;
  // The alarm output sets in order, as "channel=status".
  std::vector<std::string> AlarmOutSets() const;

 private:
  mutable std::mutex mutex_;
  std::map<int, int> alarmOut_;
  std::vector<std::string> sets_;
};

}  // namespace vimra::devsim
