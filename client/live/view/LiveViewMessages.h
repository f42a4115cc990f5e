// Window messages of the live view, with the numbers the client has always
// used (each number means something only to its receiver).
#pragma once

#include <cstdint>
#include <functional>

#include "Window.h"

namespace vimra {

// To the main frame, sent by the tab window for every tab it removes;
// wParam the tab's window.
inline constexpr uint32_t WM_TAB_POPOUT = WM_USER + 40;
// To the main frame from the pop-out window, which gives its window back;
// wParam that window.
inline constexpr uint32_t WM_POPPANE_CLOSED = WM_USER + 41;
// To the main window, sent before a clicked tab becomes current; wParam the
// current tab's index, lParam the clicked one's.
inline constexpr uint32_t WM_SCREEN_TAB_CHANGED = WM_USER + 202;

// From a player (or its bar) to its pane, sent. The device travels as its
// ID and the player as its index in the pane.
inline constexpr uint32_t WM_PANE_DROP = WM_USER + 7;       // device ID, player
inline constexpr uint32_t WM_PLAYER_CLICK = WM_USER + 70;   // player, point (x low, y high word)
inline constexpr uint32_t WM_PLAYER_DBLCLK = WM_USER + 72;  // player, point
inline constexpr uint32_t WM_PLAYER_RCLICK = WM_USER + 73;  // player, point
inline constexpr uint32_t WM_BAR_STOPVIEW = WM_USER + 80;   // device ID, 0
inline constexpr uint32_t WM_BAR_RECORD = WM_USER + 81;     // device ID, 0
inline constexpr uint32_t WM_BAR_SNAPSHOT = WM_USER + 82;   // device ID, 0
inline constexpr uint32_t WM_BAR_SOUND = WM_USER + 83;      // device ID, 0
inline constexpr uint32_t WM_BAR_TALK = WM_USER + 84;       // device ID, 0

// A message handed to a window: sent (handled when the call returns) or
// posted, as the one who sets it up decides.
using MessageSender = std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)>;

}  // namespace vimra
