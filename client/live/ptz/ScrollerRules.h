// The rules of PTZ by mouse drag, without widgets: the direction that the
// pointer's offset from the window's centre chooses on a player, and the
// commands of a left click, a change of direction and the end.
//
// The motion's device is kept by ID from the click that started it, so the
// stop goes to the device that moves even when the player shows another
// one by then.
//
// Threads: user-interface thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace vimra {

class CIDevice;
class IPtzHost;

// Directions: 0 none, 1 up, 2 down, 3 left, 4 right (their PTZ codes).
// Within 16 pixels of the centre both ways: 0. Otherwise the player's
// diagonals divide the directions (a tie is vertical); up for dy <= 0,
// left for dx < 0. Player height 0: -1 (nothing changes).
int32_t ScrollDirection(int dx, int dy, int playerWidth, int playerHeight);

// Between the two commands of a turn while moving.
inline constexpr std::chrono::milliseconds kTurnPause{200};

class ScrollerRules {
 public:
  // `playerDevice`: the player's device now, null when none; `speed`: the
  // PTZ bar's speed now.
  ScrollerRules(IPtzHost& host, std::function<CIDevice*()> playerDevice, std::function<int32_t()> speed);

  // The pointer moved to (dx, dy) from the centre on a player of w x h:
  // the direction for the cursor (the current one when h is 0).
  int32_t UpdateDirection(int dx, int dy, int playerWidth, int playerHeight);
  void LeftButtonDown();
  // The window goes: a running motion gets its stop.
  void End();

  int32_t Direction() const { return direction_; }
  bool Running() const { return running_; }

 private:
  void ResendMotion();
  CIDevice* MovingDevice();

  IPtzHost& host_;
  std::function<CIDevice*()> playerDevice_;
  std::function<int32_t()> speed_;
  bool running_ = false;
  int32_t direction_ = 0;
  uint32_t movingDevice_ = 0;  // by ID, while running
};

}  // namespace vimra
