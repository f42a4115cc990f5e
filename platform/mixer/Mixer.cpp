#include <cstdlib>
#include <cstring>

#include "MixerInternal.h"

namespace vimra {

std::unique_ptr<RecordMixer> OpenRecordMixer(MixerNotify notify) {
  // Tests play and record through files or nothing: the machine's mixer is
  // not theirs to change.
  const char* audio = std::getenv("VIMRA_AUDIO");
  if (audio && (std::strcmp(audio, "null") == 0 || std::strncmp(audio, "file:", 5) == 0)) return nullptr;
  if (auto pulse = mixer::OpenPulseMixer(notify)) return pulse;
  return mixer::OpenAlsaMixer(std::move(notify));
}

}  // namespace vimra
