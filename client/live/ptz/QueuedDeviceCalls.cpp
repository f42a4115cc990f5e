// User-interface thread, but for the work functions, which run on the
// queue's threads and touch only what they captured.
#include "QueuedDeviceCalls.h"

#include <array>
#include <memory>

#include "CIDevice.h"
#include "Util.h"
#include "VidlinkCalls.h"

namespace vimra {

namespace {

// The queue that ForgetStoppingClient forwards to; it is set and cleared only through
// SetClientStopQueue.
DeviceRequestQueue* g_stopQueue = nullptr;

void ForgetStoppingClient(OVNET_HANDLE client) {
  // Called through the device's client stop hook. With no queue set, there is nothing to wait for.
  if (g_stopQueue) g_stopQueue->ForgetClient(client);
}

// The client a device's requests go to: the first link's, else the second's.
OVNET_HANDLE RequestClient(const CIDevice& device) {
  // Null when neither link has a handle; each call below then logs and sends nothing.
  return device.Link(0).handle ? device.Link(0).handle : device.Link(1).handle;
}

}  // namespace

void SetClientStopQueue(DeviceRequestQueue* queue) {
  g_stopQueue = queue;
  // Clearing the queue also removes the hook, so stopping clients no longer reach
  // ForgetStoppingClient.
  CIDevice::SetClientStopHook(queue ? &ForgetStoppingClient : nullptr);
}

DeviceRequestQueue::Kind QueuedDeviceCalls::KindOf(int32_t command) {
  if (command == 0) return DeviceRequestQueue::Kind::kStop;
  // Codes 1 to 14 are the press-and-hold codes of the PTZ bar's button table. Any other nonzero
  // code, such as a preset, is never cancelled by a stop.
  if (command >= 1 && command <= 14) return DeviceRequestQueue::Kind::kMotion;
  return DeviceRequestQueue::Kind::kOther;
}

void QueuedDeviceCalls::PTZCommand(CIDevice& device, int32_t command, int32_t speed,
                                   std::chrono::milliseconds pauseBefore) {
  OVNET_HANDLE client = RequestClient(device);
  if (!client) {
    WriteLog("why PTZCommand with null???????????\n");
    return;
  }
  const uint32_t id = device.GetID();
  // The library function is taken here on the user-interface thread and copied into the work,
  // which then uses only its captures.
  auto call = Vidlink().ClientPTZCtrl;
  queue_.Submit(id, {KindOf(command), client, pauseBefore,
                     [call, client, command, speed] { return call(client, command, speed); },
                     [find = find_, id, command](int32_t sent) {
                       // A zero result means the send failed. On success the device is looked up
                       // by ID again, since it may have gone while the request waited.
                       if (!sent) return;
                       if (CIDevice* d = find(id)) d->NotePTZSent(command);
                     }});
}

void QueuedDeviceCalls::SetShowParam(CIDevice& device, int32_t brightness, int32_t contrast, int32_t saturation,
                                     int32_t kind) {
  OVNET_HANDLE client = RequestClient(device);
  if (!client) {
    WriteLog("why SetShowParam with null???????????\n");
    return;
  }
  auto call = Vidlink().ClientSetVideoParam;
  // No done callback: nothing on the user-interface thread uses this result.
  queue_.Submit(device.GetID(), {DeviceRequestQueue::Kind::kOther, client, std::chrono::milliseconds(0),
                                 [=] { return call(client, brightness, contrast, saturation, kind); }, nullptr});
}

void QueuedDeviceCalls::GetShowParam(CIDevice& device, std::function<void(uint8_t, uint8_t, uint8_t)> onValues) {
  OVNET_HANDLE client = RequestClient(device);
  if (!client) {
    WriteLog("why GetShowParam with null???????????\n");
    return;
  }
  auto call = Vidlink().ClientGetVideoParam;
  // Written by the work, read by `done` after the hand-over.
  auto values = std::make_shared<std::array<uint8_t, 3>>();
  queue_.Submit(device.GetID(), {DeviceRequestQueue::Kind::kOther, client, std::chrono::milliseconds(0),
                                 [=] { return call(client, &(*values)[0], &(*values)[1], &(*values)[2]); },
                                 [values, onValues = std::move(onValues)](int32_t ok) {
                                   // A zero result means the device did not answer, and onValues
                                   // is skipped.
                                   if (ok && onValues) onValues((*values)[0], (*values)[1], (*values)[2]);
                                 }});
}

}  // namespace vimra
