// Threads: see WaveSound.h. The loop's lock orders a re-queue in the
// device's callback against Stop, so that nothing is queued after Stop
// has reset the device.
#include "WaveSound.h"

#include <cmath>
#include <condition_variable>
#include <cstdio>

#include "ByteOrder.h"

namespace vimra {

namespace {

// At 16000 Hz, PlayTone makes 16 samples per millisecond: 250 ms gives 4000 samples, or 8000 bytes
// of 16-bit mono.
constexpr uint32_t kToneRate = 16000;
constexpr uint64_t kMaxWaveFile = 0xFFFFFFFFull;  // 4 GB and more is refused

}  // namespace

bool PlayTone(uint32_t hertz, uint32_t ms) {
  WaveFormat format;
  format.sampleRate = kToneRate;
  const uint32_t samples = kToneRate / 1000 * ms;
  std::vector<uint8_t> pcm(static_cast<size_t>(samples) * 2);
  // Radians per sample: 1000 Hz gives 2π/16, one cycle every 16 samples; the amplitude of 8000
  // stays well inside the 16-bit range.
  const double step = 2.0 * M_PI * hertz / kToneRate;
  for (uint32_t i = 0; i < samples; ++i)
    PutLe16(pcm.data() + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(step * i))));

  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  // Only Done ends the wait; the Close message that Close delivers is ignored.
  auto out = WaveOut::Open(format, [&](WaveMsg msg, WaveBlock*) {
    if (msg != WaveMsg::Done) return;
    std::lock_guard<std::mutex> lock(mu);
    done = true;
    cv.notify_all();
  });
  if (!out) return false;
  WaveBlock block;
  block.data = pcm.data();
  block.length = static_cast<uint32_t>(pcm.size());
  bool ok = out->Prepare(&block) == kWaveOk && out->Write(&block) == kWaveOk;
  if (ok) {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return done; });
  }
  // Reset, Unprepare and Close run even when Prepare or Write failed, so the device is always
  // closed before pcm and block go out of scope.
  out->Reset();
  out->Unprepare(&block);
  out->Close();
  return ok;
}

// The playing data and the flag that keeps it looping.
struct WaveSound::Loop {
  // looping is the only field the callback reads under mu; out is set before the first Write, so
  // the callback always sees it.
  std::mutex mu;
  bool looping = true;  // guarded by mu
  WaveOut* out = nullptr;
  std::vector<uint8_t> pcm;
  WaveBlock block;
};

WaveSound::~WaveSound() { Stop(); }

bool WaveSound::LoadWaveFile(const std::string& path) {
  Stop();
  FreeWaveData();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  size_t n;
  bool ok = true;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // Refuses the file once it would reach 4 GB, before the bytes are appended.
    if (data.size() + n >= kMaxWaveFile) {
      ok = false;
      break;
    }
    data.insert(data.end(), buf, buf + n);
  }
  if (std::ferror(f)) ok = false;
  std::fclose(f);
  if (!ok) return false;
  file_ = std::move(data);
  loaded_ = true;
  return true;
}

void WaveSound::FreeWaveData() {
  Stop();
  file_.clear();
  file_.shrink_to_fit();
  loaded_ = false;
}

bool WaveSound::PlayLoop() { return Play(true); }

bool WaveSound::PlayOnce() { return Play(false); }

bool WaveSound::Play(bool repeat) {
  Stop();
  auto loop = std::make_shared<Loop>();
  loop->looping = repeat;
  WaveFormat format;
  if (!loaded_ || !ParseWav(file_.data(), file_.size(), &format, &loop->pcm)) return false;
  // Write needs whole sample frames: with 16-bit stereo (BlockAlign 4), 1003 bytes are cut to
  // 1000.
  loop->pcm.resize(loop->pcm.size() / format.BlockAlign() * format.BlockAlign());
  if (loop->pcm.empty()) return false;
  Loop* raw = loop.get();
  // The callback keeps a raw pointer; Stop closes the device before releasing the Loop, so no
  // callback outlives it.
  auto out = WaveOut::Open(format, [raw](WaveMsg msg, WaveBlock* block) {
    if (msg != WaveMsg::Done) return;
    std::lock_guard<std::mutex> lock(raw->mu);
    // Queuing the same block again on each Done makes it play over and over.
    if (raw->looping) raw->out->Write(block);
  });
  if (!out) return false;
  loop->out = out.get();
  loop->block.data = loop->pcm.data();
  loop->block.length = static_cast<uint32_t>(loop->pcm.size());
  if (out->Prepare(&loop->block) != kWaveOk || out->Write(&loop->block) != kWaveOk) {
    out->Reset();
    out->Close();
    return false;
  }
  loop_ = std::move(loop);
  out_ = std::move(out);
  return true;
}

void WaveSound::Stop() {
  if (!out_) return;
  {
    std::lock_guard<std::mutex> lock(loop_->mu);
    // Cleared before Reset, so the Done messages that Reset produces do not queue the block again.
    loop_->looping = false;
  }
  out_->Reset();
  out_->Unprepare(&loop_->block);
  out_->Close();
  out_.reset();
  loop_.reset();
}

}  // namespace vimra
