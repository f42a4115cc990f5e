// Construction, creation in its fixed order, and destruction of the frame.
#include "CMainFrame.h"

#include <QMenuBar>
#include <QMetaObject>
#include <QSettings>
#include <QToolBar>
#include <cstdlib>
#include <ctime>

#include "CGroupTree.h"
#include "CListenSearchSocket.h"
#include "COV_SentinelApp.h"
#include "FoundDeviceAdder.h"
#include "GroupStore.h"
#include "Ipc.h"
#include "LangTranslate.h"
#include "Profile.h"
#include "Skin.h"
#include "UserRight.h"
#include "Util.h"
#include "VideoWidget.h"
#include "WindowFront.h"

namespace vimra {

CMainFrame* g_pMainFrame = nullptr;

namespace {

// The per-user profile of the client ("Vimra_Pro"): window geometry and the
// docking bars' places.
std::string ProfileFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base =
      xdg && xdg[0] == '/' ? xdg : std::string(std::getenv("HOME") ? std::getenv("HOME") : "") + "/.config";
  return base + "/Vimra_Pro/Client.conf";
}

}  // namespace

CMainFrame::CMainFrame(Options options)
    : options_(std::move(options)),
      devices_(*this),
      schedules_(*this),
      adder_(std::make_unique<FoundDeviceAdder>(devices_)),
      workers_(options_.workers) {
  setObjectName("CMainFrame");
  setMinimumSize(800, 600);  // the smallest tracking size
  if (options_.timers) {
    timers_ = options_.timers;
  } else {
    ownTimers_ = MakeQtTimerHost(this);
    timers_ = ownTimers_.get();
  }
  binding_ = new WindowBinding(this);
  handle_ = binding_->Handle();
  binding_->OnOtherMessages([this](uint32_t msg, uintptr_t w, intptr_t l) { WindowProc(msg, w, l); });
  InitRecording();
}

CMainFrame::~CMainFrame() {
  registration_.reset();  // no raise request reaches a frame that goes
  // The bars report their hiding while the window goes: nobody listens then.
  for (CDockPageBar* bar : {groupBar_, deviceBar_, listBar_})
    if (bar) disconnect(bar, nullptr, this, nullptr);
  if (searchListener_) searchListener_->Stop();
  if (!closed_) {
    workers_.SignalStop();
    workers_.WaitForEnd();
  }
  schedules_.ClearTriggers();
  devices_.ClearDevices();
  if (g_pMainFrame == this) {
    g_pMainFrame = nullptr;
    CIDevice::InitShared(0, nullptr);
  }
}

void CMainFrame::Step(const char* name) {
  if (options_.onStep) options_.onStep(name);
}

int CMainFrame::OnCreate() {
  // 2: one screen of panes per monitor in use.
  Step("monitors");
  SetUpScreens();
  if (!g_pMainFrame) g_pMainFrame = this;

  // 4: users who may not change the window state get a window that stays on
  // top of the others.
  Step("top-most");
  setWindowFlag(Qt::WindowStaysOnTopHint, !CheckUserRight(RightWindowState, 0));

  Step("search listener");
  searchListener_ =
      std::make_unique<CListenSearchSocket>(handle_, ShowText, CListenSearchSocket::Options{options_.searchPort, 3000});
  searchListener_->Start();

  Step("icon");
  QIcon icon = LoadSkinIcon(96);
  setWindowIcon(icon.isNull() ? BuiltinAppIcon() : icon);

  Step("menu bar");
  if (!CreateMenuBar()) {
    WriteLog("Failed to create menubar\n");
    return -1;
  }
  lang::TranslateMenu(menuBar(), 128);

  Step("toolbar");
  if (!CreateToolBar()) {
    WriteLog("未能创建工具栏\n");
    return -1;
  }

  Step("panes");
  CreatePanes();
  WireLiveView();
  Step("docking bars");
  CreateDockBars();

  LoadStores();
  // The log pane sets its own columns.
  Step("list columns");
  InitAlarmListColumns();

  if (config_.StartWarden) LaunchWarden();

  SetRecordDrive(config_.RecDrive.empty() ? 0 : config_.RecDrive[0]);
  CheckRecordDisks();

  // From here on the library's status notifications reach this window.
  Step("InitShared");
  CIDevice::InitShared(handle_, this);

  PurgeOldLogs();
  SetTimers({TIMER_HOUSEKEEPING});

  Step("worker threads");
  workers_.Start(*this);
  std::srand(static_cast<unsigned>(std::time(nullptr)));

  SetTimers({TIMER_WARDEN_HEARTBEAT, TIMER_DISK_CHECK, TIMER_SCHEDULE_RECORD});
  Step("WM_WARDEN 0");
  PostWarden(0);

  if (GetPrivateProfileInt("PLAY", "patrol", 0, (GetAppDir() + "config.ini").c_str()) != 0)
    OnPatrolPlay();
  else
    RestoreDisplay();
  return 0;
}

void CMainFrame::LoadStores() {
  Step("LoadDevices");
  devices_.LoadDevices();
  Step("LoadSchedules");
  schedules_.LoadSchedules();
  Step("LoadTriggers");
  schedules_.LoadTriggers();
  Step("LoadGroups");
  LoadGroups();
  Step("LoadMaps");
  LoadMaps();
  Step("LoadLocalConfig");
  LoadLocalConfig();
  Step("BuildMapTree");
  BuildMapTree();
  Step("fill trees");
  FillDeviceWindows();
}

void CMainFrame::SetAppTitle(const std::string& title) {
  setWindowTitle(QString::fromStdString(title));
  if (registration_) registration_->SetTitle(title);
}

void CMainFrame::RegisterAppWindow() {
  ipc::WindowHandlers handlers;
  // The registration goes before the window, and a request still queued
  // then is dropped with the window.
  handlers.raise = QueuedRaise(this);
  // Nothing from outside the client may post to its main window.
  handlers.post = [](uint32_t, uint64_t, int64_t) { return false; };
  handlers.copyData = [](uint64_t, const std::string&) { return false; };
  registration_ = ipc::RegisterWindow(kMainFrameClass, windowTitle().toStdString(), std::move(handlers));
}

void CMainFrame::RestoreGeometry() {
  QSettings profile(QString::fromStdString(ProfileFile()), QSettings::IniFormat);
  restoreGeometry(profile.value("geometry").toByteArray());
}

void CMainFrame::RestoreDockState() {
  QSettings profile(QString::fromStdString(ProfileFile()), QSettings::IniFormat);
  restoreState(profile.value("state").toByteArray());
}

void CMainFrame::SaveGeometry() {
  QSettings profile(QString::fromStdString(ProfileFile()), QSettings::IniFormat);
  profile.setValue("geometry", saveGeometry());
  profile.setValue("state", saveState());
}

}  // namespace vimra
