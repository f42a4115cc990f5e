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
#include "FrameCommands.h"
#include "IPtzHost.h"
#include "QueuedDeviceCalls.h"

namespace vimra {

class CMainFrame::PtzParts : public IPtzHost {
 public:
  explicit PtzParts(CMainFrame& frame)
      : frame_(frame),
        // Qt drops a hand-over whose frame is gone before it runs.
        queue_([&frame](std::function<void()> fn) {
          QMetaObject::invokeMethod(&frame, std::move(fn), Qt::QueuedConnection);
        }),
        calls_(queue_, [&frame](uint32_t id) { return frame.GetDevice(id); }) {
    SetClientStopQueue(&queue_);
  }
  ~PtzParts() override {
    // An open drag window stops its motion through this host: before it goes.
    if (CWindowScroller* scroller = CWindowScroller::Active()) scroller->End();
    SetClientStopQueue(nullptr);
  }

  CIDevice* SelectedDevice() override { return frame_.PtzSelectedDevice(); }
  CIDevice* FindDevice(uint32_t id) override { return frame_.GetDevice(id); }
  void PTZCommand(CIDevice& device, int32_t command, int32_t speed, std::chrono::milliseconds pause) override {
    calls_.PTZCommand(device, command, speed, pause);
  }
  void SetShowParam(CIDevice& device, int32_t b, int32_t c, int32_t s, int32_t kind) override {
    calls_.SetShowParam(device, b, c, s, kind);
  }
  void GetShowParam(CIDevice& device, std::function<void(uint8_t, uint8_t, uint8_t)> onValues) override {
    calls_.GetShowParam(device, std::move(onValues));
  }

  CPTZBar* bar = nullptr;
  DeviceRequestQueue& Queue() { return queue_; }

 private:
  CMainFrame& frame_;
  DeviceRequestQueue queue_;
  QueuedDeviceCalls calls_;
};

void CMainFrame::PtzPartsDeleter::operator()(PtzParts* parts) const { delete parts; }

QWidget* CMainFrame::CreatePtzBar() {
  if (!ptz_) ptz_.reset(new PtzParts(*this));
  ptz_->bar = new CPTZBar(*ptz_, this);
  return ptz_->bar;
}

CPTZBar* CMainFrame::PtzBarWnd() const { return ptz_ ? ptz_->bar : nullptr; }

IPtzHost& CMainFrame::PtzHost() {
  if (!ptz_) ptz_.reset(new PtzParts(*this));
  return *ptz_;
}

DeviceRequestQueue& CMainFrame::DeviceRequests() {
  if (!ptz_) ptz_.reset(new PtzParts(*this));
  return ptz_->Queue();
}

int32_t CMainFrame::PtzSpeed() const { return ptz_ && ptz_->bar ? ptz_->bar->Speed() : 1; }

CIDevice* CMainFrame::PtzSelectedDevice() {
  bool activate = false;
  const int screen = CommandScreen(CurrentViewTab(), screens_.count, &activate);
  if (screen < 0 || screen >= static_cast<int>(screens_.panes.size()) || !screens_.panes[screen]) return nullptr;
  CVideoPlayer* player = screens_.panes[screen]->SelectedPlayer();
  return player ? player->Device() : nullptr;
}

void CMainFrame::RefreshImageSliders(CIDevice* device) {
  if (CPTZBar* bar = PtzBarWnd()) bar->RefreshImageSliders(device);
}

}  // namespace vimra
