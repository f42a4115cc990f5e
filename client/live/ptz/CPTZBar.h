// The PTZ bar (dialog 250): fifteen press-and-hold buttons that turn, zoom,
// focus and open the iris of the selected player's camera, the speed list,
// presets, and the picture sliders. A thin widget over PtzBarRules; its
// content is kContentHeight pixels high and scrolls when the pane is lower.
// Its texts are built-in English; the language file's dialog 250 gives them
// in another language (the buttons' tips too).
//
// Threads: user-interface thread only; nothing here waits for a device.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <map>

#include "PtzBarRules.h"

class QComboBox;
class QLineEdit;
class QScrollArea;
class QSlider;

namespace vimra {

class CIDevice;
class CUniButton;
class IPtzHost;

class CPTZBar : public QWidget {
 public:
  CPTZBar(IPtzHost& host, QWidget* parent);

  // The speed of the bar, also the mouse-drag window's.
  int32_t Speed() const { return rules_.Speed(); }
  // A player chosen again: its picture values into the sliders.
  void RefreshImageSliders(CIDevice* device);

  CUniButton* Button(int control) const;
  QComboBox* SpeedList() const { return speed_; }
  QLineEdit* PresetField() const { return preset_; }
  QSlider* Slider(int index) const { return sliders_[static_cast<size_t>(index)]; }
  QScrollArea* Scroller() const { return scroll_; }
  // Room for the whole content: what the frame's default layout gives it.
  QSize sizeHint() const override;

  // The controls end at 472 pixels; the rest is the bottom margin.
  static constexpr int kContentHeight = 486;

 private:
  void OnUniButton(uint32_t msg, int control);
  void OnPreset(int control);
  void OnSliderMoved();
  void SetSliders(int brightness, int contrast, int saturation);

  PtzBarRules rules_;
  QScrollArea* scroll_ = nullptr;
  std::map<int, CUniButton*> buttons_;
  QComboBox* speed_ = nullptr;
  QLineEdit* preset_ = nullptr;
  uint32_t presetNumber_ = 0;  // the last number read from the field
  std::array<QSlider*, 3> sliders_{};
  bool settingSliders_ = false;  // positions set by the bar, not moved by the user
};

}  // namespace vimra
