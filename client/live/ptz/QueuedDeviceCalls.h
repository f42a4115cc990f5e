// The device calls of the PTZ windows (PTZ commands, picture values), put on
// the devices' request queues instead of blocking the user-interface thread.
// What each sends, and the log line of a device without a client, are those
// of the device object's own PTZCommand, SetShowParam and GetShowParam; the
// results come back on the user-interface thread, where the device is
// looked up again by its ID (it may be gone by then).
//
// Threads: the user-interface thread; the queue's threads run the library
// calls with the library client and the arguments copied at the call.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "DeviceRequestQueue.h"

namespace vimra {

class CIDevice;

class QueuedDeviceCalls {
 public:
  using FindDevice = std::function<CIDevice*(uint32_t id)>;
  QueuedDeviceCalls(DeviceRequestQueue& queue, FindDevice find) : queue_(queue), find_(std::move(find)) {}

  // Code 0 is a stop and cancels the device's waiting motions (1 to 14);
  // `pauseBefore` holds the command back that long after the device's
  // request before it. A successful send updates the centre toggle.
  void PTZCommand(CIDevice& device, int32_t command, int32_t speed,
                  std::chrono::milliseconds pauseBefore = std::chrono::milliseconds(0));
  void SetShowParam(CIDevice& device, int32_t brightness, int32_t contrast, int32_t saturation, int32_t kind);
  // `onValues` runs on the user-interface thread only when the device
  // answered.
  void GetShowParam(CIDevice& device, std::function<void(uint8_t, uint8_t, uint8_t)> onValues);

  // The device of that ID, or null when it is gone.
  CIDevice* Find(uint32_t id) const { return find_(id); }

  // The queue's kind of a PTZ command code.
  static DeviceRequestQueue::Kind KindOf(int32_t command);

 private:
  DeviceRequestQueue& queue_;
  FindDevice find_;
};

// The queue whose requests end before a device stops their client
// (CIDevice::SetClientStopHook); null: none. User-interface thread.
void SetClientStopQueue(DeviceRequestQueue* queue);

}  // namespace vimra
