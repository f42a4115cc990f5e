/*
 * Turns the record mixer's state into the enabled, checked and position values of a check box and
 * a slider, and turns the user's clicks back into mixer calls.
 */
#include "MixerControls.h"

#include <algorithm>

namespace vimra::herald {

SourceControls MixerControls::Of(RecordSource source) const {
  SourceControls c;
  if (!mixer_ || !mixer_->HasSource(source)) return c;
  c.checkEnabled = true;
  c.checked = mixer_->IsSelected(source);
  // A source with no volume control, or with a maximum of 0, leaves the slider disabled at 0, and
  // this also keeps the division below from dividing by zero.
  const uint64_t max = mixer_->HasVolume(source) ? mixer_->MaxVolume(source) : 0;
  if (max == 0) return c;
  c.sliderEnabled = true;
  // The product is taken in 64 bits so that 100 × volume cannot overflow. For example, 32768 of
  // 65535 gives 3276800 / 65535 = 50. A volume above the maximum still shows as 100.
  c.position = static_cast<int>(std::min<uint64_t>(100, 100 * uint64_t{mixer_->Volume(source)} / max));
  return c;
}

void MixerControls::CheckClicked(RecordSource source, bool checked) {
  if (checked && mixer_ && mixer_->HasSource(source)) mixer_->Select(source);
}

void MixerControls::SliderMoved(RecordSource source, int position) {
  if (!mixer_ || !mixer_->HasVolume(source)) return;
  const uint64_t max = mixer_->MaxVolume(source);
  // For example, position 50 with a maximum of 65535 gives 3276750 / 100 = 32767.
  mixer_->SetVolume(source, static_cast<uint32_t>(uint64_t(std::clamp(position, 0, 100)) * max / 100));
}

}  // namespace vimra::herald
