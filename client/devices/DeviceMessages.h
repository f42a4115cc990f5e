// The messages that the device tree, the device list and the group tree
// send or post to the main window. They keep their numbers; a device
// travels as its ID (0: none) and the main window looks it up in its device
// map, so a device deleted before the message arrives is skipped.
#pragma once

#include <cstdint>

#include "Window.h"

namespace vimra {

// Device tree, double click on a channel or IP camera (sent): wParam ID.
inline constexpr uint32_t WM_PLAY_DEVICE = WM_USER + 100;
// Device tree and list, device configuration (posted): wParam ID or 0.
inline constexpr uint32_t WM_DEVICE_CONFIG = WM_USER + 101;
// Device tree, click on a device (sent): wParam ID or 0.
inline constexpr uint32_t WM_DEVICE_SELECTED = WM_USER + 103;
// Device list, start (wParam 0) or stop (wParam 1) recording (posted):
// lParam ID.
inline constexpr uint32_t WM_DEVICE_RECORD = WM_USER + 400;
// Group tree, play a group (sent): wParam group index.
inline constexpr uint32_t WM_PLAY_GROUP = WM_USER + 92;

}  // namespace vimra
