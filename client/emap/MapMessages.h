// The electronic map's window messages, with the numbers the client has
// always used (each number means something only to its receiver).
// Maps travel as their ids, icons as their device ids; a text travels as
// the address of a std::string that lives until the sent message returns.
#pragma once

#include <cstdint>

#include "Window.h"

namespace vimra::emap {

// Map tree -> main frame, sent; 1 done, 0 nothing done.
inline constexpr uint32_t WM_MAP_ADD = WM_USER + 1;     // parent map id (0 top level), path
inline constexpr uint32_t WM_MAP_DELETE = WM_USER + 2;  // map id, 0
inline constexpr uint32_t WM_MAP_RELOAD = WM_USER + 3;  // map id, path
inline constexpr uint32_t WM_MAP_RENAME = WM_USER + 4;  // map id, new name
inline constexpr uint32_t WM_MAP_SELECT = WM_USER + 5;  // map id, 0

// Map view: a drop, and an icon's clicks (posted by the icon).
inline constexpr uint32_t WM_MAP_DROP = WM_USER + 6;      // point (x low, y high word), device id
inline constexpr uint32_t WM_ICON_CLICK = WM_USER + 10;   // device id, point (x low, y high word)
inline constexpr uint32_t WM_ICON_DBLCLK = WM_USER + 11;  // device id, point
inline constexpr uint32_t WM_ICON_RCLICK = WM_USER + 12;  // device id, 0

}  // namespace vimra::emap
