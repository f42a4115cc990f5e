// The PTZ bar's rules, without widgets: which code each button press
// sends, the release's stop, the speed, presets, picture values and their
// sliders. CPTZBar feeds it the widgets' events; tests drive it directly.
//
// A command goes only to a device with a live-view link whose live-view
// stream is connected (state 1); otherwise the event does nothing.
//
// Threads: user-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vimra {

class CIDevice;
class IPtzHost;

// Controls of the PTZ bar (dialog 250).
namespace ptzbar {
inline constexpr int kUp = 1596, kDown = 1607, kLeft = 1462, kRight = 1463;
inline constexpr int kUpLeft = 1628, kDownLeft = 1626, kUpRight = 1625, kDownRight = 1627;
inline constexpr int kZoomIn = 1597, kZoomOut = 1573, kFocusNear = 1598, kFocusFar = 1599;
inline constexpr int kIrisSmaller = 1601, kIrisLarger = 1600, kCentre = 1624;
inline constexpr int kCallPreset = 1110, kClearPreset = 1672, kSetPreset = 1671, kDefault = 1609;
inline constexpr int kSpeed = 1685, kPresetNumber = 1330;
inline constexpr int kBrightness = 1602, kContrast = 1603, kSaturation = 1604;
}  // namespace ptzbar

// The press-and-hold buttons: control, PTZ code of the press (the centre's
// 18 becomes 19 while the device's toggle is on), skin items (normal,
// pressed, hover and disabled), shape kind of the button's outline, and the
// built-in text of its tip (the language file's dialog 250 replaces it).
struct PtzButtonInfo {
  int control;
  int32_t code;
  int normal, pressed, hover;
  int shape;
  const char* text;
};
inline constexpr PtzButtonInfo kPtzButtons[] = {
    {ptzbar::kUp, 1, 43, 41, 42, 1, "Up"},
    {ptzbar::kDown, 2, 22, 20, 21, 1, "Down"},
    {ptzbar::kLeft, 3, 28, 26, 27, 2, "Left"},
    {ptzbar::kRight, 4, 40, 38, 39, 2, "Right"},
    {ptzbar::kUpLeft, 5, 31, 29, 30, 3, "Up-left"},
    {ptzbar::kDownLeft, 6, 25, 23, 24, 3, "Down-left"},
    {ptzbar::kUpRight, 7, 34, 32, 33, 3, "Up-right"},
    {ptzbar::kDownRight, 8, 37, 35, 36, 3, "Down-right"},
    {ptzbar::kZoomIn, 9, 11, 10, 11, 3, "Zoom in"},
    {ptzbar::kZoomOut, 10, 13, 12, 13, 3, "Zoom out"},
    {ptzbar::kFocusNear, 11, 13, 12, 13, 3, "Focus near"},
    {ptzbar::kFocusFar, 12, 11, 10, 11, 3, "Focus far"},
    {ptzbar::kIrisSmaller, 13, 13, 12, 13, 3, "Iris smaller"},
    {ptzbar::kIrisLarger, 14, 11, 10, 11, 3, "Iris larger"},
    {ptzbar::kCentre, 18, 19, 17, 18, 1, "Centre"},
};
// The button of a control; null for any other control.
const PtzButtonInfo* FindPtzButton(int control);

// True when commands may go to the device: it has a live-view link and its
// live-view stream is connected.
bool CanSendPtz(CIDevice* device);

class PtzBarRules {
 public:
  explicit PtzBarRules(IPtzHost& host);
  ~PtzBarRules();

  // A press-and-hold button went down or up (a double click's second press
  // reports no down, only its up).
  void ButtonDown(int control);
  void ButtonUp(int control);
  // Item `index` ("1" to "32") of the speed list chosen: speed 2 x index + 1.
  void SpeedSelected(int index);
  int32_t Speed() const { return speed_; }
  // The selected player's device can take commands now.
  bool SelectedTakesCommands() const;
  // Set, call or clear preset `number` (the preset travels as the speed).
  void Preset(int control, uint32_t number);
  // The preset field as a number: digits only, at most 4294967295.
  static bool ParsePresetNumber(const std::string& text, uint32_t* number);
  // A slider moved (every step, also while dragged).
  void ImageSliders(int brightness, int contrast, int saturation);
  void DefaultImage();
  // A player chosen again: its device's picture values into the sliders,
  // when the bar is shown and the device's live-view stream is connected.
  void RefreshImageSliders(CIDevice* device, bool barVisible);

  // Sets the three sliders (the widget's part).
  std::function<void(int, int, int)> setSliders;

 private:
  void ReadSliders(CIDevice& device);
  // The current device of the release: the press's, a preset's or Default's.
  void Remember(CIDevice* device);

  IPtzHost& host_;
  int32_t speed_ = 1;
  uint32_t currentDevice_ = 0;  // by ID: the device of the last press or command
  bool hasCurrent_ = false;
  // Answers that come back after the bar is gone find it expired.
  std::shared_ptr<PtzBarRules*> self_;
};

}  // namespace vimra
