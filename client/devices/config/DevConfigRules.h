// What the device configuration pane and the batch configuration do to the
// device store, without widgets: a new video server (with its channels) or
// IP camera from the add dialog's values, and one record schedule for every
// channel and IP camera.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AddDevForm.h"
#include "DeviceStore.h"

namespace vimra {

// The pane tree's pictures (skin items) by image index: 0 the video-server
// root, 1 a video server, 2 a channel or IP camera, 3 the IP-camera root.
inline constexpr int kConfigTreeSkinItems[8] = {74, 63, 59, 61, 77, 76, 75, 75};

// A device built from the add dialog's values, not yet stored: a video
// server holds its channels at places 0.. in order.
struct NewDevice {
  std::unique_ptr<CIDevice> device;
  std::vector<std::unique_ptr<CIDevice>> channels;
};

// Builds the device and, for a video server, its channels ("<name> Channel
// <n>", channel numbers from 0), taking one ID each from the store's
// counter, the server first. Null device for a type that is neither, or
// when the counter has no ID left (the IDs taken stay taken).
NewDevice BuildNewDevice(const AddDevValues& values, DeviceStore& store);

// Builds and stores the device. Returns it (the store's map owns it then),
// or null after showing why: "Out of system memory" or the fixed
// "databse failed!" when the store refused it. IDs taken for a device that
// was not stored are not given back.
CIDevice* AddNewDevice(const AddDevValues& values, DeviceStore& store);

// Every channel and IP camera takes the schedule (0: none) and is saved;
// video servers keep theirs.
void ApplyBatchSchedule(DeviceStore& store, int32_t scheduleId);

}  // namespace vimra
