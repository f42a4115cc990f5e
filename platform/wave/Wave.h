// Sound output and input devices for the stream library's sound thread and
// talk wrappers, shaped like the wave devices they were written for: open a
// device with a format and a callback, prepare blocks of the caller's memory,
// queue them, get each one back through the callback when it has been played
// (output) or filled (input), reset to get every queued block back at once,
// close.
//
// Which device Open gives (read at each Open):
//   VIMRA_AUDIO unset or "portaudio"   the default PortAudio device
//   VIMRA_AUDIO=null                   no device: Open fails with kWaveNoDevice
//                                      (the "no sound device" path)
//   VIMRA_AUDIO=file:PATH              output appends what would be played to
//                                      the WAV file PATH
//   VIMRA_AUDIO_IN=file:PATH           input reads the WAV file PATH as the
//                                      microphone, in real time
//   VIMRA_AUDIO_IN=null                no input device
// Without VIMRA_AUDIO_IN, input follows VIMRA_AUDIO: PortAudio for PortAudio,
// no device for null and file. When PortAudio has no default device (no
// sound card, as in CI) Open fails with kWaveNoDevice.
//
// File devices take as long as the sound lasts (a 50 ms block is finished
// 50 ms after it began), so callers see the pace of a sound card. Every
// output device opened in one process with the same PATH appends to the same
// file, which is created afresh by the first one; the file is a valid WAV
// after every block.
//
// Threads: each open device runs one thread of its own that plays or fills
// the blocks in queue order and calls the callback, never inside a call of
// the caller and never with a device lock held. Calls may come from any
// thread, the callback's included, except Close and the destructor: they
// wait for the device thread, so they must not be called from the callback
// nor while holding a lock that the callback takes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vimra {

struct WaveFormat {
  uint32_t sampleRate = 8000;
  uint16_t channels = 1;
  uint16_t bitsPerSample = 16;
  uint32_t BlockAlign() const { return channels * bitsPerSample / 8u; }
  uint32_t BytesPerSecond() const { return sampleRate * BlockAlign(); }
  bool operator==(const WaveFormat&) const = default;
};

enum WaveResult : int {
  kWaveOk = 0,
  kWaveNoDevice = 1,      // no device of that kind (null, no sound card)
  kWaveBadFormat = 2,     // the device cannot take the format (or the input file has another)
  kWaveInvalid = 3,       // a bad block, a closed device, or a call from the callback
  kWaveStillPlaying = 4,  // Close or Unprepare while blocks are queued
  kWaveNotPrepared = 5,   // Write or AddBuffer of a block that is not prepared
  kWaveError = 6          // the device failed (I/O error)
};

// One block of sound in the caller's memory. Between Write (or AddBuffer)
// and its callback the block belongs to the device: the caller must neither
// change nor free it.
struct WaveBlock {
  uint8_t* data = nullptr;
  uint32_t length = 0;    // output: bytes to play; input: room in data
  uint32_t recorded = 0;  // input: bytes captured, set before the Data message
  uintptr_t user = 0;     // the caller's own

  bool IsPrepared() const { return prepared_.load(); }
  bool IsQueued() const { return queued_.load(); }
  // Set when the device has given the block back; cleared by Write/AddBuffer.
  bool IsDone() const { return done_.load(); }

 private:
  friend class WaveDevice;
  std::atomic<bool> prepared_{false};
  std::atomic<bool> queued_{false};
  std::atomic<bool> done_{false};
};

enum class WaveMsg {
  Done,  // output: the block has been played (or returned by Reset)
  Data,  // input: the block has been filled (Reset returns blocks with recorded 0)
  Close  // the device is closed; the last message
};
using WaveCallback = std::function<void(WaveMsg msg, WaveBlock* block)>;

class WaveDevice;

// A sound output device.
class WaveOut {
 public:
  // Opens the output device (see the top of this file). Null with the reason
  // in *result when there is none.
  static std::unique_ptr<WaveOut> Open(const WaveFormat& format, WaveCallback callback, int* result = nullptr);
  ~WaveOut();  // resets and closes when still open
  WaveOut(const WaveOut&) = delete;
  WaveOut& operator=(const WaveOut&) = delete;

  int Prepare(WaveBlock* block);
  int Unprepare(WaveBlock* block);  // kWaveStillPlaying while queued
  // Queues a prepared block to be played after those already queued. The
  // length must be a whole number of sample frames.
  int Write(WaveBlock* block);
  // Stops playing at once. Every queued block is no longer queued and done
  // when Reset returns; their Done messages follow on the device thread.
  int Reset();
  // kWaveStillPlaying while blocks are queued. Otherwise delivers every
  // pending message and then Close, and returns; no callback comes after.
  int Close();
  int QueuedCount() const;
  // "portaudio" or "file"
  const char* Kind() const;

 private:
  explicit WaveOut(std::unique_ptr<WaveDevice> device);
  std::unique_ptr<WaveDevice> d_;
};

// A sound input device. Captures start with Start and fill the queued blocks
// in order; time that passes while no block is queued is lost, as on a card.
class WaveIn {
 public:
  static std::unique_ptr<WaveIn> Open(const WaveFormat& format, WaveCallback callback, int* result = nullptr);
  // Input devices that Open could choose from: 0 means Open will fail.
  static int DeviceCount();
  ~WaveIn();
  WaveIn(const WaveIn&) = delete;
  WaveIn& operator=(const WaveIn&) = delete;

  int Prepare(WaveBlock* block);
  int Unprepare(WaveBlock* block);
  int AddBuffer(WaveBlock* block);
  int Start();
  // Stops capturing; every queued block comes back (recorded 0) as for WaveOut.
  int Reset();
  int Close();
  int QueuedCount() const;
  const char* Kind() const;

 private:
  explicit WaveIn(std::unique_ptr<WaveDevice> device);
  std::unique_ptr<WaveDevice> d_;
};

// Switches for tests of the callers. They apply to devices opened after the
// call and to every back-end unless said otherwise.
struct WaveTestSwitches {
  bool fast = false;        // file devices do not wait for the time the sound lasts
  bool holdOutput = false;  // output never finishes a block: only Reset returns them (a stalled card)
  int captureLimit = -1;    // input ends after this many captures (-1: no limit)
};
void SetWaveTestSwitches(const WaveTestSwitches& switches);
WaveTestSwitches GetWaveTestSwitches();

// Process-wide counts, for tests that wait for the devices.
struct WaveCounters {
  uint64_t outputOpens = 0;
  uint64_t blocksPlayed = 0;        // output blocks finished by the device (not by Reset)
  uint64_t captures = 0;            // input blocks filled by the device
  uint64_t capturesHandedOver = 0;  // of those, the ones whose callback has returned
};
WaveCounters GetWaveCounters();

// WAV files of 16-bit (or 8-bit) PCM, read and written field by field.
// ReadWavFile accepts any chunk order and skips unknown chunks.
bool ReadWavFile(const std::string& path, WaveFormat* format, std::vector<uint8_t>* data, std::string* error = nullptr);
// The same from a WAV held in memory; `name` only names it in the error.
bool ParseWav(const uint8_t* bytes, size_t size, WaveFormat* format, std::vector<uint8_t>* data,
              std::string* error = nullptr, const std::string& name = "sound");
bool WriteWavFile(const std::string& path, const WaveFormat& format, const uint8_t* data, size_t bytes);

}  // namespace vimra
