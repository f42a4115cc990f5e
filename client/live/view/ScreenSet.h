// The screens of the client: screen 0's grid lives in the main window's
// first tab, each further screen's grid in a borderless window covering
// its monitor (a monitor host). The screen set creates and destroys them,
// and carries out what other parts ask of a device wherever it is shown
// (find its player, rename, stop, record, reconnect), patrol on all
// screens, and the display state saved in config.ini ([DISPLAY] and one
// "Device %d" section per entry of the device map) and restored at start.
// User-interface thread only.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "DeviceStore.h"
#include "MonitorConfig.h"

namespace vimra {

class CIDevice;
class CVideoPane;
class CVideoPlayer;
class ILiveViewHost;

// A window that only carries a pane: the monitor host of a further screen
// (a top-level window without decorations) and the tab page that stands
// for that screen in the main view (a child). The pane it carries fills it.
class CVideoPaneContainer : public QWidget {
 public:
  // Without a parent it is a top-level window; hidden at first.
  explicit CVideoPaneContainer(QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

struct ScreenSet {
  explicit ScreenSet(ILiveViewHost* host);
  ~ScreenSet();
  ScreenSet(const ScreenSet&) = delete;
  ScreenSet& operator=(const ScreenSet&) = delete;

  int count = 0;
  std::array<CVideoPane*, kMaxMonitors> panes{};  // owned; null when the screen does not exist
  MonitorEntries monitors{};                      // entry 0 is filled but not used
  std::array<CVideoPaneContainer*, 15> hosts{};   // host of screen i at i - 1, owned

  int CreateScreens(const MonitorEntries& entries, int n);
  int DestroyScreens();
  int DestroyExtraScreens();
  void TranslateScreens();
  void ReturnPaneToHost(int screen);

  CVideoPlayer* FindDevicePlayer(CIDevice* device) const;
  void UpdateDeviceCaption(CIDevice* device);
  void StopDeviceView(CIDevice* device);
  void SetDeviceRecord(CIDevice* device, bool on, bool silent);
  // The talk with the device goes off, and its talk buttons with it.
  void EndDeviceTalk(CIDevice* device);
  void ReconnectDevice(CIDevice* device, bool view, bool rec);
  void DeviceRecordCommand(CIDevice* device, int command);
  std::string AlarmRecordPath(CIDevice* device);

  void StartPatrolAll();
  void StopPatrolAll();
  void ResumePatrolTimers();
  void KillPatrolTimers();

  void SaveDisplay(const DeviceMap* devices);
  void RestoreDisplay(const DeviceMap* devices);

  // How panes and hosts are made (tests make one fail); null is a failure.
  std::function<CVideoPane*()> makePane;
  std::function<CVideoPaneContainer*()> makeHost;
  // The frame's record file names (alarm set: an alarm record), which
  // AlarmRecordPath gives; unset, there is no path to give.
  std::function<std::string(CIDevice*, bool alarm)> buildRecordFileName;

 private:
  void DestroyScreen(int i);
  // Stops the device's clients and starts its views and recording again,
  // so that they connect with the device's settings as they are now.
  void RenewDeviceStreams(CIDevice* device);
  ILiveViewHost* const host_;
};

}  // namespace vimra
