// File devices: output appends to a WAV file, input plays a WAV file as the
// microphone, both at the pace of real time unless the fast test switch is
// set. Also the WAV reader and writer.
//
// Threads: a file back-end's Play or Capture runs on its device's thread.
// Output devices with the same path share one WavAppender whose mutex
// serialises the appends; g_appendersMutex guards the path map and is never
// held while an appender's mutex is taken.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "ByteOrder.h"
#include "Trace.h"
#include "WaveInternal.h"

namespace vimra {

namespace {

constexpr size_t kHeaderSize = 44;
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

void MakeHeader(uint8_t* h, const WaveFormat& f, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  PutLe32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);  // PCM
  PutLe16(h + 22, f.channels);
  PutLe32(h + 24, f.sampleRate);
  PutLe32(h + 28, f.BytesPerSecond());
  PutLe16(h + 32, static_cast<uint16_t>(f.BlockAlign()));
  PutLe16(h + 34, f.bitsPerSample);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, dataBytes);
}

bool SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// Appends to one WAV file for every output device that names it.
class WavAppender {
 public:
  WavAppender(std::string path, const WaveFormat& format) : path_(std::move(path)), format_(format) {}

  const WaveFormat& format() const { return format_; }

  // Writes an empty WAV file.
  bool Create() {
    std::lock_guard<std::mutex> lock(mu_);
    return CreateLocked();
  }

  bool Append(const uint8_t* data, size_t bytes) {
    std::lock_guard<std::mutex> lock(mu_);
    if (dataBytes_ + bytes > kMaxDataBytes) return false;
    FILE* f = std::fopen(path_.c_str(), "r+b");
    if (!f) {
      // Removed behind our back: start it again rather than lose the sound.
      if (!CreateLocked() || !(f = std::fopen(path_.c_str(), "r+b"))) return false;
    }
    bool ok = std::fseek(f, static_cast<long>(kHeaderSize + dataBytes_), SEEK_SET) == 0 &&
              std::fwrite(data, 1, bytes, f) == bytes;
    if (ok) {
      dataBytes_ += bytes;
      uint8_t header[kHeaderSize];
      MakeHeader(header, format_, static_cast<uint32_t>(dataBytes_));
      ok = std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(header, 1, kHeaderSize, f) == kHeaderSize;
    }
    ok = std::fclose(f) == 0 && ok;
    return ok;
  }

 private:
  bool CreateLocked() {
    dataBytes_ = 0;
    uint8_t header[kHeaderSize];
    MakeHeader(header, format_, 0);
    FILE* f = std::fopen(path_.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(header, 1, kHeaderSize, f) == kHeaderSize;
    return std::fclose(f) == 0 && ok;
  }

  const std::string path_;
  const WaveFormat format_;
  std::mutex mu_;
  uint64_t dataBytes_ = 0;  // guarded by mu_
};

std::mutex g_appendersMutex;
// Kept for the life of the process, so that a device opened later in the
// same run appends instead of starting the file again.
std::map<std::string, std::shared_ptr<WavAppender>> g_appenders;  // guarded by g_appendersMutex

std::shared_ptr<WavAppender> AppenderFor(const std::string& path, const WaveFormat& format, int* result) {
  std::shared_ptr<WavAppender> appender;
  bool fresh = false;
  {
    std::lock_guard<std::mutex> lock(g_appendersMutex);
    auto& slot = g_appenders[path];
    if (!slot) {
      slot = std::make_shared<WavAppender>(path, format);
      fresh = true;
    }
    appender = slot;
  }
  if (!(appender->format() == format)) {
    *result = kWaveBadFormat;
    return nullptr;
  }
  if (fresh && !appender->Create()) {
    VTRACE_ERROR("wave", "cannot create the sound file %s", path.c_str());
    std::lock_guard<std::mutex> lock(g_appendersMutex);
    g_appenders.erase(path);
    *result = kWaveError;
    return nullptr;
  }
  return appender;
}

WaveInterrupt::Clock::duration DurationOf(size_t bytes, const WaveFormat& f) {
  return std::chrono::microseconds(static_cast<int64_t>(bytes) * 1000000 / f.BytesPerSecond());
}

class FileOutput : public WaveBackend {
 public:
  FileOutput(std::shared_ptr<WavAppender> appender, const WaveFormat& format, bool fast)
      : appender_(std::move(appender)), format_(format), fast_(fast) {}

  const char* Kind() const override { return "file"; }

  bool Play(const uint8_t* data, size_t bytes, WaveInterrupt& interrupt) override {
    // Written first, as a card takes the block at once; then the block lasts
    // as long as its sound. A card plays what is queued without a pause:
    // a block that was waiting starts where the one before it ended, even
    // when this thread wakes late, so that the file keeps the pace of real
    // time on a busy machine. Only after the queue ran dry does the sound
    // start again from now.
    if (!appender_->Append(data, bytes)) return false;
    if (fast_) return true;
    if (drained_) {
      due_ = std::max(due_, WaveInterrupt::Clock::now());
      drained_ = false;
    }
    due_ += DurationOf(bytes, format_);
    interrupt.SleepUntil(due_);
    return true;
  }

  void Flush() override {
    due_ = WaveInterrupt::Clock::now();
    drained_ = true;
  }
  void Drained() override { drained_ = true; }

 private:
  const std::shared_ptr<WavAppender> appender_;
  const WaveFormat format_;
  const bool fast_;
  WaveInterrupt::Clock::time_point due_{};  // when the last block ends
  bool drained_ = true;                     // nothing queued since due_
};

class FileInput : public WaveBackend {
 public:
  FileInput(std::vector<uint8_t> data, const WaveFormat& format, bool fast)
      : data_(std::move(data)), format_(format), fast_(fast) {}

  const char* Kind() const override { return "file"; }

  void Start() override { start_ = WaveInterrupt::Clock::now(); }

  long Capture(uint8_t* out, size_t bytes, WaveInterrupt& interrupt) override {
    const size_t align = format_.BlockAlign();
    const size_t n = std::min(bytes, data_.size() - pos_) / align * align;
    if (n == 0) return 0;
    // Each capture is due when its last sample has been "spoken".
    if (!fast_ && !interrupt.SleepUntil(start_ + DurationOf(pos_ + n - played_, format_))) return -1;
    std::memcpy(out, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
  }

  void Flush() override { played_ = pos_; }

 private:
  const std::vector<uint8_t> data_;
  const WaveFormat format_;
  const bool fast_;
  size_t pos_ = 0;     // next byte to deliver
  size_t played_ = 0;  // bytes delivered before the current Start
  WaveInterrupt::Clock::time_point start_{};
};

}  // namespace

bool ParseWav(const uint8_t* bytes, size_t size, WaveFormat* format, std::vector<uint8_t>* data, std::string* error,
              const std::string& name) {
  if (size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return SetError(error, name + " is not a WAV file");
  bool haveFormat = false;
  size_t pos = 12;
  while (pos + 8 <= size) {
    const uint8_t* chunk = bytes + pos;
    const uint64_t chunkSize = GetLe32(chunk + 4);
    const size_t body = pos + 8;
    const size_t avail = size - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunkSize < 16 || avail < 16) return SetError(error, name + ": short format chunk");
      const uint8_t* p = bytes + body;
      if (GetLe16(p) != 1) return SetError(error, name + ": not PCM");
      WaveFormat fmt;
      fmt.channels = GetLe16(p + 2);
      fmt.sampleRate = GetLe32(p + 4);
      fmt.bitsPerSample = GetLe16(p + 14);
      if (fmt.channels == 0 || fmt.sampleRate == 0 || (fmt.bitsPerSample != 8 && fmt.bitsPerSample != 16))
        return SetError(error, name + ": unsupported PCM format");
      if (format) *format = fmt;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return SetError(error, name + ": data before format");
      // Writers that stream may leave the size open: take what is there.
      const size_t take = static_cast<size_t>(std::min<uint64_t>(chunkSize, avail));
      if (data) data->assign(bytes + body, bytes + body + take);
      return true;
    }
    if (chunkSize > avail) break;
    pos = body + static_cast<size_t>(chunkSize) + (chunkSize & 1);
  }
  return SetError(error, name + ": no sound data");
}

bool ReadWavFile(const std::string& path, WaveFormat* format, std::vector<uint8_t>* data, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return SetError(error, "cannot open " + path);
  std::vector<uint8_t> file;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) file.insert(file.end(), buf, buf + n);
  std::fclose(f);
  return ParseWav(file.data(), file.size(), format, data, error, path);
}

bool WriteWavFile(const std::string& path, const WaveFormat& format, const uint8_t* data, size_t bytes) {
  if (bytes > kMaxDataBytes) return false;
  uint8_t header[kHeaderSize];
  MakeHeader(header, format, static_cast<uint32_t>(bytes));
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(header, 1, kHeaderSize, f) == kHeaderSize;
  if (ok && bytes > 0) ok = std::fwrite(data, 1, bytes, f) == bytes;
  return std::fclose(f) == 0 && ok;
}

std::unique_ptr<WaveBackend> OpenFileOutput(const std::string& path, const WaveFormat& format, bool fast, int* result) {
  if (path.empty()) {
    *result = kWaveNoDevice;
    return nullptr;
  }
  auto appender = AppenderFor(path, format, result);
  if (!appender) return nullptr;
  return std::make_unique<FileOutput>(std::move(appender), format, fast);
}

std::unique_ptr<WaveBackend> OpenFileInput(const std::string& path, const WaveFormat& format, bool fast, int* result) {
  WaveFormat fileFormat;
  std::vector<uint8_t> data;
  std::string error;
  if (!ReadWavFile(path, &fileFormat, &data, &error)) {
    VTRACE_ERROR("wave", "sound input: %s", error.c_str());
    *result = kWaveNoDevice;
    return nullptr;
  }
  if (!(fileFormat == format)) {
    VTRACE_ERROR("wave", "sound input %s: %u Hz, %u channels, %u bits; %u Hz, %u, %u asked", path.c_str(),
                 fileFormat.sampleRate, fileFormat.channels, fileFormat.bitsPerSample, format.sampleRate,
                 format.channels, format.bitsPerSample);
    *result = kWaveBadFormat;
    return nullptr;
  }
  return std::make_unique<FileInput>(std::move(data), format, fast);
}

}  // namespace vimra
