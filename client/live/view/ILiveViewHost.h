// What the live-view grid and its players ask of the main frame: the play
// mode, the device map, the players of the other screens, the main view's
// tabs and the pop-out window for full screen, patrol and its groups, the
// PTZ panel and the PTZ drag, and what the pane commands need (record
// drives and file names, the file browser, the devices' request queue).
// The main frame implements it; tests stand in.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vimra {

class CGuiTabWnd;
class CIDevice;
class CPopWndPane;
class CVideoPane;
class CVideoPlayer;
class IPtzHost;

class ILiveViewHost {
 public:
  virtual ~ILiveViewHost() = default;

  virtual bool InPatrolPlay() = 0;
  virtual bool PatrolPaused() = 0;
  // The device of the device map with that ID, or null.
  virtual CIDevice* GetDevice(uint32_t id) = 0;
  // The first player on any screen that shows the device, or null.
  virtual CVideoPlayer* FindDevicePlayer(CIDevice* device) = 0;
  // Command 32909: every live view stops (the stop right is checked per
  // view).
  virtual void StopAllViews() = 0;

  // Full screen: the main view's tab window (null without a main view) and
  // the pop-out window; then the main window repaints at once.
  virtual CGuiTabWnd* MainViewTabs() = 0;
  virtual CPopWndPane* PopOutWindow() = 0;
  virtual void RepaintMainWindow() = 0;

  // Patrol: its start on a pane, its commands (32891, 32899, 32898) and the
  // pane's patrol timer (5000), the dwell of a group slot, the mark of the
  // slot shown in the group tree, the member count of the pane's current
  // group and the rewrite of its member order after a move while patrol is
  // paused.
  virtual void StartPatrol(CVideoPane* pane) = 0;
  virtual void PatrolCommand(CVideoPane* pane, int command) = 0;
  virtual uint32_t PatrolDwellMs(int screen, int slot) = 0;
  virtual void SetGroupItemImage(int screen, int slot, int image) = 0;
  virtual int CurrentGroupMemberCount(CVideoPane* pane) = 0;
  virtual void SaveGroupOrder(CVideoPane* pane) = 0;
  // The PTZ panel reads the device's image settings into its sliders.
  virtual void RefreshImageSliders(CIDevice* device) = 0;
  // PTZ by mouse drag from a player: the host the drag window steers
  // through (null: a middle press opens nothing) and the PTZ bar's speed.
  virtual IPtzHost* PtzDragHost() { return nullptr; }
  virtual int32_t PtzDragSpeed() { return 1; }

  // Pane commands: whether no record drive is usable, the paths of a new
  // normal record file and of a new snapshot of the device (empty: none to
  // give), the length of one record file in minutes, the file browser, and
  // the device's request queue: `work` runs there, `done` gets its result
  // back on this thread (dropped when the frame is gone by then).
  virtual bool NoUsableRecordDrive() = 0;
  virtual std::string NewRecordFileName(CIDevice* device) = 0;
  virtual std::string NewSnapshotFileName(CIDevice* device) = 0;
  virtual int32_t RecordFileMinutes() = 0;
  virtual void OpenFolder(const std::string& folder) = 0;
  virtual void RunDeviceRequest(uint32_t deviceId, std::function<int32_t()> work,
                                std::function<void(int32_t)> done) = 0;
};

}  // namespace vimra
