// ALSA back-end: the default card's simple mixer. Threads: the callers'
// threads and the watcher thread, which waits for the card's events and
// runs the element callbacks. Every ALSA call is made under mutex_ (the
// mixer handle is not thread-safe); the notification runs under it too and
// only hands the news over.
#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MixerInternal.h"
#include "Trace.h"

namespace vimra::mixer {

namespace {

constexpr char kAlsaModule[] = "mixer/alsa";

bool Contains(const char* text, const char* part) { return text && std::string(text).find(part) != std::string::npos; }
bool IsMicName(const char* name) { return Contains(name, "Mic"); }
bool IsStereoMixName(const char* name) { return Contains(name, "Mix"); }

// ALSA writes its complaints (no card, no configuration) to stderr; a
// missing mixer is an expected state here and is reported by the result.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaMixer : public RecordMixer {
 public:
  explicit AlsaMixer(MixerNotify notify) : notify_(std::move(notify)) {}
  ~AlsaMixer() override {
    if (watcher_.joinable()) {
      const uint64_t one = 1;
      if (write(wake_, &one, sizeof one) < 0) {
        // The watcher also ends on its next wake-up; nothing else to do.
      }
      watcher_.join();
    }
    if (wake_ >= 0) close(wake_);
    if (handle_) snd_mixer_close(handle_);
  }

  bool Open() {
    snd_lib_error_set_handler(QuietAlsa);
    if (snd_mixer_open(&handle_, 0) < 0) return false;
    if (snd_mixer_attach(handle_, "default") < 0 || snd_mixer_selem_register(handle_, nullptr, nullptr) < 0 ||
        snd_mixer_load(handle_) < 0)
      return false;
    FindControls();
    if (!HasSource(RecordSource::kMicrophone) && !HasSource(RecordSource::kStereoMix)) return false;
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) return false;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle_); e; e = snd_mixer_elem_next(e)) {
      snd_mixer_elem_set_callback(e, &AlsaMixer::OnElement);
      snd_mixer_elem_set_callback_private(e, this);
    }
    watcher_ = std::thread([this] { Watch(); });
    return true;
  }

  const char* Kind() const override { return "alsa"; }

  bool HasSource(RecordSource s) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return selector_ ? item_[Index(s)] >= 0 : switch_[Index(s)] != nullptr;
  }
  bool IsSelected(RecordSource s) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (selector_) {
      unsigned int item = 0;
      return item_[Index(s)] >= 0 && snd_mixer_selem_get_enum_item(selector_, SND_MIXER_SCHN_FRONT_LEFT, &item) == 0 &&
             static_cast<int>(item) == item_[Index(s)];
    }
    int on = 0;
    return switch_[Index(s)] &&
           snd_mixer_selem_get_capture_switch(switch_[Index(s)], SND_MIXER_SCHN_FRONT_LEFT, &on) == 0 && on;
  }
  bool Select(RecordSource s) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (selector_) {
      if (item_[Index(s)] < 0) return false;
      bool ok = true;
      for (int ch = 0; ch <= SND_MIXER_SCHN_LAST; ++ch) {
        const auto channel = static_cast<snd_mixer_selem_channel_id_t>(ch);
        if (snd_mixer_selem_has_capture_channel(selector_, channel) || ch == 0)
          ok = snd_mixer_selem_set_enum_item(selector_, channel, static_cast<unsigned>(item_[Index(s)])) == 0 && ok;
      }
      return ok;
    }
    if (!switch_[Index(s)]) return false;
    // A list of capture switches: every one off, then only this one on.
    for (snd_mixer_elem_t* e : switches_) snd_mixer_selem_set_capture_switch_all(e, 0);
    return snd_mixer_selem_set_capture_switch_all(switch_[Index(s)], 1) == 0;
  }
  bool HasVolume(RecordSource s) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return volume_[Index(s)] != nullptr && max_[Index(s)] > min_[Index(s)];
  }
  uint32_t Volume(RecordSource s) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    long value = 0;
    const int i = Index(s);
    if (!volume_[i] || snd_mixer_selem_get_capture_volume(volume_[i], SND_MIXER_SCHN_FRONT_LEFT, &value) < 0) return 0;
    return value > min_[i] ? static_cast<uint32_t>(value - min_[i]) : 0;
  }
  uint32_t MaxVolume(RecordSource s) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    const int i = Index(s);
    return volume_[i] && max_[i] > min_[i] ? static_cast<uint32_t>(max_[i] - min_[i]) : 0;
  }
  bool SetVolume(RecordSource s, uint32_t value) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const int i = Index(s);
    if (!volume_[i]) return false;
    const long v = std::min(max_[i], min_[i] + static_cast<long>(value));
    return snd_mixer_selem_set_capture_volume_all(volume_[i], v) == 0;
  }

 private:
  static int Index(RecordSource s) { return s == RecordSource::kMicrophone ? 0 : 1; }

  // Names the selector (an enumerated capture control, else the capture
  // switches), the items of the two sources and their volume controls.
  void FindControls() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle_); e; e = snd_mixer_elem_next(e)) {
      const char* name = snd_mixer_selem_get_name(e);
      if (!selector_ && snd_mixer_selem_is_enum_capture(e)) {
        selector_ = e;
        const int items = snd_mixer_selem_get_enum_items(e);
        for (int k = 0; k < items; ++k) {
          char item[64] = {};
          if (snd_mixer_selem_get_enum_item_name(e, static_cast<unsigned>(k), sizeof item, item) < 0) continue;
          if (item_[0] < 0 && IsMicName(item)) item_[0] = k;
          if (item_[1] < 0 && IsStereoMixName(item)) item_[1] = k;
        }
      }
      // The inputs' capture switches are the items of a list; the
      // recording line's own switch ("Capture") is not one of them.
      if (snd_mixer_selem_has_capture_switch(e) && !Contains(name, "Capture")) {
        switches_.push_back(e);
        if (!switch_[0] && IsMicName(name)) switch_[0] = e;
        if (!switch_[1] && IsStereoMixName(name)) switch_[1] = e;
      }
      if (snd_mixer_selem_has_capture_volume(e)) {
        if (!volume_[0] && IsMicName(name)) volume_[0] = e;
        if (!volume_[1] && IsStereoMixName(name)) volume_[1] = e;
        // The recording line's own volume stands for the microphone's when
        // it has none of its own.
        if (!capture_ && Contains(name, "Capture")) capture_ = e;
      }
    }
    if (!volume_[0]) volume_[0] = capture_;
    for (int i = 0; i < 2; ++i) {
      if (volume_[i]) snd_mixer_selem_get_capture_volume_range(volume_[i], &min_[i], &max_[i]);
    }
  }

  void Watch() {
    for (;;) {
      std::vector<pollfd> fds(1);
      fds[0] = pollfd{wake_, POLLIN, 0};
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const int n = snd_mixer_poll_descriptors_count(handle_);
        if (n > 0) {
          fds.resize(1 + static_cast<size_t>(n));
          snd_mixer_poll_descriptors(handle_, fds.data() + 1, static_cast<unsigned>(n));
        }
      }
      if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) return;
      if (fds[0].revents) return;
      std::lock_guard<std::mutex> lock(mutex_);
      snd_mixer_handle_events(handle_);
    }
  }

  // Inside snd_mixer_handle_events, under mutex_.
  static int OnElement(snd_mixer_elem_t* e, unsigned int mask) {
    auto* self = static_cast<AlsaMixer*>(snd_mixer_elem_get_callback_private(e));
    if (!self || !self->notify_ || !(mask & SND_CTL_EVENT_MASK_VALUE)) return 0;
    const bool selector = e == self->selector_ || (!self->selector_ && snd_mixer_selem_has_capture_switch(e));
    self->notify_(selector ? MixerChange::kSelector : MixerChange::kVolume);
    return 0;
  }

  const MixerNotify notify_;
  mutable std::mutex mutex_;
  snd_mixer_t* handle_ = nullptr;
  snd_mixer_elem_t* selector_ = nullptr;  // an enumerated capture source control
  int item_[2] = {-1, -1};                // the sources' items in it
  std::vector<snd_mixer_elem_t*> switches_;
  snd_mixer_elem_t* switch_[2] = {nullptr, nullptr};  // without a selector: the sources' switches
  snd_mixer_elem_t* volume_[2] = {nullptr, nullptr};
  snd_mixer_elem_t* capture_ = nullptr;
  long min_[2] = {0, 0};
  long max_[2] = {0, 0};
  int wake_ = -1;
  std::thread watcher_;
};

}  // namespace

std::unique_ptr<RecordMixer> OpenAlsaMixer(MixerNotify notify) {
  auto mixer = std::make_unique<AlsaMixer>(std::move(notify));
  if (!mixer->Open()) {
    VTRACE_DEBUG(kAlsaModule, "no recording mixer");
    return nullptr;
  }
  return mixer;
}

}  // namespace vimra::mixer
