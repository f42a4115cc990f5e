// Threads: see AlarmSound.h.
#include "AlarmSound.h"

#include <algorithm>
#include <chrono>

namespace vimra {

namespace {

class SteadyClock : public IAlarmSoundClock {
 public:
  uint64_t NowMs() override {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  }
  bool Pause(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
             const std::atomic<bool>& stop) override {
    // wait_for with a predicate returns true when stop became true, so negating it gives false on
    // stop and true after the full pause.
    return !cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop.load(); });
  }
};

}  // namespace

IAlarmSoundClock& SteadySoundClock() {
  static SteadyClock clock;
  return clock;
}

void AlarmSoundJob::Request(int64_t ringSeconds, const std::string& soundFile, int32_t soundType) {
  // Example: -5 becomes 0, which sets SoundOff and a ring time of 0, so the job is never ringing;
  // 2000000 becomes 999999.
  const int64_t seconds = std::clamp<int64_t>(ringSeconds, 0, kMaxRingSeconds);
  soundOff_.store(seconds == 0);
  const uint64_t now = clock_.NowMs();
  {
    std::lock_guard<std::mutex> lock(mu_);
    soundType_ = soundType;
    soundFile_ = soundFile;
    requestedAt_ = now;
    ringMs_ = static_cast<uint64_t>(seconds) * 1000;
    // Counting up lets the sound thread tell a new request from the one it has served, even when
    // both carry the same values.
    ++jobs_;
  }
  cv_.notify_all();
}

void AlarmSoundJob::StopSound() {
  // Type 0 with no file and no ring time: the thread wakes, plays nothing and stops any looping
  // file.
  soundOff_.store(true);
  const uint64_t now = clock_.NowMs();
  {
    std::lock_guard<std::mutex> lock(mu_);
    soundType_ = 0;
    soundFile_.clear();
    requestedAt_ = now;
    ringMs_ = 0;
    ++jobs_;
  }
  cv_.notify_all();
}

void AlarmSoundJob::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Set under mu_ so that a thread between its predicate test and its wait cannot miss the
    // notify.
    stop_.store(true);
  }
  cv_.notify_all();
}

AlarmSoundJob::Snapshot AlarmSoundJob::Take() {
  Snapshot s;
  uint64_t requestedAt, ringMs;
  {
    std::lock_guard<std::mutex> lock(mu_);
    s.soundType = soundType_;
    s.soundFile = soundFile_;
    s.jobs = jobs_;
    requestedAt = requestedAt_;
    ringMs = ringMs_;
  }
  // Read outside the lock: a clock may take its time.
  const uint64_t now = clock_.NowMs();
  // Example: 3000 ms requested at 10000 is ringing at 12999 and not at 13000; the first test keeps
  // the unsigned difference from wrapping when the clock reads earlier than the request.
  s.ringing = now >= requestedAt && now - requestedAt < ringMs;
  return s;
}

bool AlarmSoundJob::WaitForJob(uint64_t seen) {
  std::unique_lock<std::mutex> lock(mu_);
  // Returns at once when a request has come since seen.
  cv_.wait(lock, [&] { return stop_.load() || jobs_ != seen; });
  return !stop_.load();
}

bool AlarmSoundJob::Pause() {
  std::unique_lock<std::mutex> lock(mu_);
  if (stop_.load()) return false;
  return clock_.Pause(lock, cv_, kSoundPauseMs, stop_);
}

void RunAlarmSound(AlarmSoundJob& job, IAlarmSoundOut& out) {
  std::string lastFile;
  bool filePlaying = false;
  auto beeps = [&] {
    for (uint32_t hz : kBeepHertz) out.Beep(hz, kBeepMs);
  };
  auto play = [&](const std::string& file) {
    if (filePlaying) out.StopFile();
    lastFile = file;
    filePlaying = !file.empty();
    if (filePlaying) out.PlayFile(file);
  };
  // The last request acted on: one that came before the thread waits is
  // still acted on (ring time 0 sounds only in the idle step).
  uint64_t served = 0;
  while (!job.Stopping()) {
    AlarmSoundJob::Snapshot s = job.Take();
    // While ringing, a beep job beeps every round, but a file job is restarted only when the file
    // changed or nothing plays.
    if (s.ringing) {
      served = s.jobs;
      if (s.soundType == 0) {
        beeps();
      } else if (s.soundFile != lastFile || !filePlaying) {
        play(s.soundFile);
      }
    } else {
      // Idle: silence first, then a wait for a request newer than the last one served.
      if (filePlaying) out.StopFile();
      filePlaying = false;
      lastFile.clear();
      if (!job.WaitForJob(served)) break;
      s = job.Take();
      served = s.jobs;
      // After StopSound the type is 0 and SoundOff is set, so this takes the play branch with an
      // empty file and nothing sounds; a new beep request beeps here once, then again each round
      // while ringing.
      if (s.soundType == 0 && !job.SoundOff()) {
        beeps();
      } else {
        play(s.soundFile);
      }
    }
    // The pause paces the rounds: four 250 ms beeps plus 1000 ms make about two seconds per beep
    // round.
    if (!job.Pause()) break;
  }
  // A file still looping at stop is stopped before the thread leaves.
  if (filePlaying) out.StopFile();
}

}  // namespace vimra
