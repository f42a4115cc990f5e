// The PTZ windows' host over the queued device calls: the device calls go
// on the devices' request queues, devices are found by ID as the calls find
// them, and the selected device is the caller's (the frame's selected
// player in the program).
//
// Threads: user-interface thread only.
#pragma once

#include <functional>
#include <utility>

#include "IPtzHost.h"
#include "QueuedDeviceCalls.h"

namespace vimra {

class QueuedPtzHost : public IPtzHost {
 public:
  QueuedPtzHost(QueuedDeviceCalls& calls, std::function<CIDevice*()> selected)
      : calls_(calls), selected_(std::move(selected)) {}

  CIDevice* SelectedDevice() override { return selected_(); }
  CIDevice* FindDevice(uint32_t id) override { return calls_.Find(id); }
  void PTZCommand(CIDevice& device, int32_t command, int32_t speed, std::chrono::milliseconds pause) override {
    calls_.PTZCommand(device, command, speed, pause);
  }
  void SetShowParam(CIDevice& device, int32_t b, int32_t c, int32_t s, int32_t kind) override {
    calls_.SetShowParam(device, b, c, s, kind);
  }
  void GetShowParam(CIDevice& device, std::function<void(uint8_t, uint8_t, uint8_t)> onValues) override {
    calls_.GetShowParam(device, std::move(onValues));
  }

 private:
  QueuedDeviceCalls& calls_;
  std::function<CIDevice*()> selected_;
};

}  // namespace vimra
