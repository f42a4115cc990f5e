// What the PTZ bar and the mouse-drag window need of the rest of the
// client: the device of the selected player, devices by ID, and the device
// calls that must not block (QueuedDeviceCalls in the program, a recorder
// in tests).
//
// Threads: user-interface thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace vimra {

class CIDevice;

class IPtzHost {
 public:
  virtual ~IPtzHost() = default;
  // The device of the selected player of the screen the main view shows;
  // null when there is no such screen, player or device.
  virtual CIDevice* SelectedDevice() = 0;
  // A device of the device map; null when it is gone.
  virtual CIDevice* FindDevice(uint32_t id) = 0;
  virtual void PTZCommand(CIDevice& device, int32_t command, int32_t speed,
                          std::chrono::milliseconds pauseBefore = std::chrono::milliseconds(0)) = 0;
  virtual void SetShowParam(CIDevice& device, int32_t brightness, int32_t contrast, int32_t saturation,
                            int32_t kind) = 0;
  // `onValues` runs later, only when the device answered.
  virtual void GetShowParam(CIDevice& device, std::function<void(uint8_t, uint8_t, uint8_t)> onValues) = 0;
};

}  // namespace vimra
