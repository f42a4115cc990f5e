// Threads: the receivers write, the caller's thread starts and stops
// records, the source thread stops them. Nothing is kept yet, so nothing
// is shared.
#include "CRecorder.h"

namespace vimra::vidlink {

CRecorder::CRecorder(ClientContext* ctx) : recCtx_(ctx) {}
CRecorder::~CRecorder() = default;

int32_t CRecorder::IsRecording() { return 0; }
int32_t CRecorder::IsAlarmRecording() { return 0; }
void CRecorder::LockRecord() {}
void CRecorder::UnlockRecord() {}
int32_t CRecorder::WriteRecord(const void*, int32_t) { return 0; }
int32_t CRecorder::AddRecordIndex(uint32_t) { return 1; }
int32_t CRecorder::AddAlarmRecordIndex(uint32_t) { return 1; }
void CRecorder::LockAlarmRecord() {}
void CRecorder::UnlockAlarmRecord() {}
int32_t CRecorder::WriteAlarmRecord(const void*, int32_t) { return 0; }
int32_t CRecorder::StartRecord() { return 0; }
int32_t CRecorder::StopRecord() { return 1; }
int32_t CRecorder::StartAlarmRecord() { return 0; }
int32_t CRecorder::StopAlarmRecord() { return 1; }
int32_t CRecorder::IsRecordHeaderWritten() { return 0; }
void CRecorder::WriteRecordHeader() {}
int32_t CRecorder::IsAlarmRecordHeaderWritten() { return 0; }
void CRecorder::WriteAlarmRecordHeader() {}

}  // namespace vimra::vidlink
