/*
 * Turns the PTZ bar's widget events into host calls. Presses, presets and Default look up the
 * selected device and remember its ID; a release sends stop code 0 to that ID, looked up again.
 * Nothing is sent unless CanSendPtz holds at that moment. Picture values read back reach
 * setSliders only while this object lives.
 */
#include "PtzBarRules.h"

#include <cctype>
#include <cstdlib>

#include "CIDevice.h"
#include "IPtzHost.h"

namespace vimra {

// Linear search of the fixed button table. The first entry with the control wins; any control not
// in the table, such as a preset control, gives null.
const PtzButtonInfo* FindPtzButton(int control) {
  for (const PtzButtonInfo& b : kPtzButtons)
    if (b.control == control) return &b;
  return nullptr;
}

// A null device short-circuits, so callers may pass SelectedDevice's result unchecked. The stream
// checked is the one GetPlayStreamMode names.
bool CanSendPtz(CIDevice* device) {
  return device && device->IsViewOpen() && device->GetState(device->GetPlayStreamMode()) == kStatePlaying;
}

// self_ points back at this object. ReadSliders hands out only weak references to it, which expire
// when this object, and with it self_, is destroyed.
PtzBarRules::PtzBarRules(IPtzHost& host) : host_(host), self_(std::make_shared<PtzBarRules*>(this)) {}

PtzBarRules::~PtzBarRules() = default;

void PtzBarRules::ButtonDown(int control) {
  CIDevice* device = host_.SelectedDevice();
  // The device is remembered before the checks. So a press on an unknown control or an unready
  // device still changes which device a later release stops.
  Remember(device);
  const PtzButtonInfo* button = FindPtzButton(control);
  if (!button || !CanSendPtz(device)) return;
  int32_t code = button->code;
  // The centre button sends 19 instead of its table code 18 while the device reports toggle state
  // 1.
  if (control == ptzbar::kCentre && device->GetPTZState() == 1) code = 19;
  host_.PTZCommand(*device, code, speed_);
}

void PtzBarRules::ButtonUp(int control) {
  // The centre button sends no stop on its release. With no remembered device there is nothing to
  // stop.
  if (!hasCurrent_ || control == ptzbar::kCentre) return;
  // Looked up again: the device may have gone since its press.
  CIDevice* device = host_.FindDevice(currentDevice_);
  if (!CanSendPtz(device)) return;
  host_.PTZCommand(*device, 0, speed_);
}

void PtzBarRules::Remember(CIDevice* device) {
  hasCurrent_ = device != nullptr;
  currentDevice_ = device ? device->GetID() : 0;
}

bool PtzBarRules::SelectedTakesCommands() const { return CanSendPtz(host_.SelectedDevice()); }

void PtzBarRules::SpeedSelected(int index) {
  if (index < 0) return;
  // Index 0 gives speed 1 and index 31 gives 63. A negative index leaves the speed as it was.
  speed_ = 2 * index + 1;
}

void PtzBarRules::Preset(int control, uint32_t number) {
  int32_t code = 0;
  switch (control) {
    case ptzbar::kSetPreset: code = 17; break;
    case ptzbar::kCallPreset: code = 15; break;
    case ptzbar::kClearPreset: code = 16; break;
    default: return;
  }
  CIDevice* device = host_.SelectedDevice();
  Remember(device);
  if (!CanSendPtz(device)) return;
  host_.PTZCommand(*device, code, static_cast<int32_t>(number));
}

bool PtzBarRules::ParsePresetNumber(const std::string& text, uint32_t* number) {
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  // Empty text, or more than 10 digits, fails before the loop. So v stays well within uint64_t:
  // ten digits are at most 9999999999.
  if (a == b || b - a > 10) return false;
  uint64_t v = 0;
  for (size_t i = a; i < b; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  // Ten digits can still exceed 32 bits: 5000000000 fails here, while 4294967295 passes.
  if (v > 0xFFFFFFFFull) return false;
  *number = static_cast<uint32_t>(v);
  return true;
}

void PtzBarRules::ImageSliders(int brightness, int contrast, int saturation) {
  CIDevice* device = host_.SelectedDevice();
  if (!CanSendPtz(device)) return;
  // Sent on every slider step without calling Remember, so slider use does not change the device a
  // release stops.
  host_.SetShowParam(*device, brightness, contrast, saturation, 0);
}

void PtzBarRules::DefaultImage() {
  CIDevice* device = host_.SelectedDevice();
  Remember(device);
  if (!CanSendPtz(device)) return;
  // Kind 1 with zero values is Default's request. The sliders are then read back so they show what
  // the device holds.
  host_.SetShowParam(*device, 0, 0, 0, 1);
  ReadSliders(*device);
}

void PtzBarRules::RefreshImageSliders(CIDevice* device, bool barVisible) {
  // Unlike CanSendPtz, this does not check that the live-view link is open, only that the stream
  // is playing.
  if (!barVisible || !device || device->GetState(device->GetPlayStreamMode()) != kStatePlaying) return;
  ReadSliders(*device);
}

void PtzBarRules::ReadSliders(CIDevice& device) {
  std::weak_ptr<PtzBarRules*> self = self_;
  host_.GetShowParam(device, [self](uint8_t b, uint8_t c, uint8_t s) {
    auto alive = self.lock();
    // The lock fails once the bar is destroyed, so a late answer touches nothing. An unset
    // setSliders also drops the answer.
    if (alive && (*alive)->setSliders) (*alive)->setSliders(b, c, s);
  });
}

}  // namespace vimra
