// The rules of the dialog's recording controls, without widgets: check box
// 1026 and slider 1027 (the microphone), 1028 and 1029 (the stereo mix).
// A check box shows whether its source is the one recorded and is enabled
// when the mixer has that source; a slider (0 to 100) shows the source's
// volume as 100 x value / maximum and is enabled when the source has a
// volume control. Without a mixer everything is disabled.
//
// Threads: the user-interface thread.
#pragma once

#include <memory>

#include "Mixer.h"

namespace vimra::herald {

struct SourceControls {
  bool checkEnabled = false;
  bool checked = false;
  bool sliderEnabled = false;
  int position = 0;  // 0..100
};

class MixerControls {
 public:
  explicit MixerControls(std::unique_ptr<RecordMixer> mixer) : mixer_(std::move(mixer)) {}

  bool HasMixer() const { return mixer_ != nullptr; }
  SourceControls Of(RecordSource source) const;

  // Checking a box records that source only; unchecking changes nothing
  // (the box shows the mixer's state again at the next refresh).
  void CheckClicked(RecordSource source, bool checked);
  // The slider's position sets the volume to position x maximum / 100.
  void SliderMoved(RecordSource source, int position);

 private:
  std::unique_ptr<RecordMixer> mixer_;
};

}  // namespace vimra::herald
