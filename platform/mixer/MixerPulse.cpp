// PulseAudio back-end. Threads: the caller's threads and the threaded main
// loop's thread, which runs every PulseAudio callback. All PulseAudio calls
// are made under the main loop's lock; state_ (the names of the two sources,
// the default source, their volumes) is written by the callbacks and read
// by the callers under mutex_, which is never held while the main loop's
// lock is taken.
#include <pulse/pulseaudio.h>

#include <mutex>
#include <string>

#include "MixerInternal.h"
#include "Trace.h"

namespace vimra::mixer {

namespace {

// Tag for the debug trace written when no sound server answers.
constexpr char kModule[] = "mixer/pulse";

// What is known of one recording source; an empty name means there is no such source, and known is
// set only once its volume has been read, so HasVolume, Volume and SetVolume all depend on it.
struct SourceState {
  std::string name;  // empty: no such source
  pa_cvolume volume{};
  bool known = false;  // its volume has been read
};

class PulseMixer : public RecordMixer {
 public:
  explicit PulseMixer(MixerNotify notify) : notify_(std::move(notify)) {}
  // The loop's thread is stopped first, so no callback can run on this object while the context is
  // disconnected and freed. An Open that could not even create the loop leaves nothing to release.
  ~PulseMixer() override {
    if (!loop_) return;
    pa_threaded_mainloop_stop(loop_);
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
  }

  // The main loop's lock is held for the whole setup. Any failure returns false and leaves the
  // cleanup to the destructor.
  bool Open() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;
    pa_threaded_mainloop_lock(loop_);
    bool ok = false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Herald");
    if (context_) {
      pa_context_set_state_callback(context_, &PulseMixer::OnState, this);
      // Never start a sound server that is not running.
      if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) == 0 &&
          pa_threaded_mainloop_start(loop_) == 0) {
        // Each state change signals through OnState. pa_threaded_mainloop_wait drops the lock
        // while it sleeps, so the loop's thread can run that callback; a failed or terminated
        // state ends the wait with ok still false.
        for (;;) {
          const pa_context_state_t s = pa_context_get_state(context_);
          if (s == PA_CONTEXT_READY) {
            ok = true;
            break;
          }
          if (!PA_CONTEXT_IS_GOOD(s)) break;
          pa_threaded_mainloop_wait(loop_);
        }
      }
    }
    // The sources can only be listed once the context is ready.
    if (ok) ok = FindSources();
    if (ok) {
      // Source and server events reach OnEvent, which asks for the new state; the answers update
      // the sources and notify.
      pa_context_set_subscribe_callback(context_, &PulseMixer::OnEvent, this);
      Wait(pa_context_subscribe(
          context_, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
          nullptr, nullptr));
    }
    pa_threaded_mainloop_unlock(loop_);
    return ok;
  }

  const char* Kind() const override { return "pulse"; }

  bool HasSource(RecordSource source) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return !Of(source).name.empty();
  }
  bool IsSelected(RecordSource source) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return !Of(source).name.empty() && Of(source).name == defaultSource_;
  }
  // The name is copied under mutex_, which is released before the loop's lock is taken, keeping
  // the rule that mutex_ is never held while taking that lock. On success defaultSource_ is set at
  // once, so IsSelected is right before the server's change event arrives.
  bool Select(RecordSource source) override {
    const std::string name = NameOf(source);
    if (name.empty()) return false;
    pa_threaded_mainloop_lock(loop_);
    const bool ok = Wait(pa_context_set_default_source(context_, name.c_str(), &PulseMixer::OnSuccess, this));
    pa_threaded_mainloop_unlock(loop_);
    if (ok) {
      std::lock_guard<std::mutex> lock(mutex_);
      defaultSource_ = name;
    }
    return ok;
  }
  bool HasVolume(RecordSource source) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    return !Of(source).name.empty() && Of(source).known;
  }
  uint32_t Volume(RecordSource source) const override {
    std::lock_guard<std::mutex> lock(mutex_);
    // pa_cvolume_avg averages the channels: for example, left 32768 and right 65536 give 49152. A
    // volume the server raised above PA_VOLUME_NORM is reported as it is, above MaxVolume.
    return Of(source).known ? pa_cvolume_avg(&Of(source).volume) : 0;
  }
  uint32_t MaxVolume(RecordSource) const override { return PA_VOLUME_NORM; }
  bool SetVolume(RecordSource source, uint32_t value) override {
    pa_cvolume volume;
    std::string name;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const SourceState& s = Of(source);
      if (s.name.empty() || !s.known) return false;
      name = s.name;
      volume = s.volume;
    }
    // Every channel is given the same value, using the channel count from the last read, so any
    // balance between channels is lost. For example, 70000 is clamped to PA_VOLUME_NORM (65536).
    pa_cvolume_set(&volume, volume.channels, value > PA_VOLUME_NORM ? PA_VOLUME_NORM : value);
    pa_threaded_mainloop_lock(loop_);
    const bool ok =
        Wait(pa_context_set_source_volume_by_name(context_, name.c_str(), &volume, &PulseMixer::OnSuccess, this));
    pa_threaded_mainloop_unlock(loop_);
    return ok;
  }

 private:
  // Callers hold mutex_.
  const SourceState& Of(RecordSource s) const { return s == RecordSource::kMicrophone ? mic_ : mix_; }
  SourceState& Of(RecordSource s) { return s == RecordSource::kMicrophone ? mic_ : mix_; }
  std::string NameOf(RecordSource source) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return Of(source).name;
  }

  // Under the main loop's lock: waits for the operation to end.
  bool Wait(pa_operation* op) {
    // A null operation means the request could not be sent. The loop ends when a callback signals
    // after the operation has finished, and only a finished operation (not a cancelled one) counts
    // as success.
    if (!op) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
  }

  // Under the main loop's lock: the default source and sink, then every
  // source, to name the microphone and the stereo mix once.
  bool FindSources() {
    // The server information comes first, so that defaultSource_ and defaultSink_ are known when
    // OnSourceFound chooses among the sources.
    if (!Wait(pa_context_get_server_info(context_, &PulseMixer::OnServer, this))) return false;
    if (!Wait(pa_context_get_source_info_list(context_, &PulseMixer::OnSourceFound, this))) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Succeeds when at least one of the two sources was found.
    return !mic_.name.empty() || !mix_.name.empty();
  }

  static void OnState(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseMixer*>(self)->loop_, 0);
  }
  static void OnSuccess(pa_context*, int, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseMixer*>(self)->loop_, 0);
  }
  static void OnServer(pa_context*, const pa_server_info* info, void* raw) {
    auto* self = static_cast<PulseMixer*>(raw);
    if (info) {
      std::lock_guard<std::mutex> lock(self->mutex_);
      self->defaultSource_ = info->default_source_name ? info->default_source_name : "";
      // The default sink is kept from the first answer only, and it is used only to choose the
      // stereo mix.
      if (self->defaultSink_.empty() && info->default_sink_name) self->defaultSink_ = info->default_sink_name;
    }
    pa_threaded_mainloop_signal(self->loop_, 0);
  }
  static void OnSourceFound(pa_context*, const pa_source_info* info, int eol, void* raw) {
    auto* self = static_cast<PulseMixer*>(raw);
    if (info && eol == 0) {
      std::lock_guard<std::mutex> lock(self->mutex_);
      const bool monitor = info->monitor_of_sink != PA_INVALID_INDEX;
      SourceState* slot = nullptr;
      // The first source that is not a monitor fills the microphone's slot, and the default source
      // replaces it if it comes later. For example, with the list A, B and B as the default, A is
      // taken and then B overwrites it. The stereo mix is chosen the same way among monitors,
      // preferring the monitor of the default sink.
      if (!monitor && (self->mic_.name.empty() || self->defaultSource_ == info->name)) slot = &self->mic_;
      if (monitor && info->monitor_of_sink_name &&
          (self->mix_.name.empty() || self->defaultSink_ == info->monitor_of_sink_name))
        slot = &self->mix_;
      if (slot) *slot = SourceState{info->name, info->volume, true};
    }
    // The list ends with a call whose eol is nonzero; only that call signals, which lets Wait see
    // the operation finished.
    if (eol) pa_threaded_mainloop_signal(self->loop_, 0);
  }
  // A source's new volume, read after a change event.
  static void OnSourceChanged(pa_context*, const pa_source_info* info, int eol, void* raw) {
    auto* self = static_cast<PulseMixer*>(raw);
    // The end-of-list call carries no source.
    if (!info || eol) return;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      for (SourceState* s : {&self->mic_, &self->mix_}) {
        if (s->name == info->name) {
          s->volume = info->volume;
          s->known = true;
        }
      }
    }
    // The notification runs for any changed source, even one that is neither of the two.
    if (self->notify_) self->notify_(MixerChange::kVolume);
  }
  static void OnServerChanged(pa_context*, const pa_server_info* info, void* raw) {
    auto* self = static_cast<PulseMixer*>(raw);
    if (!info) return;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      // Any server event refreshes the default source and reports a selector change, even when
      // something else changed.
      self->defaultSource_ = info->default_source_name ? info->default_source_name : "";
    }
    if (self->notify_) self->notify_(MixerChange::kSelector);
  }
  // On the main loop's thread: asks for what changed; the answers notify.
  static void OnEvent(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* raw) {
    // Nobody waits for these operations, so each is released at once; the answer callbacks do the
    // notifying. Only change events of sources are read, and a source that is removed keeps its
    // name here.
    pa_operation* op = nullptr;
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
      case PA_SUBSCRIPTION_EVENT_SERVER: op = pa_context_get_server_info(c, &PulseMixer::OnServerChanged, raw); break;
      case PA_SUBSCRIPTION_EVENT_SOURCE:
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_CHANGE)
          op = pa_context_get_source_info_by_index(c, index, &PulseMixer::OnSourceChanged, raw);
        break;
      default: break;
    }
    if (op) pa_operation_unref(op);
  }

  const MixerNotify notify_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;

  mutable std::mutex mutex_;
  SourceState mic_;
  SourceState mix_;
  std::string defaultSource_;
  std::string defaultSink_;
};

}  // namespace

// The whole mixer is destroyed when Open fails, so the caller can try ALSA next.
std::unique_ptr<RecordMixer> OpenPulseMixer(MixerNotify notify) {
  auto mixer = std::make_unique<PulseMixer>(std::move(notify));
  if (!mixer->Open()) {
    VTRACE_DEBUG(kModule, "no sound server");
    return nullptr;
  }
  return mixer;
}

}  // namespace vimra::mixer
