// Private to the mixer layer: the back-ends' openers.
#pragma once

#include "Mixer.h"

namespace vimra::mixer {

std::unique_ptr<RecordMixer> OpenPulseMixer(MixerNotify notify);
std::unique_ptr<RecordMixer> OpenAlsaMixer(MixerNotify notify);

}  // namespace vimra::mixer
