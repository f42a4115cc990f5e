// The device queue and thread shared by every wave back-end, and the choice
// of back-end.
//
// Threads: the caller's threads enter every public call; one device thread
// per open device (WaveDevice::Run) plays or fills the queued blocks and
// delivers the messages. mu_ guards the queue, the message list and the
// state words; the back-end's Play and Capture run outside it with busy_ set,
// and Reset waits (with resetting_ set, so the device thread starts nothing
// new) until busy_ is clear before it takes the blocks back. The callback is
// always called without mu_. WaveInterrupt has its own lock, taken after mu_
// or alone, never the other way round.
#include "Wave.h"

#include <cstdlib>
#include <cstring>

#include "Trace.h"
#include "WaveInternal.h"

namespace vimra {

namespace {

// OpenDevice copies these switches into each device once. A later change therefore affects only
// devices opened afterwards.
std::mutex g_switchesMutex;
WaveTestSwitches g_switches;  // guarded by g_switchesMutex

// These are process-wide counters. GetWaveCounters loads each one separately, so the four values
// are not read as one snapshot.
std::atomic<uint64_t> g_outputOpens{0};
std::atomic<uint64_t> g_blocksPlayed{0};
std::atomic<uint64_t> g_captures{0};
std::atomic<uint64_t> g_capturesHandedOver{0};

// An unset variable gives an empty string, which Parse treats as PortAudio.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

enum class Kind { PortAudio, Null, File };

struct Choice {
  Kind kind;
  std::string path;
};

// Only "null" and the "file:" prefix are recognised; anything else, including empty, chooses
// PortAudio. The path is whatever follows the five-character prefix, and it may be empty.
Choice Parse(const std::string& value) {
  if (value == "null") return {Kind::Null, {}};
  if (value.rfind("file:", 0) == 0) return {Kind::File, value.substr(5)};
  return {Kind::PortAudio, {}};
}

Choice OutputChoice() { return Parse(Env("VIMRA_AUDIO")); }

// VIMRA_AUDIO_IN wins when set. Otherwise input follows the output choice only when that is
// PortAudio; null and file outputs both give a null input.
Choice InputChoice() {
  const std::string in = Env("VIMRA_AUDIO_IN");
  if (!in.empty()) return Parse(in);
  // A file output is a test set-up: it must not open a real microphone.
  const Choice out = OutputChoice();
  return out.kind == Kind::PortAudio ? out : Choice{Kind::Null, {}};
}

// Only 8-bit and 16-bit samples are accepted.
bool ValidFormat(const WaveFormat& f) {
  return f.sampleRate > 0 && f.channels > 0 && (f.bitsPerSample == 8 || f.bitsPerSample == 16);
}

}  // namespace

void SetWaveTestSwitches(const WaveTestSwitches& switches) {
  std::lock_guard<std::mutex> lock(g_switchesMutex);
  g_switches = switches;
}

WaveTestSwitches GetWaveTestSwitches() {
  std::lock_guard<std::mutex> lock(g_switchesMutex);
  return g_switches;
}

WaveCounters GetWaveCounters() {
  WaveCounters c;
  c.outputOpens = g_outputOpens.load();
  c.blocksPlayed = g_blocksPlayed.load();
  c.captures = g_captures.load();
  c.capturesHandedOver = g_capturesHandedOver.load();
  return c;
}

void CountBlockPlayed() { ++g_blocksPlayed; }
void CountCapture() { ++g_captures; }
void CountOutputOpen() { ++g_outputOpens; }

// ---------------------------------------------------------------------------
// WaveInterrupt

bool WaveInterrupt::SleepUntil(Clock::time_point deadline) {
  // Returns true when the deadline passes with no interrupt. It returns false once Interrupt is
  // called, and at once if the flag was already set, because the predicate is checked before
  // waiting.
  std::unique_lock<std::mutex> lock(mu_);
  return !cv_.wait_until(lock, deadline, [this] { return interrupted_; });
}

bool WaveInterrupt::Interrupted() const {
  std::lock_guard<std::mutex> lock(mu_);
  return interrupted_;
}

void WaveInterrupt::Interrupt() {
  std::lock_guard<std::mutex> lock(mu_);
  interrupted_ = true;
  cv_.notify_all();
}

// Reset calls this only after busy_ is clear and while resetting_ still holds, so no Play or
// Capture call sees the flag drop mid-block.
void WaveInterrupt::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  interrupted_ = false;
}

// ---------------------------------------------------------------------------
// WaveDevice

WaveDevice::WaveDevice(bool output, const WaveFormat& format, std::unique_ptr<WaveBackend> backend,
                       WaveCallback callback, const WaveTestSwitches& switches)
    : output_(output),
      format_(format),
      backend_(std::move(backend)),
      callback_(std::move(callback)),
      switches_(switches) {
  // The thread starts here, so Run may be running before Open returns. With an empty queue it
  // simply waits on cv_.
  worker_.Start(output ? "wave-out" : "wave-in");
}

WaveDevice::~WaveDevice() {
  // Like Reset and Close in one step, so that a callback that queues its
  // block again cannot keep the device open.
  std::unique_lock<std::mutex> lock(mu_);
  if (!closed_ && !closing_) {
    TakeBackAllLocked(lock);
    closing_ = true;
    messages_.emplace_back(WaveMsg::Close, nullptr);
    cv_.notify_all();
  }
  lock.unlock();
  // A callback that destroys its own device runs on the worker thread, which cannot join itself.
  if (!worker_.IsCurrentThread()) worker_.Join();
}

void* WaveDevice::Worker::Thread() {
  d_->Run();
  return nullptr;
}

// Output plays whenever blocks are queued, unless the holdOutput switch is set. Input also needs
// Start and stops once ended_ is set by a capture failure or the capture limit.
bool WaveDevice::CanWorkLocked() const {
  if (queue_.empty() || resetting_) return false;
  if (output_) return !switches_.holdOutput;
  return started_ && !ended_;
}

// Output blocks and blocks taken back get recorded = 0. The message is only queued here; Run
// delivers it to the callback later, without mu_.
void WaveDevice::FinishLocked(WaveBlock* block, uint32_t recorded) {
  block->recorded = recorded;
  block->queued_ = false;
  block->done_ = true;
  messages_.emplace_back(output_ ? WaveMsg::Done : WaveMsg::Data, block);
}

// The order matters. resetting_ stops new work, Interrupt cuts a running Play or Capture short,
// and the wait releases mu_ until Run clears busy_. Every queued block, the busy one included,
// then finishes with 0 and still reaches the callback.
void WaveDevice::TakeBackAllLocked(std::unique_lock<std::mutex>& lock) {
  resetting_ = true;  // the device thread starts nothing new meanwhile
  interrupt_.Interrupt();
  cv_.wait(lock, [this] { return busy_ == nullptr; });
  for (WaveBlock* block : queue_) FinishLocked(block, 0);
  queue_.clear();
  backend_->Flush();
}

// Pending messages go out before the closing_ check. Blocks taken back at close, and the Close
// message queued after them, therefore reach the callback before the thread ends.
void WaveDevice::Run() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (!messages_.empty()) {
      const auto msg = messages_.front();
      messages_.pop_front();
      const bool capture = msg.first == WaveMsg::Data && msg.second->recorded > 0;
      // The callback runs without mu_, so it can call Queue, Prepare or Reset on this device
      // without deadlock.
      lock.unlock();
      if (callback_) callback_(msg.first, msg.second);
      if (capture) ++g_capturesHandedOver;
      lock.lock();
      continue;
    }
    if (closing_) break;
    if (!CanWorkLocked()) {
      if (output_ && queue_.empty()) backend_->Drained();
      cv_.wait(lock);
      continue;
    }
    WaveBlock* block = queue_.front();
    // The block stays at the front of queue_ while busy_ points to it, so TakeBackAllLocked
    // finishes it if a reset arrives during Play or Capture.
    busy_ = block;
    lock.unlock();
    bool ok = true;
    long captured = 0;
    if (output_) {
      ok = backend_->Play(block->data, block->length, interrupt_);
    } else {
      captured = backend_->Capture(block->data, block->length, interrupt_);
    }
    lock.lock();
    busy_ = nullptr;
    cv_.notify_all();
    // On reset the block stays queued. The next pass waits on cv_, which frees mu_ so the waiting
    // Reset can finish the block.
    if (resetting_) continue;  // Reset takes the block back
    if (output_) {
      // A failed block is still reported Done but is not counted as played.
      if (!ok) VTRACE_WARN("wave", "%s output failed; block dropped", backend_->Kind());
      queue_.pop_front();
      FinishLocked(block, 0);
      if (ok) CountBlockPlayed();
    } else if (captured > 0) {
      queue_.pop_front();
      FinishLocked(block, static_cast<uint32_t>(captured));
      CountCapture();
      // A negative captureLimit means no limit. For example, with a limit of 2, capture ends right
      // after the second filled block.
      if (switches_.captureLimit >= 0 && ++captures_ >= switches_.captureLimit) ended_ = true;
    } else {
      if (captured < 0) VTRACE_WARN("wave", "%s input failed; capture ends", backend_->Kind());
      // A result of 0 also ends capture, only without a warning.
      ended_ = true;
    }
  }
}

// Preparing an already prepared block is allowed; a queued block is refused.
int WaveDevice::Prepare(WaveBlock* block) {
  if (!block || !block->data || block->length == 0) return kWaveInvalid;
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_ || closing_) return kWaveInvalid;
  if (block->queued_) return kWaveStillPlaying;
  block->prepared_ = true;
  return kWaveOk;
}

int WaveDevice::Unprepare(WaveBlock* block) {
  if (!block) return kWaveInvalid;
  std::lock_guard<std::mutex> lock(mu_);
  if (block->queued_) return kWaveStillPlaying;
  block->prepared_ = false;
  return kWaveOk;
}

int WaveDevice::Queue(WaveBlock* block) {
  if (!block || !block->data || block->length == 0) return kWaveInvalid;
  // Output blocks must hold whole sample frames of the format.
  if (output_ && block->length % format_.BlockAlign() != 0) return kWaveInvalid;
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_ || closing_) return kWaveInvalid;
  if (!block->prepared_) return kWaveNotPrepared;
  if (block->queued_) return kWaveStillPlaying;
  // done_ and recorded are reset so that a reused block does not show its previous result.
  block->done_ = false;
  block->recorded = 0;
  block->queued_ = true;
  queue_.push_back(block);
  cv_.notify_all();
  return kWaveOk;
}

int WaveDevice::Start() {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_ || closing_) return kWaveInvalid;
  // The back-end is started only on the first Start after open or Reset. Later calls only wake the
  // device thread.
  if (!started_) {
    started_ = true;
    backend_->Start();
  }
  cv_.notify_all();
  return kWaveOk;
}

int WaveDevice::Reset() {
  std::unique_lock<std::mutex> lock(mu_);
  if (closed_ || closing_) return kWaveInvalid;
  TakeBackAllLocked(lock);
  // Input must be started again after a reset. resetting_ is dropped only after the interrupt is
  // cleared, so the thread cannot begin a block while the flag is still raised.
  started_ = false;
  interrupt_.Clear();
  resetting_ = false;
  cv_.notify_all();
  return kWaveOk;
}

int WaveDevice::Close() {
  // Closing from the device thread would make it join itself.
  if (worker_.IsCurrentThread()) return kWaveInvalid;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_ || closing_) return kWaveInvalid;
    // Queued blocks must first play out or be taken back with Reset.
    if (!queue_.empty()) return kWaveStillPlaying;
    closing_ = true;
    messages_.emplace_back(WaveMsg::Close, nullptr);
    cv_.notify_all();
  }
  // The join runs without mu_, because Run needs the lock to deliver the remaining messages and
  // the Close message.
  worker_.Join();
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  return kWaveOk;
}

int WaveDevice::QueuedCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(queue_.size());
}

// ---------------------------------------------------------------------------
// WaveOut / WaveIn

namespace {

std::unique_ptr<WaveDevice> OpenDevice(bool output, const WaveFormat& format, WaveCallback callback, int* result) {
  int r = kWaveOk;
  std::unique_ptr<WaveBackend> backend;
  const WaveTestSwitches switches = GetWaveTestSwitches();
  const Choice choice = output ? OutputChoice() : InputChoice();
  // The format is checked before any back-end is opened. A null choice fails with kWaveNoDevice.
  if (!ValidFormat(format)) {
    r = kWaveBadFormat;
  } else if (choice.kind == Kind::Null) {
    r = kWaveNoDevice;
  } else if (choice.kind == Kind::File) {
    backend = output ? OpenFileOutput(choice.path, format, switches.fast, &r)
                     : OpenFileInput(choice.path, format, switches.fast, &r);
  } else {
    backend = output ? OpenPortAudioOutput(format, &r) : OpenPortAudioInput(format, &r);
  }
  // The result is kWaveOk whenever a back-end was opened, otherwise the reason it failed.
  if (result) *result = backend ? kWaveOk : r;
  if (!backend) return nullptr;
  return std::make_unique<WaveDevice>(output, format, std::move(backend), std::move(callback), switches);
}

}  // namespace

WaveOut::WaveOut(std::unique_ptr<WaveDevice> device) : d_(std::move(device)) {}
WaveOut::~WaveOut() = default;

std::unique_ptr<WaveOut> WaveOut::Open(const WaveFormat& format, WaveCallback callback, int* result) {
  auto device = OpenDevice(true, format, std::move(callback), result);
  if (!device) return nullptr;
  // Only successful output opens are counted.
  CountOutputOpen();
  return std::unique_ptr<WaveOut>(new WaveOut(std::move(device)));
}

int WaveOut::Prepare(WaveBlock* block) { return d_->Prepare(block); }
int WaveOut::Unprepare(WaveBlock* block) { return d_->Unprepare(block); }
int WaveOut::Write(WaveBlock* block) { return d_->Queue(block); }
int WaveOut::Reset() { return d_->Reset(); }
int WaveOut::Close() { return d_->Close(); }
int WaveOut::QueuedCount() const { return d_->QueuedCount(); }
const char* WaveOut::Kind() const { return d_->Kind(); }

WaveIn::WaveIn(std::unique_ptr<WaveDevice> device) : d_(std::move(device)) {}
WaveIn::~WaveIn() = default;

std::unique_ptr<WaveIn> WaveIn::Open(const WaveFormat& format, WaveCallback callback, int* result) {
  auto device = OpenDevice(false, format, std::move(callback), result);
  return device ? std::unique_ptr<WaveIn>(new WaveIn(std::move(device))) : nullptr;
}

int WaveIn::DeviceCount() {
  const Choice choice = InputChoice();
  switch (choice.kind) {
    case Kind::Null: return 0;
    // A file input counts as exactly one device.
    case Kind::File: return 1;
    default: return PortAudioInputCount();
  }
}

int WaveIn::Prepare(WaveBlock* block) { return d_->Prepare(block); }
int WaveIn::Unprepare(WaveBlock* block) { return d_->Unprepare(block); }
int WaveIn::AddBuffer(WaveBlock* block) { return d_->Queue(block); }
int WaveIn::Start() { return d_->Start(); }
int WaveIn::Reset() { return d_->Reset(); }
int WaveIn::Close() { return d_->Close(); }
int WaveIn::QueuedCount() const { return d_->QueuedCount(); }
const char* WaveIn::Kind() const { return d_->Kind(); }

}  // namespace vimra
