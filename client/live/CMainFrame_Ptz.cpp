// The frame's PTZ: the devices' request queues, the PTZ bar in bar 50000,
// and what the PTZ windows ask of the frame (IPtzHost): the selected
// player's device, devices by ID, and device calls that never block.
#include <QMetaObject>

#include "CMainFrame.h"
#include "CPTZBar.h"
#include "CWindowScroller.h"
#include "CVideoPane.h"
#include "CVideoPlayer.h"
#include "DeviceRequestQueue.h"
#include "IPtzHost.h"
#include "QueuedDeviceCalls.h"
#include "QueuedPtzHost.h"

namespace vimra {

class CMainFrame::PtzParts {
 public:
  explicit PtzParts(CMainFrame& frame)
      : queue_([&frame](std::function<void()> fn) {
          // Qt drops a hand-over whose frame is gone before it runs.
          QMetaObject::invokeMethod(&frame, std::move(fn), Qt::QueuedConnection);
        }),
        calls_(queue_, [&frame](uint32_t id) { return frame.GetDevice(id); }),
        host(calls_, [&frame] { return frame.PtzSelectedDevice(); }) {
    SetClientStopQueue(&queue_);
  }
  ~PtzParts() {
    // An open drag window stops its motion through this host: before it goes.
    if (CWindowScroller* scroller = CWindowScroller::Active()) scroller->End();
    SetClientStopQueue(nullptr);
  }

  CPTZBar* bar = nullptr;
  DeviceRequestQueue& Queue() { return queue_; }

 private:
  DeviceRequestQueue queue_;
  QueuedDeviceCalls calls_;

 public:
  QueuedPtzHost host;  // after the calls it goes through
};

void CMainFrame::PtzPartsDeleter::operator()(PtzParts* parts) const { delete parts; }

QWidget* CMainFrame::CreatePtzBar() {
  if (!ptz_) ptz_.reset(new PtzParts(*this));
  ptz_->bar = new CPTZBar(ptz_->host, this);
  return ptz_->bar;
}

CPTZBar* CMainFrame::PtzBarWnd() const { return ptz_ ? ptz_->bar : nullptr; }

IPtzHost& CMainFrame::PtzHost() {
  if (!ptz_) ptz_.reset(new PtzParts(*this));
  return ptz_->host;
}

DeviceRequestQueue& CMainFrame::DeviceRequests() {
  if (!ptz_) ptz_.reset(new PtzParts(*this));
  return ptz_->Queue();
}

int32_t CMainFrame::PtzSpeed() const { return ptz_ && ptz_->bar ? ptz_->bar->Speed() : 1; }

IPtzHost* CMainFrame::PtzDragHost() { return &PtzHost(); }

int32_t CMainFrame::PtzDragSpeed() { return PtzSpeed(); }

CIDevice* CMainFrame::PtzSelectedDevice() {
  // The screen is the one whose window the main view's current tab holds:
  // the e-map, device state and web tabs show none, and a camera the user
  // does not see is never steered.
  QWidget* shown = view_ ? view_->TabWnd()->currentWidget() : nullptr;
  if (!shown) return nullptr;
  for (int screen = 0; screen < screens_.count; ++screen) {
    CVideoPane* pane = screens_.panes[screen];
    if (!pane || (shown != pane && shown != TabPage(screen))) continue;
    CVideoPlayer* player = pane->SelectedPlayer();
    return player ? player->Device() : nullptr;
  }
  return nullptr;
}

void CMainFrame::RefreshImageSliders(CIDevice* device) {
  if (CPTZBar* bar = PtzBarWnd()) bar->RefreshImageSliders(device);
}

}  // namespace vimra
