/*
 * Turns mouse-drag events into PTZ commands. UpdateDirection maps the pointer's offset to a
 * direction; while running, a new direction is sent as a stop, then the motion after kTurnPause. A
 * first left click starts the current direction on the player's device and remembers its ID. The
 * next click, or End, stops that device.
 */
#include "ScrollerRules.h"

#include <cmath>
#include <cstdlib>

#include "CIDevice.h"
#include "IPtzHost.h"

namespace vimra {

namespace {

// A device's live-view link is open and shows its picture.
bool TakesMotion(CIDevice* device) { return device && device->IsViewOpen() && device->IsViewing(); }

}  // namespace

int32_t ScrollDirection(int dx, int dy, int playerWidth, int playerHeight) {
  if (playerHeight == 0) return -1;
  // Within 16 pixels on both axes is direction 0; (16, -16) gives 0.
  if (std::abs(dx) < 17 && std::abs(dy) < 17) return 0;
  const double ratio = static_cast<double>(playerWidth) / playerHeight;
  // dy is scaled by width over height, so the player's diagonals divide the regions. On a 200 x
  // 100 player, (30, 20) gives 40 >= 30, which is down.
  if (std::fabs(dy * ratio) >= std::abs(dx)) return dy <= 0 ? 1 : 2;
  return dx < 0 ? 3 : 4;
}

ScrollerRules::ScrollerRules(IPtzHost& host, std::function<CIDevice*()> playerDevice, std::function<int32_t()> speed)
    : host_(host), playerDevice_(std::move(playerDevice)), speed_(std::move(speed)) {}

int32_t ScrollerRules::UpdateDirection(int dx, int dy, int playerWidth, int playerHeight) {
  const int32_t direction = ScrollDirection(dx, dy, playerWidth, playerHeight);
  if (direction < 0) return direction_;
  if (direction != direction_) {
    direction_ = direction;
    ResendMotion();
  }
  return direction_;
}

CIDevice* ScrollerRules::MovingDevice() { return host_.FindDevice(movingDevice_); }

void ScrollerRules::ResendMotion() {
  if (!running_) return;
  CIDevice* device = MovingDevice();
  if (!TakesMotion(device)) return;
  host_.PTZCommand(*device, 0, speed_());
  // Direction 0 sends only the stop.
  if (direction_ != 0) host_.PTZCommand(*device, direction_, speed_(), kTurnPause);
}

void ScrollerRules::LeftButtonDown() {
  if (!running_) {
    CIDevice* device = playerDevice_();
    if (!TakesMotion(device)) return;
    movingDevice_ = device->GetID();
    // Starting with direction 0 sends code 0, a stop, yet still counts as running.
    host_.PTZCommand(*device, direction_, speed_());
    running_ = true;
    return;
  }
  running_ = false;
  CIDevice* device = MovingDevice();
  if (TakesMotion(device)) host_.PTZCommand(*device, 0, speed_());
}

void ScrollerRules::End() {
  // Direction 0 makes ResendMotion send a stop alone, before running is cleared.
  direction_ = 0;
  ResendMotion();
  running_ = false;
}

}  // namespace vimra
