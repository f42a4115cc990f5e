// The docked panes in their three tabbed bars, the main view's tabs, the
// two list panes' columns, the pane layout of config.ini [LAYOUT], the View
// menu's pane toggles, the toolbar's pane counts, and the configuration and
// management commands that open other parts' dialogs.
#include <QHeaderView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>

#include "CLogListCtrl.h"
#include "CMainFrame.h"
#include "CPopWndPane.h"
#include "CVideoPane.h"
#include "COV_SentinelApp.h"
#include "Clock.h"
#include "FrameCommands.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "Login.h"
#include "Profile.h"
#include "Skin.h"
#include "SmallWindows.h"
#include "UserRight.h"
#include "Util.h"

namespace vimra {

namespace {

void SetColumns(QTreeWidget* list, const std::vector<std::pair<QString, int>>& columns, int iconItem) {
  QStringList titles;
  for (const auto& c : columns) titles << c.first;
  list->setHeaderLabels(titles);
  list->header()->setDefaultAlignment(Qt::AlignCenter);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) list->setColumnWidth(i, columns[i].second);
  list->setIconSize(QSize(16, 16));
  list->setProperty("rowIcon", QVariant::fromValue(LoadSkinIcon(iconItem)));
}

}  // namespace

void CMainFrame::CreatePanes() {
  deviceTree_ = CreateDeviceTree();
  lang::SetCtrlId(deviceTree_, 20002);
  groupTree_ = CreateGroupTree();
  lang::SetCtrlId(groupTree_, 20003);
  mapTree_ = CreateMapTree();
  lang::SetCtrlId(mapTree_, 20004);
  emapView_ = CreateMapView();
  lang::SetCtrlId(emapView_, 20001);
  deviceState_ = CreateDeviceState();
  explorer_ = new CExplorerWnd(this);
  logList_ = new CLogListCtrl(this);
  lang::SetCtrlId(logList_, 20006);
  alarmList_ = CreateAlarmList();
  popWnd_ = new CPopWndPane(this);
  popWnd_->hide();
  CreatePopups();
  for (auto& page : tabPages_) page = new CVideoPaneContainer(this);
  ptzBar_ = CreatePtzBar();
  view_ = new COV_SentinelView(this);
  setCentralWidget(view_);
}

QWidget* CMainFrame::AlarmList() const { return alarmList_; }

QWidget* CMainFrame::LogList() const { return logList_; }

std::optional<CMainFrame::PaneInfo> CMainFrame::FindPane(QWidget* window) const {
  for (const PaneInfo& p : PaneTable())
    if (p.window == window) return p;
  return std::nullopt;
}

std::vector<CMainFrame::PaneInfo> CMainFrame::PaneTable() const {
  return {{deviceTree_, deviceBar_, 129, 60, "device tree"}, {mapTree_, deviceBar_, 131, 71, "map tree"},
          {groupTree_, groupBar_, 139, 67, "group tree"},    {ptzBar_, groupBar_, 0, 72, "ptz bar"},
          {alarmList_, listBar_, 132, 56, "alarm list"},     {logList_, listBar_, 133, 69, "log list"}};
}

void CMainFrame::CreateDockBars() {
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
  groupBar_ = new CDockPageBar(50000, QString(), this);
  deviceBar_ = new CDockPageBar(50001, QString(), this);
  listBar_ = new CDockPageBar(50002, QString(), this);
  addDockWidget(Qt::LeftDockWidgetArea, groupBar_);
  addDockWidget(Qt::LeftDockWidgetArea, deviceBar_);
  addDockWidget(Qt::BottomDockWidgetArea, listBar_);
  // Pages in their order: PTZ and group tree, device tree and map tree, log
  // list and alarm list.
  auto add = [this](QWidget* window) {
    for (const PaneInfo& p : PaneTable()) {
      if (p.window != window) continue;
      p.bar->AddPage(window, p.titleText ? lang::LangText(p.titleText) : QString("PTZ"), LoadSkinIcon(p.icon));
    }
  };
  for (QWidget* w : std::initializer_list<QWidget*>{ptzBar_, groupTree_, deviceTree_, mapTree_, logList_, alarmList_})
    add(w);
  for (CDockPageBar* bar : {groupBar_, deviceBar_, listBar_}) {
    bar->ActivatePage(bar->Pages()->widget(0));
    bar->show();
    // The View menu's check marks follow the bars however they change.
    connect(bar, &QDockWidget::visibilityChanged, this, [this] { UpdateCommandUI(); });
  }
  resizeDocks({groupBar_, deviceBar_}, {240, 240}, Qt::Horizontal);
  // The two left bars share their height in this proportion as the window
  // grows: on a full-HD screen the PTZ pane shows all of its controls.
  resizeDocks({groupBar_, deviceBar_, listBar_}, {groupBar_->sizeHint().height(), 200, 200}, Qt::Vertical);
}

int CMainFrame::IsPaneShown(QWidget* window, CDockPageBar* bar) const {
  if (window->isVisible()) return 1;
  return bar->isVisible() && bar->HasPage(window) ? 1 : 0;
}

void CMainFrame::ShowDockedPane(QWidget* window, CDockPageBar* bar, bool show) {
  if (!show) {
    bar->RemovePage(window);
    return;
  }
  if (!bar->HasPage(window)) {
    const auto p = FindPane(window);
    if (!p) return;
    bar->AddPage(window, p->titleText ? lang::LangText(p->titleText) : QString("PTZ"), LoadSkinIcon(p->icon));
  }
  bar->ActivatePage(window);
  if (!bar->isVisible()) bar->show();
}

void CMainFrame::RestoreLayout() {
  // The main view's tabs: the screens, then the device state, the map and
  // the device web page.
  const int n = screens_.count;
  for (int i = 0; i < n; ++i)
    view_->AddPaneTab(i == 0 ? static_cast<QWidget*>(screens_.panes[0]) : tabPages_[i - 1],
                      QString::fromStdString(ScreenTabCaption(i, n)), -1);
  view_->AddPaneTab(deviceState_, lang::LangText(293), -1);
  view_->AddPaneTab(emapView_, lang::LangText(130), -1);
  view_->AddPaneTab(explorer_, lang::LangText(279), -1);
  if (n > 0 && view_->TabWnd()->HasTab(screens_.panes[0])) view_->TabWnd()->ActivateTab(screens_.panes[0]);

  RestoreDockState();

  // A pane stored as "0" (or as a text that does not start with a number)
  // starts hidden; an empty or missing value keeps it.
  const std::string ini = GetAppDir() + "config.ini";
  auto hidden = [&ini](const char* key) {
    char value[16];
    return GetPrivateProfileString("LAYOUT", key, "", value, sizeof value, ini.c_str()) > 0 && std::atoi(value) == 0;
  };
  const auto table = PaneTable();
  for (const char* key : {"group tree", "ptz bar", "device tree", "map tree", "alarm list", "log list"}) {
    for (const PaneInfo& p : table)
      if (std::string(p.layoutKey) == key && hidden(key)) ShowDockedPane(p.window, p.bar, false);
  }
  if (hidden("tool bar")) SendCommand(59392);
  UpdateCommandUI();
}

void CMainFrame::WriteLayout() {
  const std::string ini = GetAppDir() + "config.ini";
  for (const PaneInfo& p : PaneTable())
    WritePrivateProfileString("LAYOUT", p.layoutKey, IsPaneShown(p.window, p.bar) ? "1" : "0", ini.c_str());
  WritePrivateProfileString("LAYOUT", "tool bar", toolBar_->isVisible() ? "1" : "0", ini.c_str());
}

void CMainFrame::InitAlarmListColumns() {
  SetColumns(alarmList_,
             {{lang::LangText(170), 150},
              {lang::LangText(171), 200},
              {lang::LangText(169), 150},
              {lang::LangText(179), 200},
              {lang::LangText(173) + lang::LangText(175), 300}},
             57);
}

}  // namespace vimra

namespace vimra {

// ---- View menu, pane counts -------------------------------------------------------------

void CMainFrame::OnTogglePane(QWidget* window) {
  const auto p = FindPane(window);
  if (!p) return;
  // A page that is not the bar's current one is not visible: it is shown.
  ShowDockedPane(p->window, p->bar, !window->isVisible());
}

void CMainFrame::OnSetLayout(int paneCount) {
  if (!CheckUserRight(RightLayout, 1)) return;
  bool activate = false;
  const int screen = CommandScreen(CurrentViewTab(), screens_.count, &activate);
  if (screen < 0 || !screens_.panes[screen]) return;
  if (activate && view_->TabWnd()->HasTab(screens_.panes[0])) view_->TabWnd()->ActivateTab(screens_.panes[0]);
  SetLayout(screen, paneCount);
}

void CMainFrame::OnTogglePlayerBars() {
  bool activate = false;
  const int screen = CommandScreen(CurrentViewTab(), screens_.count, &activate);
  if (screen < 0 || !screens_.panes[screen]) return;
  if (activate && view_->TabWnd()->HasTab(screens_.panes[0])) view_->TabWnd()->ActivateTab(screens_.panes[0]);
  ShowPlayerBars(screen, !PlayerBarsShown(screen));
}

// ---- switch user, configuration and management ------------------------------------------

void CMainFrame::OnSwitchUser() {
  if (!RunLoginDialog(LoginMode::kSwitchUser, this)) return;
  const std::string login = lang::GetLangString(157);
  AddOperationLog({NowSeconds(), theApp.m_strCurUser, login, theApp.m_strCurUser + " " + login});
  // A user who may not change the window state gets a window on top.
  const bool onTop = !CheckUserRight(RightWindowState, 0);
  if (onTop != bool(windowFlags() & Qt::WindowStaysOnTopHint)) {
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown) show();  // a changed flag hides the window
  }
}

void CMainFrame::OnTimeSchedule() {
  if (!CheckUserRight(RightScheduleConfig, 1)) return;
  RunScheduleDialog();
  // Whatever button closed the dialog, its changes are in the list.
  schedules_.SaveSchedule();
}

void CMainFrame::OnEventConfig() {
  if (!CheckUserRight(RightLinkageConfig, 1)) return;
  RunAlarmLinkageDialog();
  schedules_.SaveTrigger();
}

void CMainFrame::OnDeviceConfig(CIDevice* device) {
  if (!CheckUserRight(RightDeviceConfig, 1)) return;
  RunDeviceConfigPane(device);
}

void CMainFrame::OnUserManage() { RunUserManageCommand(this); }

void CMainFrame::OnLogManage() { RunLogManageCommand(this); }

}  // namespace vimra
