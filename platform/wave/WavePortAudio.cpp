// PortAudio devices: the system's default output and input, used with
// PortAudio's blocking read and write calls from the device thread.
//
// Threads: Play and Capture run on the device's thread; Start and Flush on
// the caller's thread while the device thread is outside them (WaveDevice
// guarantees it), so one stream is never used by two threads at once.
// g_paMutex guards PortAudio's initialisation and every open and close,
// which PortAudio does not allow to run in parallel.
#include <portaudio.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#ifdef VIMRA_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif
#ifdef VIMRA_HAVE_JACK
#include <jack/jack.h>
#endif

#include "Trace.h"
#include "WaveInternal.h"

namespace vimra {

namespace {

std::mutex g_paMutex;
bool g_paTried = false;  // guarded by g_paMutex
bool g_paReady = false;  // guarded by g_paMutex

#ifdef VIMRA_HAVE_ALSA
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
#endif
#ifdef VIMRA_HAVE_JACK
void QuietJack(const char*) {}
#endif

// Looking for devices makes ALSA and JACK print a screenful on a machine
// without a sound card or sound server. That is the normal "no sound
// device" case, so their messages are only shown with VIMRA_DEBUG.
void QuietSoundSystems() {
  if (std::getenv("VIMRA_DEBUG")) return;
#ifdef VIMRA_HAVE_ALSA
  snd_lib_error_set_handler(QuietAlsa);
#endif
#ifdef VIMRA_HAVE_JACK
  jack_set_error_function(QuietJack);
  jack_set_info_function(QuietJack);
#endif
}

// PortAudio stays initialised for the life of the process: initialising it
// scans every host API, which is far too slow to repeat at each open.
bool EnsurePortAudioLocked() {
  if (!g_paTried) {
    g_paTried = true;
    QuietSoundSystems();
    const PaError e = Pa_Initialize();
    g_paReady = e == paNoError;
    if (!g_paReady) VTRACE_WARN("wave", "PortAudio unavailable: %s", Pa_GetErrorText(e));
  }
  return g_paReady;
}

PaSampleFormat SampleFormat(const WaveFormat& f) { return f.bitsPerSample == 8 ? paUInt8 : paInt16; }

// 20 ms per blocking call, so that a reset is noticed quickly.
unsigned long ChunkFrames(const WaveFormat& f) { return std::max<unsigned long>(1, f.sampleRate / 50); }

PaStream* OpenStream(bool output, const WaveFormat& format, int* result) {
  std::lock_guard<std::mutex> lock(g_paMutex);
  if (!EnsurePortAudioLocked()) {
    *result = kWaveNoDevice;
    return nullptr;
  }
  const PaDeviceIndex device = output ? Pa_GetDefaultOutputDevice() : Pa_GetDefaultInputDevice();
  const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
  if (!info) {
    *result = kWaveNoDevice;
    return nullptr;
  }
  PaStreamParameters params{};
  params.device = device;
  params.channelCount = format.channels;
  params.sampleFormat = SampleFormat(format);
  params.suggestedLatency = output ? info->defaultLowOutputLatency : info->defaultLowInputLatency;
  PaStream* stream = nullptr;
  PaError e = Pa_OpenStream(&stream, output ? nullptr : &params, output ? &params : nullptr, format.sampleRate,
                            ChunkFrames(format), paClipOff, nullptr, nullptr);
  if (e == paInvalidSampleRate || e == paInvalidChannelCount || e == paSampleFormatNotSupported) {
    *result = kWaveBadFormat;
    return nullptr;
  }
  if (e != paNoError) {
    VTRACE_WARN("wave", "cannot open the sound %s: %s", output ? "output" : "input", Pa_GetErrorText(e));
    *result = kWaveNoDevice;
    return nullptr;
  }
  return stream;
}

void CloseStream(PaStream* stream) {
  std::lock_guard<std::mutex> lock(g_paMutex);
  Pa_AbortStream(stream);
  Pa_CloseStream(stream);
}

// One open stream. Started lazily (output) or by Start (input); a reset
// aborts it, dropping what it holds, until it is started again.
class PortAudioStream : public WaveBackend {
 public:
  PortAudioStream(PaStream* stream, const WaveFormat& format) : stream_(stream), format_(format) {}
  ~PortAudioStream() override { CloseStream(stream_); }

  const char* Kind() const override { return "portaudio"; }

  void Flush() override {
    if (started_) Pa_AbortStream(stream_);
    started_ = false;
  }

 protected:
  bool EnsureStarted() {
    if (!started_) started_ = Pa_StartStream(stream_) == paNoError;
    return started_;
  }

  PaStream* const stream_;
  const WaveFormat format_;
  bool started_ = false;
};

class PortAudioOutput : public PortAudioStream {
 public:
  using PortAudioStream::PortAudioStream;

  bool Play(const uint8_t* data, size_t bytes, WaveInterrupt& interrupt) override {
    if (!EnsureStarted()) return false;
    const size_t frameBytes = format_.BlockAlign();
    const unsigned long chunk = ChunkFrames(format_);
    size_t frames = bytes / frameBytes;
    while (frames > 0 && !interrupt.Interrupted()) {
      const unsigned long n = std::min<unsigned long>(chunk, frames);
      const PaError e = Pa_WriteStream(stream_, data, n);
      if (e != paNoError && e != paOutputUnderflowed) return false;
      data += n * frameBytes;
      frames -= n;
    }
    return true;
  }
};

class PortAudioInput : public PortAudioStream {
 public:
  using PortAudioStream::PortAudioStream;

  void Start() override { EnsureStarted(); }

  long Capture(uint8_t* data, size_t bytes, WaveInterrupt& interrupt) override {
    if (!started_) return -1;
    const size_t frameBytes = format_.BlockAlign();
    const unsigned long chunk = ChunkFrames(format_);
    size_t frames = bytes / frameBytes;
    long got = 0;
    while (frames > 0) {
      if (interrupt.Interrupted()) return -1;
      const unsigned long n = std::min<unsigned long>(chunk, frames);
      const PaError e = Pa_ReadStream(stream_, data + got, n);
      if (e != paNoError && e != paInputOverflowed) return -1;
      got += static_cast<long>(n * frameBytes);
      frames -= n;
    }
    return got;
  }
};

}  // namespace

std::unique_ptr<WaveBackend> OpenPortAudioOutput(const WaveFormat& format, int* result) {
  PaStream* stream = OpenStream(true, format, result);
  return stream ? std::make_unique<PortAudioOutput>(stream, format) : nullptr;
}

std::unique_ptr<WaveBackend> OpenPortAudioInput(const WaveFormat& format, int* result) {
  PaStream* stream = OpenStream(false, format, result);
  return stream ? std::make_unique<PortAudioInput>(stream, format) : nullptr;
}

int PortAudioInputCount() {
  std::lock_guard<std::mutex> lock(g_paMutex);
  if (!EnsurePortAudioLocked()) return 0;
  int count = 0;
  const PaDeviceIndex n = Pa_GetDeviceCount();
  for (PaDeviceIndex i = 0; i < n; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info && info->maxInputChannels > 0) ++count;
  }
  return count;
}

}  // namespace vimra
