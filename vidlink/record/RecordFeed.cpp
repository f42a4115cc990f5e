// Threads: the receiving thread that owns the instance (video receiver,
// audio receiver, interleaved source thread or push source thread); the
// records' locks belong to the recorder.
#include "RecordFeed.h"

#include <atomic>

#include "Clock.h"
#include "ClientContext.h"
#include "DiagLog.h"
#include "IRecord.h"
#include "Notify.h"
#include "RecordFrame.h"

namespace vimra::vidlink {

namespace {

// The operations of one of the two records.
struct RecordOps {
  int32_t (IRecord::*isOn)();
  int32_t (IRecord::*headerWritten)();
  void (IRecord::*writeHeader)();
  void (IRecord::*lock)();
  void (IRecord::*unlock)();
  int32_t (IRecord::*write)(const void*, int32_t);
  int32_t (IRecord::*addIndex)(uint32_t);
  int32_t (IRecord::*stop)();
  std::atomic<uint32_t> ClientContext::*startTick;
  std::atomic<uint32_t> ClientContext::*limitMs;
  int32_t limitNotice;  // class 6 value when the limit ends the record
};

constexpr RecordOps kNormal{&IRecord::IsRecording,
                            &IRecord::IsRecordHeaderWritten,
                            &IRecord::WriteRecordHeader,
                            &IRecord::LockRecord,
                            &IRecord::UnlockRecord,
                            &IRecord::WriteRecord,
                            &IRecord::AddRecordIndex,
                            &IRecord::StopRecord,
                            &ClientContext::recordStartTick,
                            &ClientContext::recordLimitMs,
                            4};
constexpr RecordOps kAlarm{&IRecord::IsAlarmRecording,
                           &IRecord::IsAlarmRecordHeaderWritten,
                           &IRecord::WriteAlarmRecordHeader,
                           &IRecord::LockAlarmRecord,
                           &IRecord::UnlockAlarmRecord,
                           &IRecord::WriteAlarmRecord,
                           &IRecord::AddAlarmRecordIndex,
                           &IRecord::StopAlarmRecord,
                           &ClientContext::alarmRecordStartTick,
                           &ClientContext::alarmRecordLimitMs,
                           5};
constexpr const RecordOps* kRecords[] = {&kNormal, &kAlarm};

}  // namespace

void RecordFeed::StartPendingRecords() {
  for (const RecordOps* ops : kRecords) {
    if ((recorder_->*ops->isOn)() && !(recorder_->*ops->headerWritten)()) (recorder_->*ops->writeHeader)();
  }
}

void RecordFeed::WriteVideo(const uint8_t* data, int32_t length, uint32_t type) {
  const uint32_t tick = TickMs();
  uint8_t header[kRecordFrameHeaderSize];
  const bool fits = PutRecordFrameHeader(header, kRecordVideo, type, static_cast<uint32_t>(length),
                                         RecordPictureSize(ctx_->width, ctx_->height), tick);
  for (const RecordOps* ops : kRecords) {
    if (!(recorder_->*ops->isOn)() || !(recorder_->*ops->headerWritten)()) continue;
    if (!fits) {
      // Its length would overflow into the header's other bits.
      if (!oversizeLogged_) WriteDiagLog("frame of %d bytes is too long for a record, not recorded\n", length);
      oversizeLogged_ = true;
      continue;
    }
    oversizeLogged_ = false;
    (recorder_->*ops->lock)();
    if ((type & 0xF) == 0 || (type & 0xF) == 7) (recorder_->*ops->addIndex)(tick);
    (recorder_->*ops->write)(header, kRecordFrameHeaderSize);
    (recorder_->*ops->write)(data, length);
    (recorder_->*ops->unlock)();

    const uint32_t limit = (ctx_->*ops->limitMs).load();
    if (limit != 0 && TickSince((ctx_->*ops->startTick).load()) >= limit) {
      (recorder_->*ops->stop)();
      Notify(ctx_, OVNET_EVT_RECORD, ops->limitNotice);
    }
  }
}

void RecordFeed::WriteAudio(const uint8_t* voiceFrame, int32_t length, uint32_t timeValue) {
  uint8_t header[kRecordFrameHeaderSize];
  if (!PutRecordFrameHeader(header, kRecordAudio, ctx_->audioCodec, static_cast<uint32_t>(length), 0, timeValue))
    return;
  for (const RecordOps* ops : kRecords) {
    if (!(recorder_->*ops->isOn)() || !(recorder_->*ops->headerWritten)()) continue;
    (recorder_->*ops->lock)();
    (recorder_->*ops->write)(header, kRecordFrameHeaderSize);
    (recorder_->*ops->write)(voiceFrame, length);
    (recorder_->*ops->unlock)();
  }
}

}  // namespace vimra::vidlink
