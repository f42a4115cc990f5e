// Simple sounds on the wave output device: a tone of a given pitch and
// length, and a WAV held in memory that plays once or loops until stopped
// (WaveSound).
// Without an output device both are silent.
//
// Threads: PlayTone blocks the caller for the tone's length. A WaveSound
// belongs to one thread; its device thread only queues the data again.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Wave.h"

namespace vimra {

// Plays a sine tone and returns when it has been played; false at once
// when there is no output device.
bool PlayTone(uint32_t hertz, uint32_t ms);

// One wave file held in memory for playing from memory.
class WaveSound {
 public:
  WaveSound() = default;
  ~WaveSound();
  WaveSound(const WaveSound&) = delete;
  WaveSound& operator=(const WaveSound&) = delete;

  // Stops what plays, frees the held data and reads the whole file; false
  // when it cannot be read (the data is then empty).
  bool LoadWaveFile(const std::string& path);
  void FreeWaveData();
  bool Loaded() const { return loaded_; }
  // Plays the held data in a loop until Stop; false, silent, when the data
  // is not a PCM WAV or there is no output device.
  bool PlayLoop();
  // Plays the held data once; false as PlayLoop.
  bool PlayOnce();
  void Stop();
  bool Playing() const { return out_ != nullptr; }

 private:
  struct Loop;
  bool Play(bool repeat);
  std::vector<uint8_t> file_;
  bool loaded_ = false;
  std::shared_ptr<Loop> loop_;
  std::unique_ptr<WaveOut> out_;
};

}  // namespace vimra
