// The recorder every live source carries (the source is its own IRecord):
// a normal record, started and stopped by the caller, and independently an
// alarm record with a time limit, each written into its own record file
// (RecordFormat.h) through a 512 KiB write buffer. The buffer goes to the
// file when it is full, and before a write that finds the last write-out a
// second old, so that a crash loses about a second of the record, not the
// last 512 KiB; the reader's scan finds what is there.
//
// A record is on from its start; its file gets content only from the first
// key frame, when a receiver writes the header (notification class 6 value
// 0, alarm 2). The stop writes the key-frame index, closes the file and
// notifies 1 (alarm 3); a record that never reached a key frame leaves no
// file. While a file is being written it is held with flock(LOCK_EX), so
// that the record clean-up cannot delete it. A failed write is logged and
// ends the record; the file keeps what reached the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "IRecord.h"

namespace vimra::vidlink {

struct ClientContext;

class CRecorder : public IRecord {
 public:
  explicit CRecorder(ClientContext* ctx);
  ~CRecorder() override;

  // The two write buffers; made by a live source's Start and freed by its
  // Cleanup. Without them no record starts (replay clients have none).
  bool AllocateRecordBuffers();
  void FreeRecordBuffers();

  int32_t IsRecording() override;
  int32_t IsAlarmRecording() override;
  void LockRecord() override;
  void UnlockRecord() override;
  int32_t WriteRecord(const void* data, int32_t length) override;
  int32_t AddRecordIndex(uint32_t tick) override;
  int32_t AddAlarmRecordIndex(uint32_t tick) override;
  void LockAlarmRecord() override;
  void UnlockAlarmRecord() override;
  int32_t WriteAlarmRecord(const void* data, int32_t length) override;
  int32_t StartRecord() override;
  int32_t StopRecord() override;
  int32_t StartAlarmRecord() override;
  int32_t StopAlarmRecord() override;
  int32_t IsRecordHeaderWritten() override;
  void WriteRecordHeader() override;
  int32_t IsAlarmRecordHeaderWritten() override;
  void WriteAlarmRecordHeader() override;

  // Tests only: the running normal record's file grows by a hole of
  // `bytes`, so that offsets past 2 GiB are reached without writing them.
  bool SkipRecordForTest(int64_t bytes);
  // Tests only: key frames in the running record's index (normal or alarm).
  size_t IndexedKeyFramesForTest(bool alarm);

 private:
  struct Record;
  int32_t Start(Record& r);
  int32_t Stop(Record& r);
  void WriteHeader(Record& r);
  int32_t Write(Record& r, const void* data, int32_t length);
  int32_t AddIndex(Record& r, uint32_t tick);

  ClientContext* recCtx_;  // paths, stream values
  std::unique_ptr<Record> normal_;
  std::unique_ptr<Record> alarm_;
};

}  // namespace vimra::vidlink
