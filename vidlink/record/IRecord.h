// The recording interface of a live source: the receiving threads push each
// complete video frame and each audio frame into the running normal and
// alarm records through it, and the exports start and stop the records.
#pragma once

#include <cstdint>

namespace vimra::vidlink {

class IRecord {
 public:
  virtual ~IRecord() = default;
  virtual int32_t IsRecording() = 0;
  virtual int32_t IsAlarmRecording() = 0;
  // A writer holds the record's lock across a frame header and its payload.
  virtual void LockRecord() = 0;
  virtual void UnlockRecord() = 0;
  virtual int32_t WriteRecord(const void* data, int32_t length) = 0;
  virtual int32_t AddRecordIndex(uint32_t tick) = 0;
  virtual int32_t AddAlarmRecordIndex(uint32_t tick) = 0;
  virtual void LockAlarmRecord() = 0;
  virtual void UnlockAlarmRecord() = 0;
  virtual int32_t WriteAlarmRecord(const void* data, int32_t length) = 0;
  // Open a new record at the context's path; 1 / 0.
  virtual int32_t StartRecord() = 0;
  virtual int32_t StopRecord() = 0;
  virtual int32_t StartAlarmRecord() = 0;
  virtual int32_t StopAlarmRecord() = 0;
  virtual int32_t IsRecordHeaderWritten() = 0;
  virtual void WriteRecordHeader() = 0;
  virtual int32_t IsAlarmRecordHeaderWritten() = 0;
  virtual void WriteAlarmRecordHeader() = 0;
};

}  // namespace vimra::vidlink
