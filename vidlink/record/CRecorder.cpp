// Threads: the receiving threads (video and audio receivers, the
// interleaved or push source thread) write frames and headers; the caller's
// thread starts and stops records (exports); the source thread stops them
// on a stream change, at a time limit and at its end.
//
// Each record has its own recursive lock, which guards its file, position,
// buffer and index: a writer holds it across a frame header and its payload
// (LockRecord, then WriteRecord twice), and a write that fails stops the
// record from inside that lock. The on and header-written flags are atomics
// read without the lock. The two records' locks are never held together.
// Notifications are sent after the record's own lock is released, except
// for a stop that a failed write causes while a writer holds the lock.
#include "CRecorder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "ClientContext.h"
#include "Clock.h"
#include "CreateFullPath.h"
#include "DiagLog.h"
#include "Notify.h"
#include "RecordFormat.h"

namespace vimra::vidlink {

namespace {
constexpr int32_t kWriteBufferSize = 512 * 1024;
// What is buffered reaches the file at least this often, so that a crash
// or a power cut loses at most about this much of the record.
constexpr uint32_t kFlushEveryMs = 1000;

// Writes all of it; false with errno set on failure.
bool WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

struct CRecorder::Record {
  explicit Record(bool isAlarm) : alarm(isAlarm) {}

  const bool alarm;
  std::recursive_mutex lock;
  std::atomic<int32_t> on{0};
  std::atomic<int32_t> headerWritten{0};

  // --- guarded by lock
  int fd = -1;
  std::string path;     // of the open file
  int64_t fileEnd = 0;  // bytes in the file: where the buffer will land
  bool failed = false;  // a write failed: the file ends where the disk stopped
  std::vector<RecordIndexEntry> index;
  std::unique_ptr<uint8_t[]> buffer;
  int32_t fill = 0;
  uint32_t flushedMs = 0;  // tick of the last write-out

  const char* Name() const { return alarm ? "Alarm Record" : "Record"; }

  // Appends through the buffer, writing it out whenever it is full. False
  // (errno set) when a block could not be written.
  bool Append(const uint8_t* data, int32_t length) {
    while (length > 0) {
      const int32_t n = std::min(length, kWriteBufferSize - fill);
      std::memcpy(buffer.get() + fill, data, static_cast<size_t>(n));
      fill += n;
      data += n;
      length -= n;
      if (fill == kWriteBufferSize && !Flush()) return false;
    }
    return true;
  }

  bool Flush() {
    flushedMs = TickMs();
    if (fill == 0) return true;
    const bool ok = WriteAll(fd, buffer.get(), static_cast<size_t>(fill));
    if (ok) fileEnd += fill;
    fill = 0;
    return ok;
  }

  // Writes out what is buffered when the last write-out is a second old.
  // Called before a write appends, so that the file mostly ends between
  // two frames; a frame cut by a crash is dropped by the reader's scan.
  bool FlushWhenDue() { return TickSince(flushedMs) < kFlushEveryMs || Flush(); }

  // Writes the index and what is buffered, then closes the file, deleting
  // it when no key frame was written.
  void Finish() {
    const uint32_t count = static_cast<uint32_t>(index.size());
    if (!failed) {
      uint8_t word[kRecordIndexEntrySize];
      bool ok = Append(reinterpret_cast<const uint8_t*>(kRecordBeginIndex), kRecordBeginIndexSize);
      for (size_t i = 0; ok && i < index.size(); ++i) {
        PutRecordIndexEntry(word, index[i]);
        ok = Append(word, kRecordIndexEntrySize);
      }
      if (ok) {
        PutLe32(word, count);
        ok = Append(word, 4) && Append(reinterpret_cast<const uint8_t*>(kRecordEndIndex), kRecordEndIndexSize) &&
             Flush();
      }
      if (!ok) WriteDiagLog(alarm ? "StopAlarmRecord error:%d\n" : "StopRecord error:%d\n", errno);
    }
    if (count == 0) unlink(path.c_str());  // while still holding the file's lock
    close(fd);
    fd = -1;
    headerWritten = 0;
    fill = 0;
    index.clear();
  }
};

CRecorder::CRecorder(ClientContext* ctx)
    : recCtx_(ctx), normal_(std::make_unique<Record>(false)), alarm_(std::make_unique<Record>(true)) {}

CRecorder::~CRecorder() {
  // The source's stop finishes running records; this only keeps a file
  // from being left open when a start failed half way.
  for (Record* r : {normal_.get(), alarm_.get()}) {
    std::lock_guard<std::recursive_mutex> g(r->lock);
    r->on = 0;
    if (r->fd >= 0) {
      if (r->buffer) {
        r->Finish();
      } else {
        close(r->fd);
        r->fd = -1;
      }
    }
  }
}

bool CRecorder::AllocateRecordBuffers() {
  for (Record* r : {normal_.get(), alarm_.get()}) {
    std::lock_guard<std::recursive_mutex> g(r->lock);
    if (!r->buffer) r->buffer.reset(new (std::nothrow) uint8_t[kWriteBufferSize]);
    if (!r->buffer) return false;
  }
  return true;
}

void CRecorder::FreeRecordBuffers() {
  for (Record* r : {normal_.get(), alarm_.get()}) {
    std::lock_guard<std::recursive_mutex> g(r->lock);
    if (r->fd >= 0) r->Finish();
    r->buffer.reset();
  }
}

int32_t CRecorder::IsRecording() { return normal_->on; }
int32_t CRecorder::IsAlarmRecording() { return alarm_->on; }
void CRecorder::LockRecord() { normal_->lock.lock(); }
void CRecorder::UnlockRecord() { normal_->lock.unlock(); }
void CRecorder::LockAlarmRecord() { alarm_->lock.lock(); }
void CRecorder::UnlockAlarmRecord() { alarm_->lock.unlock(); }
int32_t CRecorder::WriteRecord(const void* data, int32_t length) { return Write(*normal_, data, length); }
int32_t CRecorder::WriteAlarmRecord(const void* data, int32_t length) { return Write(*alarm_, data, length); }
int32_t CRecorder::AddRecordIndex(uint32_t tick) { return AddIndex(*normal_, tick); }
int32_t CRecorder::AddAlarmRecordIndex(uint32_t tick) { return AddIndex(*alarm_, tick); }
int32_t CRecorder::StartRecord() { return Start(*normal_); }
int32_t CRecorder::StopRecord() { return Stop(*normal_); }
int32_t CRecorder::StartAlarmRecord() { return Start(*alarm_); }
int32_t CRecorder::StopAlarmRecord() { return Stop(*alarm_); }
int32_t CRecorder::IsRecordHeaderWritten() { return normal_->headerWritten; }
void CRecorder::WriteRecordHeader() { WriteHeader(*normal_); }
int32_t CRecorder::IsAlarmRecordHeaderWritten() { return alarm_->headerWritten; }
void CRecorder::WriteAlarmRecordHeader() { WriteHeader(*alarm_); }

int32_t CRecorder::Start(Record& r) {
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (!r.buffer) return 0;
  if (r.fd >= 0) r.Finish();
  const char* path = r.alarm ? recCtx_->alarmRecordPath : recCtx_->recordPath;
  if (!CreateFullPath(path)) {
    if (!r.alarm) WriteDiagLog("CreateFullPath failed!error : %d\n", errno);
    return 0;
  }
  // Not truncated before the lock is ours: a file that another recorder
  // still writes stays whole.
  // Never through a planted link; the record is the suite's user's only.
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd >= 0 && (flock(fd, LOCK_EX | LOCK_NB) != 0 || ftruncate(fd, 0) != 0)) {
    const int error = errno;
    close(fd);
    fd = -1;
    errno = error;
  }
  if (fd < 0) {
    if (!r.alarm) WriteDiagLog("Open Record file failed!error : %d\n", errno);
    return 0;
  }
  r.fd = fd;
  r.path = path;
  r.fileEnd = 0;
  r.failed = false;
  r.index.clear();
  r.fill = 0;
  r.flushedMs = TickMs();
  r.headerWritten = 0;
  r.on = 1;
  return 1;
}

int32_t CRecorder::Stop(Record& r) {
  {
    std::lock_guard<std::recursive_mutex> g(r.lock);
    r.on = 0;
    if (r.fd >= 0) r.Finish();
  }
  Notify(recCtx_, OVNET_EVT_RECORD, r.alarm ? 3 : 1);
  return 1;
}

void CRecorder::WriteHeader(Record& r) {
  {
    std::lock_guard<std::recursive_mutex> g(r.lock);
    if (r.fd < 0 || r.headerWritten) return;
    r.headerWritten = 1;
    r.fill = 0;
    RecordStreamValues v;
    v.payloadType = recCtx_->videoPayloadType;
    v.audioCodec = recCtx_->audioCodec;
    v.width = static_cast<uint16_t>(recCtx_->width.load());
    v.height = static_cast<uint16_t>(recCtx_->height.load());
    v.banner = recCtx_->bannerSeen != 0 ? 1 : 0;
    v.frameRate = RecordFrameRateByte(recCtx_->frameRateSetting);
    uint8_t start[kRecordFramesStart];
    std::memcpy(start, kRecordMakerTag, kRecordMakerTagSize);
    PutRecordStreamHeader(start + kRecordMakerTagSize, v);
    // Less than the buffer: nothing reaches the file yet, nothing can fail.
    r.Append(start, sizeof start);
  }
  Notify(recCtx_, OVNET_EVT_RECORD, r.alarm ? 2 : 0);
}

int32_t CRecorder::Write(Record& r, const void* data, int32_t length) {
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (r.fd < 0) return 0;
  if (length < 0 || (length > 0 && !data)) return 0;
  if (r.FlushWhenDue() && r.Append(static_cast<const uint8_t*>(data), length)) return 1;
  // A full disk or a vanished drive: the record cannot go on, and the
  // caller must hear of it rather than find a short file later.
  WriteDiagLog("Write %s file failed!error : %d\n", r.Name(), errno);
  r.failed = true;
  Stop(r);
  return 0;
}

int32_t CRecorder::AddIndex(Record& r, uint32_t tick) {
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (r.fd >= 0) r.index.push_back(RecordIndexEntry{r.fileEnd + r.fill, tick});
  return 1;
}

bool CRecorder::SkipRecordForTest(int64_t bytes) {
  Record& r = *normal_;
  std::lock_guard<std::recursive_mutex> g(r.lock);
  if (r.fd < 0 || !r.Flush()) return false;
  if (lseek(r.fd, r.fileEnd + bytes, SEEK_SET) < 0) return false;
  r.fileEnd += bytes;
  return true;
}

size_t CRecorder::IndexedKeyFramesForTest(bool alarm) {
  Record& r = alarm ? *alarm_ : *normal_;
  std::lock_guard<std::recursive_mutex> g(r.lock);
  return r.index.size();
}

}  // namespace vimra::vidlink
