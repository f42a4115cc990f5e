// The frame's recording storage: the record drive, scheduled recording
// (timer 5003), record disk supervision (timer 5002) and the names of new
// record and snapshot files. The rules live in recording/ without widgets;
// the frame offers them its stores, its settings, the panes' recording
// switch and its event queue.
#include <QMetaObject>

#include "CMainFrame.h"
#include "RecordNames.h"

namespace vimra {

namespace {

class FrameRecordingHost : public IRecordingHost {
 public:
  explicit FrameRecordingHost(CMainFrame& frame) : frame_(frame) {}
  const DeviceMap& RecordingDevices() override { return frame_.Devices().Devices(); }
  ScheduleStore& RecordingSchedules() override { return frame_.Schedules(); }
  LocalConfig& RecordingConfig() override { return frame_.Config(); }
  void SetDeviceRecord(CIDevice* device, int on, int silent) override { frame_.SetDeviceRecord(device, on, silent); }
  void StopAllRecording() override { frame_.Devices().StopAllRecording(); }
  void SaveLocalConfig() override { frame_.SaveLocalConfig(); }
  // Qt drops the call when the frame is destroyed before it runs.
  void PostToGui(std::function<void()> fn) override {
    QMetaObject::invokeMethod(&frame_, std::move(fn), Qt::QueuedConnection);
  }

 private:
  CMainFrame& frame_;
};

}  // namespace

void CMainFrame::InitRecording() {
  recordingHost_ = std::make_unique<FrameRecordingHost>(*this);
  recording_ = std::make_unique<RecordSupervisor>(*recordingHost_, workers_.Cleanup());
}

char CMainFrame::RecordDrive() const { return recording_->RecordDrive(); }
void CMainFrame::SetRecordDrive(char letter) { recording_->SetRecordDrive(letter); }
int CMainFrame::NoRecordDrive() const { return recording_->NoRecordDrive(); }

void CMainFrame::CheckRecordDisks() {
  Step("CheckRecordDisks");
  recording_->CheckRecordDisks();
}

void CMainFrame::CheckScheduledRecording() {
  Step("CheckScheduledRecording");
  recording_->CheckScheduledRecording();
}

void CMainFrame::RestartAllRecording() {
  Step("RestartAllRecording");
  recording_->RestartAllRecording();
}

void CMainFrame::KeepForNextRecordDrive(CIDevice* device) { recording_->KeepForNextDrive(device); }

std::string CMainFrame::BuildRecordFileName(CIDevice* device, int alarm) {
  return vimra::BuildRecordFileName(device, alarm != 0, RecordDrive());
}

std::string CMainFrame::BuildSnapshotFileName(CIDevice* device) {
  return vimra::BuildSnapshotFileName(device, config_.PicPath);
}

}  // namespace vimra
