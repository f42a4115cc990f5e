// What the grids' device commands (recording, snapshots, alarm output) ask
// of the frame: the record drive, the names of new files, the record file
// length, the file browser, and the devices' request queue for the alarm
// output's web request.
#include <QDesktopServices>
#include <QUrl>

#include "CMainFrame.h"
#include "DeviceRequestQueue.h"

namespace vimra {

bool CMainFrame::NoUsableRecordDrive() { return NoRecordDrive() != 0; }

std::string CMainFrame::NewRecordFileName(CIDevice* device) { return BuildRecordFileName(device, 0); }

std::string CMainFrame::NewSnapshotFileName(CIDevice* device) { return BuildSnapshotFileName(device); }

int32_t CMainFrame::RecordFileMinutes() { return config_.RecPacket; }

void CMainFrame::OpenFolder(const std::string& folder) {
  Step("OpenFolder");
  if (options_.openFolder) {
    options_.openFolder(folder);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void CMainFrame::RunDeviceRequest(uint32_t deviceId, std::function<int32_t()> work, std::function<void(int32_t)> done) {
  DeviceRequestQueue::Request request;
  request.work = std::move(work);
  request.done = std::move(done);
  DeviceRequests().Submit(deviceId, std::move(request));
}

}  // namespace vimra
