// The PC's recording mixer, as the broadcast tool uses it: which of two
// recording sources (the microphone, or the stereo mix: what the PC plays)
// is selected, and the volume of each.
//
// Back-ends (Open picks the first that works):
//   PulseAudio   when a sound server answers: the microphone is the default
//                source at start (or the first that is not a monitor), the
//                stereo mix the monitor of the default sink; selecting makes
//                it the default source; volumes are the sources' volumes.
//   ALSA         the default card's simple mixer: the capture source
//                selector (an enumerated control, else the capture
//                switches), the microphone's and the stereo mix's capture
//                volumes.
//   none         no server, no card, or VIMRA_AUDIO set to "null" or
//                "file:..." (the tests' sound): Open returns null.
//
// Threads: the calls are for any thread. The change notification runs on
// the mixer's own thread; it must only hand the news over and return.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace vimra {

enum class RecordSource { kMicrophone = 0, kStereoMix = 1 };
// What changed: the selection of the source, or a volume.
enum class MixerChange { kSelector, kVolume };
using MixerNotify = std::function<void(MixerChange change)>;

class RecordMixer {
 public:
  virtual ~RecordMixer() = default;
  // "pulse", "alsa", or a test's own.
  virtual const char* Kind() const = 0;

  // The source can be selected for recording.
  virtual bool HasSource(RecordSource source) const = 0;
  virtual bool IsSelected(RecordSource source) const = 0;
  // Makes the source the only one recorded; false when it cannot.
  virtual bool Select(RecordSource source) = 0;

  // The source's volume control: present, its value from 0 to its maximum.
  virtual bool HasVolume(RecordSource source) const = 0;
  virtual uint32_t Volume(RecordSource source) const = 0;
  virtual uint32_t MaxVolume(RecordSource source) const = 0;
  virtual bool SetVolume(RecordSource source, uint32_t value) = 0;
};

// The recording mixer, null when there is none (see the top).
std::unique_ptr<RecordMixer> OpenRecordMixer(MixerNotify notify);

}  // namespace vimra
