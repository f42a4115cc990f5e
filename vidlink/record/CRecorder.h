// The recorder every live source carries (it is the source's IRecord).
// Record files are not written yet: no record ever runs, StartRecord and
// StartAlarmRecord fail, and every write is refused.
#pragma once

#include "IRecord.h"

namespace vimra::vidlink {

struct ClientContext;

class CRecorder : public IRecord {
 public:
  explicit CRecorder(ClientContext* ctx);
  ~CRecorder() override;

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

 protected:
  ClientContext* recCtx_;  // paths, start ticks and limits of the records
};

}  // namespace vimra::vidlink
