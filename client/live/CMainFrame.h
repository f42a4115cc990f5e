// The client's main window. It owns everything that lives as long as the
// program: the docked panes, the device, schedule and trigger stores, the
// screens of video panes, the local settings, the play mode and the four
// worker threads; it drives the periodic work with four timers and stops
// the threads in a fixed order when it closes.
//
// The class is split by feature, one file each, as the sections below say.
// Parts of the client that are built later replace the placeholder panes
// and fill the functions marked as waiting for them in their own files.
//
// Threads: the user-interface thread, except what the worker threads reach
// through WorkerThreads.h. Library threads only post WM_DEVICE_STATUS.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DeviceStore.h"
#include "FrameTimers.h"
#include "FrameWidgets.h"
#include "IMainFrame.h"
#include "LocalConfig.h"
#include "RecordSupervisor.h"
#include "ScheduleStore.h"
#include "Window.h"
#include "WorkerThreads.h"

class QTreeWidget;
class QToolBar;

namespace vimra {

class CDeviceState;
struct DevConfigContext;
class CDragTreeCtrl;
class CExplorerWnd;
class CGroupTree;
class CListenSearchSocket;
class CLogListCtrl;
class FoundDeviceAdder;
class GroupStore;
class IGroupHost;
class WindowBinding;
namespace ipc {
class WindowRegistration;
}

// WM_USER + 2500: what the client tells the supervising program.
inline constexpr uint32_t WM_WARDEN = WM_USER + 2500;
inline constexpr char kWardenClass[] = "WARDENAPP";
// The class under which the main window is registered between programs.
inline constexpr char kMainFrameClass[] = "CMainFrame";

struct FrameOptions {
  ITimerHost* timers = nullptr;  // not owned; null: Qt timers of the window
  // The search tool's hand-over port (0: any free port, for tests).
  uint16_t searchPort = 5150;
  WorkerProcs workers = DefaultWorkerProcs();
  // Each creation step and timer action by name, for tests.
  std::function<void(const std::string& step)> onStep;
};

class CMainFrame : public QMainWindow, public IMainFrame {
 public:
  using Options = FrameOptions;

  enum PlayMode { FreePlay = 1, PatrolPlay = 2 };

  explicit CMainFrame(Options options = Options());
  ~CMainFrame() override;

  // ---- creation (CMainFrame.cpp) -------------------------------------------------
  // The frame's creation in its fixed order; 0, or -1 when the frame cannot
  // run (menu bar or toolbar missing).
  int OnCreate();
  WindowHandle Handle() const { return handle_; }
  // Title of the window and of its entry in the window registry.
  void SetAppTitle(const std::string& title);
  // Makes the window findable by other programs (class kMainFrameClass).
  void RegisterAppWindow();
  // Geometry of the last run (the per-user profile), before the first show.
  void RestoreGeometry();

  // ---- timers (CMainFrame_Timers.cpp) --------------------------------------------
  static constexpr uint32_t TIMER_HOUSEKEEPING = 5001;
  static constexpr uint32_t TIMER_DISK_CHECK = 5002;
  static constexpr uint32_t TIMER_SCHEDULE_RECORD = 5003;
  static constexpr uint32_t TIMER_WARDEN_HEARTBEAT = 5004;
  void OnTimer(uint32_t id);

  // ---- close (CMainFrame_Close.cpp) ----------------------------------------------
  // The user's close: right, confirmation, then the close steps. True when
  // the frame closed.
  bool OnClose();
  // The close steps without right check and confirmation (termination
  // signal); the window then closes.
  void CloseForShutdown();
  bool IsClosed() const { return closed_; }

  // ---- worker threads (WorkerThreads.h) ------------------------------------------
  WorkerThreads& Workers() { return workers_; }

  // ---- panes and layout (CMainFrame_Panes.cpp) -----------------------------------
  COV_SentinelView* View() const { return view_; }
  CDockPageBar* GroupBar() const { return groupBar_; }    // bar 50000: PTZ, group tree
  CDockPageBar* DeviceBar() const { return deviceBar_; }  // bar 50001: device tree, map tree
  CDockPageBar* ListBar() const { return listBar_; }      // bar 50002: log list, alarm list
  QToolBar* ToolBar() const { return toolBar_; }
  CExplorerWnd* Explorer() const { return explorer_; }
  int IsPaneShown(QWidget* window, CDockPageBar* bar) const;
  void ShowDockedPane(QWidget* window, CDockPageBar* bar, bool show);
  void RestoreLayout();

  // ---- screens (CMainFrame_Screens.cpp) ------------------------------------------
  struct ScreenSet {
    int count = 0;
    std::array<QWidget*, 16> panes{};
  };
  const ScreenSet& Screens() const { return screens_; }
  void SaveDisplay();
  void RestoreDisplay();
  void OnPatrolPlay();
  void OnQueryOpen();

  // ---- supervising program (CMainFrame_Warden.cpp) -------------------------------
  void LaunchWarden();
  void StopWarden();
  // WM_WARDEN with the value to the window of class WARDENAPP, if any.
  void PostWarden(uint64_t value);

  // ---- devices and stores (CMainFrame_Devices.cpp) -------------------------------
  DeviceStore& Devices() { return devices_; }
  CListenSearchSocket* SearchListener() const { return searchListener_.get(); }
  ScheduleStore& Schedules() { return schedules_; }
  void DisconnectAllDevices();

  // ---- local settings (CMainFrame_LocalConfig.cpp) -------------------------------
  LocalConfig& Config() { return config_; }
  void LoadLocalConfig();
  void SaveLocalConfig();
  void OnLocalConfig();

  // ---- recording storage (CMainFrame_Recording.cpp) ------------------------------
  char RecordDrive() const;
  void SetRecordDrive(char letter);
  int NoRecordDrive() const;
  void CheckRecordDisks();
  void CheckScheduledRecording();
  void RestartAllRecording();
  // Paths of a new record file (alarm 1: an alarm record) and of a new
  // snapshot of the device; empty when there is none to give.
  std::string BuildRecordFileName(CIDevice* device, int alarm);
  std::string BuildSnapshotFileName(CIDevice* device);
  RecordSupervisor& Recording() { return *recording_; }

  // ---- operation log pane (CMainFrame_LogPane.cpp) -------------------------------
  void AddOperationLogRow(const OperationLogEntry& entry);
  void PurgeOldLogs();

  // ---- commands and messages (CMainFrame_Commands.cpp) ---------------------------
  void OnAbout();
  // Messages posted to the frame, by number (WM_DEVICE_STATUS + id, ...).
  void WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam);

  int PlayModeValue() const { return playMode_; }

  // ---- device tree, device list and groups (CMainFrame_Tree/_List/_Groups.cpp) --
  CDragTreeCtrl* DeviceTreeCtrl() const { return dragTree_; }
  CDeviceState* DeviceStateWnd() const { return deviceStateWnd_; }
  CGroupTree* GroupTreeCtrl() const { return groupTreeCtrl_; }
  GroupStore& Groups() { return *groups_; }
  void LoadGroups();
  // Writes the group's settings and, unless settingsOnly, its members.
  void SaveGroup(int group, int settingsOnly);
  // The group tree's items of every shown screen (after a screen set-up).
  void FillGroupTree();
  // A WM_DEVICE_STATUS of a device: the list's recording column follows it.
  void ListDeviceStatus(CIDevice* device, uintptr_t wParam, intptr_t lParam);

  // ---- device configuration (CMainFrame_DeviceConfig.cpp) ------------------------
  // The device configuration dialog, run modally, with the device to
  // preselect (0: none); only for a user with the configuration right.
  void OpenDeviceConfig(uint32_t deviceId);
  // What the dialog works on: the stores and the frame's device windows.
  DevConfigContext DeviceConfigContext();

  // ---- IMainFrame: what the device code calls (CMainFrame_Devices.cpp) ----------
  void SendDeviceViewState(CIDevice* device, int state) override;
  void ShowMessage(const std::string& text) override;
  int ScreenCount() override { return screens_.count; }
  void StopLiveView(int screen, CIDevice* device) override;
  void UpdateDeviceCaption(CIDevice* device) override;
  void ReconnectDevice(CIDevice* device, int live, int record) override;
  void SetDeviceRecord(CIDevice* device, int on, int silent) override;
  void SetPopupTitle(uint32_t deviceId, const std::string& name) override;
  void ClosePopupsOfDevice(uint32_t deviceId) override;
  void DeleteMapIconsOfDevice(uint32_t deviceId) override;
  void TreeAddDevice(CIDevice* device) override;
  void TreeRenameDevice(CIDevice* device) override;
  void TreeRemoveDevice(CIDevice* device) override;
  void ListAddDevice(CIDevice* device) override;
  void ListUpdateDevice(CIDevice* device, int kind, int value) override;
  void ListRemoveDevice(CIDevice* device) override;
  uint32_t FindGroupMember(uint32_t deviceId) override;
  void RenameGroupMember(uint32_t groupMember, CIDevice* device) override;
  int RemoveDeviceFromGroups(uint32_t deviceId) override;
  void AddOperationLog(const OperationLogEntry& entry) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Step(const char* name);
  bool CreateMenuBar();
  bool CreateToolBar();
  void CreatePanes();
  void CreateDockBars();
  void CreateScreens(int count);
  void LoadStores();
  void InitAlarmListColumns();
  void SetTimers(std::initializer_list<uint32_t> ids);
  bool ConfirmExit();
  void CloseSteps();
  void OnDestroy();
  void WriteLayout();
  void SaveGeometry();
  void RestoreDockState();
  // The map the e-map view shows, with its state word; false for none.
  bool ShownMap(uint32_t* id, uint32_t* state) const;
  struct PaneInfo {
    QWidget* window;
    CDockPageBar* bar;
    uint32_t titleText;  // language text; 0: "PTZ"
    int icon;            // skin item
    const char* layoutKey;
  };
  std::vector<PaneInfo> PaneTable() const;

  Options options_;
  std::unique_ptr<ITimerHost> ownTimers_;
  ITimerHost* timers_ = nullptr;

  // ---- window furniture
  WindowBinding* binding_ = nullptr;
  WindowHandle handle_ = 0;
  std::unique_ptr<ipc::WindowRegistration> registration_;
  QToolBar* toolBar_ = nullptr;
  CDockPageBar* groupBar_ = nullptr;
  CDockPageBar* deviceBar_ = nullptr;
  CDockPageBar* listBar_ = nullptr;
  COV_SentinelView* view_ = nullptr;

  // ---- docked panes and views (placeholders until their windows exist)
  QWidget* deviceTree_ = nullptr;        // 20002
  QWidget* groupTree_ = nullptr;         // 20003
  QWidget* mapTree_ = nullptr;           // 20004
  QWidget* emapView_ = nullptr;          // 20001
  QWidget* deviceState_ = nullptr;       // dialog 267
  CExplorerWnd* explorer_ = nullptr;     // dialog 245
  CLogListCtrl* logList_ = nullptr;      // 20006
  QTreeWidget* alarmList_ = nullptr;     // 20005
  QWidget* popWnd_ = nullptr;            // dialog 176
  std::array<QWidget*, 6> popups_{};     // dialog 196
  std::array<QWidget*, 15> tabPages_{};  // dialog 270: screens 2..16
  QWidget* ptzBar_ = nullptr;            // dialog 250

  // ---- device tree, device list and groups
  QWidget* CreateDeviceTree();
  QWidget* CreateDeviceState();
  QWidget* CreateGroupTree();
  void FillDeviceWindows();
  CDragTreeCtrl* dragTree_ = nullptr;
  CDeviceState* deviceStateWnd_ = nullptr;
  CGroupTree* groupTreeCtrl_ = nullptr;
  std::unique_ptr<GroupStore> groups_;
  std::unique_ptr<IGroupHost> groupHost_;

  // ---- stores
  DeviceStore devices_;
  ScheduleStore schedules_;
  std::unique_ptr<FoundDeviceAdder> adder_;
  std::unique_ptr<CListenSearchSocket> searchListener_;

  // ---- screens, settings and state
  ScreenSet screens_;
  LocalConfig config_;
  int playMode_ = FreePlay;
  int patrolPaused_ = 0;

  WorkerThreads workers_;
  bool closed_ = false;

  // ---- recording storage (after the worker threads, whose clean-up state it uses)
  void InitRecording();
  std::unique_ptr<IRecordingHost> recordingHost_;
  std::unique_ptr<RecordSupervisor> recording_;
};

// The one main frame, set at the start of its creation.
extern CMainFrame* g_pMainFrame;

}  // namespace vimra
