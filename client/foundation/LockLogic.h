// What the lock dialog decides, without its window: the unlock rule and
// the shrink into a strip at the main window's top right corner after five
// idle seconds. The dialog (CLockDlg) feeds it input, timer ticks and
// caption double clicks, and moves itself where it says.
// User-interface thread only.
#pragma once

#include <optional>
#include <string>

namespace vimra {

inline constexpr int kLockTimerId = 1000;
inline constexpr int kLockTimerPeriodMs = 1000;
inline constexpr int kLockIdleTicks = 5;
inline constexpr int kLockStripWidth = 150;
inline constexpr int kLockStripHeight = 28;

struct WinRect {
  int x = 0, y = 0, w = 0, h = 0;
  int right() const { return x + w; }
  bool operator==(const WinRect&) const = default;
};

class LockLogic {
 public:
  LockLogic(std::string expectedUser, std::string expectedPassword);

  // True when both match exactly: the timer stops and the dialog ends.
  // Otherwise the dialog shows "Wrong user name or password".
  bool TryUnlock(const std::string& user, const std::string& password);

  // Any key, mouse move or click on the dialog or its controls.
  void OnUserInput() { idle_ = 0; }

  // Timer tick: on the fifth idle second the dialog becomes the strip at
  // the main window's right edge; returns where it goes then.
  std::optional<WinRect> OnTimer(const WinRect& current, const WinRect& mainWindow);

  // A double click on the caption: back to the saved place when shrunk,
  // else a strip 200 pixels left of the main window's right edge.
  WinRect OnCaptionDoubleClick(const WinRect& current, const WinRect& mainWindow);

  bool TimerRunning() const { return timerRunning_; }
  bool Shrunk() const { return shrunk_; }
  int IdleSeconds() const { return idle_; }

 private:
  WinRect Shrink(const WinRect& current, const WinRect& mainWindow, int fromRight);

  std::string expectedUser_;
  std::string expectedPassword_;
  int idle_ = 0;
  bool shrunk_ = false;
  bool timerRunning_ = true;  // started with the dialog
  WinRect saved_;
};

}  // namespace vimra
