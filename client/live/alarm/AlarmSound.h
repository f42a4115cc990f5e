// The alarm sound: the job that the alarm worker and the alarm list set
// (AlarmSoundJob) and the sound thread's loop that plays it
// (RunAlarmSound): a beep job repeats four beeps and about a second of
// quiet until its ring time is over; a file job loops the file until its
// ring time is over or another file is asked for.
//
// Threads: Request and StopSound on any thread (the alarm worker, the
// user-interface thread); RunAlarmSound on the sound thread. The job is
// guarded by its lock; every request counts up `jobs` under it, so a
// request that comes between the sound thread's ring test and its wait is
// seen by the wait. SoundOff is read without the lock (the alarm list's
// menu).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace vimra {

// A 64-bit millisecond clock and the sound thread's pause, replaceable by
// tests.
class IAlarmSoundClock {
 public:
  virtual ~IAlarmSoundClock() = default;
  virtual uint64_t NowMs() = 0;
  // Waits `ms` on cv (lock held on entry and exit) or until `stop` is set;
  // false on stop.
  virtual bool Pause(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                     const std::atomic<bool>& stop) = 0;
};
IAlarmSoundClock& SteadySoundClock();

// What sounds: beeps and a file that loops until stopped.
class IAlarmSoundOut {
 public:
  virtual ~IAlarmSoundOut() = default;
  // Returns when the tone has been played.
  virtual void Beep(uint32_t hertz, uint32_t ms) = 0;
  // Starts the file of the Sound folder looping (after stopping what
  // played); a missing or invalid file leaves silence.
  virtual void PlayFile(const std::string& soundFile) = 0;
  virtual void StopFile() = 0;
};

// The longest ring time a request keeps (what the linkage editor allows);
// a longer or negative stored value is clamped.
inline constexpr int64_t kMaxRingSeconds = 999999;

class AlarmSoundJob {
 public:
  explicit AlarmSoundJob(IAlarmSoundClock& clock = SteadySoundClock()) : clock_(clock) {}

  // A new job in place of the running one; its ring time counts from now.
  void Request(int64_t ringSeconds, const std::string& soundFile, int32_t soundType);
  // Stop Alarm Sound: quiet at the thread's next round, and SoundOff set.
  void StopSound();
  // Ends the sound thread at its next wait or pause.
  void Stop();

  bool SoundOff() const { return soundOff_.load(); }
  bool Stopping() const { return stop_.load(); }

 private:
  friend void RunAlarmSound(AlarmSoundJob& job, IAlarmSoundOut& out);
  struct Snapshot {
    bool ringing = false;
    int32_t soundType = 0;
    std::string soundFile;
    uint64_t jobs = 0;
  };
  Snapshot Take();
  // Waits until a request newer than `seen`, or the stop; false on stop.
  bool WaitForJob(uint64_t seen);
  // The pause between rounds (about a second); false on stop.
  bool Pause();

  IAlarmSoundClock& clock_;
  std::atomic<bool> soundOff_{false};
  std::atomic<bool> stop_{false};
  // --- guarded by mu_
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t jobs_ = 0;
  uint64_t requestedAt_ = 0;
  uint64_t ringMs_ = 0;
  int32_t soundType_ = 0;
  std::string soundFile_;
};

// The sound thread's loop until AlarmSoundJob::Stop.
void RunAlarmSound(AlarmSoundJob& job, IAlarmSoundOut& out);

// The beep pattern: four tones of 250 ms.
inline constexpr uint32_t kBeepHertz[4] = {800, 1000, 800, 1000};
inline constexpr uint32_t kBeepMs = 250;
// The pause between rounds.
inline constexpr uint32_t kSoundPauseMs = 1000;

}  // namespace vimra
