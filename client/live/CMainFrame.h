// The client's main window. It owns everything that lives as long as the
// program: the docked panes, the device, schedule and trigger stores, the
// screens of video panes, the local settings, the play mode and the four
// worker threads; it drives the periodic work with four timers and stops
// the threads in a fixed order when it closes.
//
// The class is split by feature, one file each, as the sections below say.
//
// Threads: the user-interface thread, except what the worker threads reach
// through WorkerThreads.h. Library threads only post WM_DEVICE_STATUS.
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CToolbarEx.h"
#include "DeviceStore.h"
#include "FrameCalls.h"
#include "FrameTimers.h"
#include "FrameWidgets.h"
#include "ILiveViewHost.h"
#include "IMainFrame.h"
#include "LocalConfig.h"
#include "PopupPlayers.h"
#include "RecordSupervisor.h"
#include "ScheduleStore.h"
#include "ScreenSet.h"
#include "Window.h"
#include "WorkerThreads.h"

class QAction;
class QTreeWidget;
class QToolBar;

namespace vimra {

class CDeviceState;
class CPTZBar;
class DeviceRequestQueue;
class IPtzHost;
struct DevConfigContext;
class CDragTreeCtrl;
class CExplorerWnd;
class CGroupTree;
class CListenSearchSocket;
class COV_ListCtrl;
namespace emap {
class CElectroMapView;
class CMapTree;
class MapStore;
struct EMapRecord;
}  // namespace emap
class CLogListCtrl;
class CPopWndPane;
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
// The supervising program's file in the program folder.
inline constexpr char kWardenProgram[] = "Warden";
// The class under which the main window is registered between programs.
inline constexpr char kMainFrameClass[] = "CMainFrame";

struct FrameOptions {
  ITimerHost* timers = nullptr;  // not owned; null: Qt timers of the window
  // The search tool's hand-over port (0: any free port, for tests).
  uint16_t searchPort = 5150;
  WorkerProcs workers = DefaultWorkerProcs();
  // Each creation step and timer action by name, for tests.
  std::function<void(const std::string& step)> onStep;
  // Opens a folder in place of the system's file browser (tests); empty:
  // the file browser.
  std::function<void(const std::string& folder)> openFolder;
};

class CMainFrame : public QMainWindow, public IMainFrame, public IFrameCalls, public ILiveViewHost {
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
  CToolbarEx* ToolBar() const { return toolBar_; }
  CExplorerWnd* Explorer() const { return explorer_; }
  int IsPaneShown(QWidget* window, CDockPageBar* bar) const;
  void ShowDockedPane(QWidget* window, CDockPageBar* bar, bool show);
  void RestoreLayout();
  // View commands 32806, 32809, 32805, 32856, 32804, 32803: hide a shown
  // pane, show a hidden one.
  void OnTogglePane(QWidget* window);
  // Toolbar commands 32828 to 32852: the pane count of the current screen.
  void OnSetLayout(int paneCount);
  void OnTogglePlayerBars();  // 32853
  void OnSwitchUser();        // 32857
  void OnTimeSchedule();      // 32792
  void OnEventConfig();       // 32794
  void OnUserManage();        // 32820
  void OnLogManage();         // 32812
  QWidget* DeviceTree() const { return deviceTree_; }
  QWidget* MapTree() const { return mapTree_; }
  QWidget* GroupTree() const { return groupTree_; }
  QWidget* PtzBar() const { return ptzBar_; }
  QWidget* AlarmList() const;
  QWidget* LogList() const;
  QWidget* DeviceState() const { return deviceState_; }
  QWidget* EmapView() const { return emapView_; }
  CPopWndPane* PopWnd() const { return popWnd_; }

  // ---- screens (CMainFrame_Screens.cpp) ------------------------------------------
  ScreenSet& Screens() { return screens_; }
  const ScreenSet& Screens() const { return screens_; }
  CVideoPaneContainer* TabPage(int screen) const {
    return screen >= 1 && screen < 16 ? tabPages_[screen - 1] : nullptr;
  }
  void SaveDisplay();
  void RestoreDisplay();
  void OnQueryOpen();
  // IFrameCalls and the frame's own calls into the screens.
  void StopDeviceView(CIDevice* device) override;
  void RefreshPlayerState(CIDevice* device) override;
  void EndDeviceTalk(CIDevice* device, int reason) override;
  void DeviceRecordCommand(CIDevice* device, int command) override;
  void StartLiveView(int screen, CIDevice* device) override;
  void SelectPlayerOfDevice(int screen, CIDevice* device) override;
  void StartPatrolAll() override;
  void StopPatrolAll() override;
  bool RunMonitorDialog(int* count) override;
  void DestroyExtraScreens() override;
  void TranslateScreens();
  void PutWindow(QWidget* window);
  QWidget* PopOutHeldWindow();
  void ReturnPaneToHost(int screen);
  void SetLayout(int screen, int paneCount);
  void ShowPlayerBars(int screen, bool shown);
  bool PlayerBarsShown(int screen);
  // ILiveViewHost: what the grids ask of the frame (GetDevice and
  // StopAllViews are the frame's own, below).
  bool InPatrolPlay() override { return playMode_ == PatrolPlay; }
  bool PatrolPaused() override { return patrolPaused_ != 0; }
  CVideoPlayer* FindDevicePlayer(CIDevice* device) override { return screens_.FindDevicePlayer(device); }
  CGuiTabWnd* MainViewTabs() override { return view_ ? view_->TabWnd() : nullptr; }
  CPopWndPane* PopOutWindow() override { return popWnd_; }
  void RepaintMainWindow() override { repaint(); }
  void StartPatrol(CVideoPane* pane) override;
  void PatrolCommand(CVideoPane* pane, int command) override;
  uint32_t PatrolDwellMs(int screen, int slot) override;
  void SetGroupItemImage(int screen, int slot, int image) override;
  int CurrentGroupMemberCount(CVideoPane* pane) override;
  void SaveGroupOrder(CVideoPane* pane) override;
  void RefreshImageSliders(CIDevice* device) override;

  // ---- companion programs (CMainFrame_Launchers.cpp) ----------------------------
  void OnBroadcast();    // 32836
  void OnReplayTool();   // 32815
  void OnSearchTool();   // 32816
  void OnRelayServer();  // 32962
  void OnDepotServer();  // 32961
  void OnChronoTool();   // 32989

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
  void KeepForNextRecordDrive(CIDevice* device) override;
  // Paths of a new record file (alarm 1: an alarm record) and of a new
  // snapshot of the device; empty when there is none to give.
  std::string BuildRecordFileName(CIDevice* device, int alarm);
  std::string BuildSnapshotFileName(CIDevice* device);
  RecordSupervisor& Recording() { return *recording_; }

  // ---- operation log pane (CMainFrame_LogPane.cpp) -------------------------------
  void AddOperationLogRow(const OperationLogEntry& entry);
  void PurgeOldLogs();

  // ---- commands, play modes and language (CMainFrame_Commands.cpp) ---------------
  // Runs a command of the menu or the toolbar by its id.
  void OnCommand(int id);
  // The menu's and toolbar's item of a command, or null.
  QAction* Action(int id) const;
  // Check marks of the menu and the toolbar as the frame stands now.
  void UpdateCommandUI();
  void OnAbout();
  void OnFreePlay();         // 32859
  void OnPatrolPlay();       // 32861; also at creation when config.ini says patrol
  void OnLanguageEnglish();  // 32948
  void OnLanguageChinese();  // 32949
  void RetranslateFrame();
  void RetitleLogListColumns();
  void RetitleAlarmListColumns();
  void RetitleViewTabs();
  void OnMonitorSetup();  // 32988
  void OnConfigExport();  // 32943
  void OnLockSystem();    // 32996
  // The group tree's choice of a patrol slot (screen x 10 + slot) in patrol
  // play; -1.
  int GotoPatrolSlot(int value, int move);
  int PlayModeValue() const { return playMode_; }

  // ---- window messages (CMainFrame_Messages.cpp) ---------------------------------
  // Messages posted to the frame, by number (WM_DEVICE_STATUS + id, ...);
  // 0 for a refused message, else the default handling's answer.
  intptr_t WindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  void OnTabPopout(QWidget* window);
  void OnPopPaneClosed(QWidget* window);
  void OnScreenTabChanged(int left, int chosen);

  // ---- IFrameCalls: the frame's own part (CMainFrame_Messages.cpp) --------------
  CIDevice* GetDevice(uint32_t id) override;
  int CurrentViewTab() override;
  int GetPlayMode() override { return playMode_; }
  void SetPlayMode(int mode) override;
  int AnyViewOpen() override;
  void StopAllViews() override;
  int Confirm(const std::string& text, const std::string& caption) override;
  void SendCommand(int commandId) override { OnCommand(commandId); }
  bool HasMainView() override { return view_ != nullptr; }
  void ShowWaitCursor(bool on) override;
  void RemoveScreenTabs() override;
  void AddScreenTab(int screen, const std::string& caption) override;
  void OnDeviceConfig(CIDevice* device) override;  // 32823 with null
  void ShowDevicePage(const std::string& url) override;
  void ClearScheduleRefs(int32_t scheduleId) override;
  void ClearTriggerRefs(int32_t triggerId) override;

  // ---- calls of the frame into its parts, each defined in the part's file:
  // patrol (CMainFrame_Patrol.cpp), the configuration pane
  // (CMainFrame_DeviceConfig.cpp), the editors (CMainFrame_Editors.cpp)
  void PatrolStep(int screen, int move, int slot);
  void RunDeviceConfigPane(CIDevice* device);
  void RunScheduleDialog();
  void RunAlarmLinkageDialog();

  // ---- alarms (CMainFrame_Alarms.cpp) ---------------------------------------------
  // Queues the device's alarm (0 motion, 1 input) of the stream slot.
  void PostAlarmEvent(CIDevice* device, int alarmType, int slot) override;
  void OnAlarmPopup(uint32_t deviceId) override;
  void OnAlarmEmap(uint32_t deviceId) override;
  void OnAlarmRecord(uint32_t deviceId, int seconds) override;
  COV_ListCtrl* AlarmListCtrl() const { return alarmCtrl_; }
  // The pop-up that now shows the device (the map's double click: show 0,
  // the caller places and shows it).
  CPopPlayer* ShowDevicePopup(uint32_t deviceId, int show);
  PopupSet& Popups() { return *popupSet_; }
  CPopPlayer* Popup(int index) const;
  // The close: every pop-up's client stopped.
  void ClosePopupClients();

  // ---- device tree, device list and groups (CMainFrame_Tree/_List/_Groups.cpp) --
  CDragTreeCtrl* DeviceTreeCtrl() const { return dragTree_; }
  CDeviceState* DeviceStateWnd() const { return deviceStateWnd_; }
  CGroupTree* GroupTreeCtrl() const { return groupTreeCtrl_; }
  GroupStore& Groups() { return *groups_; }
  void LoadGroups();
  // Writes the group's settings and, unless settingsOnly, its members.
  void SaveGroup(int group, int settingsOnly);
  // The group tree's items of every shown screen (after a screen set-up).
  void FillGroupTree() override;
  void ClearGroupTree() override;

  // ---- device configuration (CMainFrame_DeviceConfig.cpp) ------------------------
  // What the configuration pane works on (RunDeviceConfigPane runs it):
  // the stores and the frame's device windows.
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
  bool event(QEvent* event) override;

 private:
  void Step(const char* name);
  bool CreateMenuBar();
  bool CreateToolBar();
  void CreatePanes();
  void CreateDockBars();
  // The screens on the monitors the last monitor dialog found.
  void CreateScreens(int count) override;
  // The monitor dialog, then one screen per chosen monitor (creation).
  void SetUpScreens();
  // Connects the tab window and the pop-out window to the frame.
  void WireLiveView();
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
  std::optional<PaneInfo> FindPane(QWidget* window) const;
  void CreateActions();
  void SetLanguage(int languageId, const char* title);
  // The pop-out window's title for the window it holds; empty for others.
  QString PopOutTitle(QWidget* window) const;

  Options options_;
  std::unique_ptr<ITimerHost> ownTimers_;
  ITimerHost* timers_ = nullptr;

  // ---- window furniture
  WindowBinding* binding_ = nullptr;
  WindowHandle handle_ = 0;
  std::unique_ptr<ipc::WindowRegistration> registration_;
  CToolbarEx* toolBar_ = nullptr;
  std::map<int, QAction*> actions_;  // one per command of the menu and toolbar
  CDockPageBar* groupBar_ = nullptr;
  CDockPageBar* deviceBar_ = nullptr;
  CDockPageBar* listBar_ = nullptr;
  COV_SentinelView* view_ = nullptr;

  // ---- docked panes and views
  QWidget* deviceTree_ = nullptr;                    // 20002
  QWidget* groupTree_ = nullptr;                     // 20003
  QWidget* mapTree_ = nullptr;                       // 20004
  QWidget* emapView_ = nullptr;                      // 20001
  QWidget* deviceState_ = nullptr;                   // dialog 267
  CExplorerWnd* explorer_ = nullptr;                 // dialog 245
  CLogListCtrl* logList_ = nullptr;                  // 20006
  QTreeWidget* alarmList_ = nullptr;                 // 20005
  CPopWndPane* popWnd_ = nullptr;                    // dialog 176
  std::array<QWidget*, 6> popups_{};                 // dialog 196
  std::array<CVideoPaneContainer*, 15> tabPages_{};  // dialog 270: screens 2..16
  QWidget* ptzBar_ = nullptr;                        // dialog 250

  // ---- alarms
  QTreeWidget* CreateAlarmList();
  COV_ListCtrl* alarmCtrl_ = nullptr;  // the alarm list (alarmList_)
  void CreatePopups();
  std::unique_ptr<PopupSet> popupSet_;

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
  ScreenSet screens_{this};
  MonitorEntries monitorEntries_{};  // as the last monitor dialog found them
  LocalConfig config_;
  int playMode_ = FreePlay;
  int patrolPaused_ = 0;

  WorkerThreads workers_;
  bool closed_ = false;

  // ---- recording storage (after the worker threads, whose clean-up state it uses)
  void InitRecording();
  std::unique_ptr<IRecordingHost> recordingHost_;
  std::unique_ptr<RecordSupervisor> recording_;

  // ---- patrol (CMainFrame_Patrol.cpp): StartPatrol, PatrolStep and
  // SaveGroupOrder above; the pause of all screens (command 32891) and one
  // step of a pane, with the slot now shown or -1 for a refused step
 public:
  void TogglePatrolPause();
  int PatrolStepOnPane(CVideoPane* pane, int move, int slot);

  // ---- pane commands (CMainFrame_PaneCommands.cpp): what the grids' device
  // commands ask of the frame (ILiveViewHost)
 public:
  bool NoUsableRecordDrive() override;
  std::string NewRecordFileName(CIDevice* device) override;
  std::string NewSnapshotFileName(CIDevice* device) override;
  int32_t RecordFileMinutes() override;
  void OpenFolder(const std::string& folder) override;
  void RunDeviceRequest(uint32_t deviceId, std::function<int32_t()> work, std::function<void(int32_t)> done) override;

  // ---- PTZ (CMainFrame_Ptz.cpp): the devices' request queues and the PTZ bar
 public:
  CPTZBar* PtzBarWnd() const;
  // What the PTZ windows ask of the frame; the mouse-drag window of a player too.
  IPtzHost& PtzHost();
  // The PTZ bar's speed.
  int32_t PtzSpeed() const;
  // The device of the selected player of the screen the main view shows.
  CIDevice* PtzSelectedDevice();
  // The devices' request queue that PTZ uses too (one thread per device).
  DeviceRequestQueue& DeviceRequests();
  // A player's mouse-drag window: the PTZ host and the bar's speed.
  IPtzHost* PtzDragHost() override;
  int32_t PtzDragSpeed() override;

 private:
  class PtzParts;
  struct PtzPartsDeleter {
    void operator()(PtzParts* parts) const;
  };
  QWidget* CreatePtzBar();
  // Last: it goes first, so its queue threads end before the stores.
  std::unique_ptr<PtzParts, PtzPartsDeleter> ptz_;

  // ---- electronic map (CMainFrame_Emap.cpp): the map store, the map tree
  // (20004) and the map view (20001)
 public:
  void LoadMaps();
  void BuildMapTree();
  // The map tree's requests (WM_MAP_ADD .. WM_MAP_SELECT): 1 done, 0 not.
  intptr_t OnMapMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  emap::MapStore& Maps();
  emap::CMapTree* MapTreeCtrl() const;
  emap::CElectroMapView* MapView() const;
  emap::EMapRecord* FindMapOfDevice(uint32_t deviceId);
  void FreeMaps();

 private:
  class EmapParts;
  struct EmapPartsDeleter {
    void operator()(EmapParts* parts) const;
  };
  QWidget* CreateMapTree();
  QWidget* CreateMapView();
  // Its icon windows go before the view that holds them.
  std::unique_ptr<EmapParts, EmapPartsDeleter> emap_;
};

// The one main frame, set at the start of its creation.
extern CMainFrame* g_pMainFrame;

}  // namespace vimra
