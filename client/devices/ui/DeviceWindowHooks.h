// What the device windows need of the main window: the device map (by ID)
// and its message queue.
#pragma once

#include <cstdint>
#include <functional>

#include "DeviceDrag.h"

namespace vimra {

struct DeviceWindowHooks {
  DeviceLookup lookup;
  // Sent: handled before the call returns.
  std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)> send;
  // Posted: handled later on the main window's thread.
  std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)> post;
};

}  // namespace vimra
