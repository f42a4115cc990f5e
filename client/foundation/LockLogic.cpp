/*
 * Keeps the lock dialog's state across unlock attempts, timer ticks and caption double clicks.
 * Shrink saves the current rect and stops the idle count. A double click on the strip restores
 * that rect and restarts counting from zero.
 */
#include "LockLogic.h"

#include <utility>

namespace vimra {

LockLogic::LockLogic(std::string expectedUser, std::string expectedPassword)
    : expectedUser_(std::move(expectedUser)), expectedPassword_(std::move(expectedPassword)) {}

bool LockLogic::TryUnlock(const std::string& user, const std::string& password) {
  // Both compare exactly, case included.
  if (user != expectedUser_ || password != expectedPassword_) return false;
  timerRunning_ = false;
  return true;
}

std::optional<WinRect> LockLogic::OnTimer(const WinRect& current, const WinRect& mainWindow) {
  // While shrunk the count is stopped, so saved_ is not overwritten with the strip's own rect.
  if (!timerRunning_) return std::nullopt;
  // The fifth tick without OnUserInput reaches 5.
  if (++idle_ < kLockIdleTicks) return std::nullopt;
  return Shrink(current, mainWindow, kLockStripWidth);
}

WinRect LockLogic::OnCaptionDoubleClick(const WinRect& current, const WinRect& mainWindow) {
  if (!shrunk_) return Shrink(current, mainWindow, 200);
  shrunk_ = false;
  idle_ = 0;
  timerRunning_ = true;
  return saved_;
}

WinRect LockLogic::Shrink(const WinRect& current, const WinRect& mainWindow, int fromRight) {
  saved_ = current;
  shrunk_ = true;
  timerRunning_ = false;
  // For a main window at x 0, width 1920, the timer's strip starts at x 1770; the double click's
  // starts at 1720.
  return WinRect{mainWindow.right() - fromRight, mainWindow.y, kLockStripWidth, kLockStripHeight};
}

}  // namespace vimra
