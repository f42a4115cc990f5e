// The docked panes in their three tabbed bars, the main view's tabs, the
// two list panes' columns, and the pane layout of config.ini [LAYOUT].
//
// Panes whose windows come with later parts of the client are empty
// placeholders here; each of those parts puts its window in its place.
#include <QHeaderView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <cstdlib>

#include "CLogListCtrl.h"
#include "CMainFrame.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "Profile.h"
#include "Skin.h"
#include "SmallWindows.h"
#include "Util.h"

namespace vimra {

namespace {

QString Lang(uint32_t id) { return QString::fromStdString(lang::GetLangString(id)); }

QTreeWidget* ReportList(const char* name, int ctrlId, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  lang::SetCtrlId(list, ctrlId);
  list->setRootIsDecorated(false);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setAlternatingRowColors(true);
  return list;
}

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
  mapTree_ = new PlaceholderPane("CMapTree", this);
  lang::SetCtrlId(mapTree_, 20004);
  emapView_ = new PlaceholderPane("CElectroMapView", this);
  lang::SetCtrlId(emapView_, 20001);
  deviceState_ = CreateDeviceState();
  explorer_ = new CExplorerWnd(this);
  logList_ = new CLogListCtrl(this);
  lang::SetCtrlId(logList_, 20006);
  alarmList_ = ReportList("COV_ListCtrl", 20005, this);
  popWnd_ = new PlaceholderPane("CPopWndPane", this);
  popWnd_->hide();
  for (auto& popup : popups_) {
    popup = new PlaceholderPane("CPopPlayer", this);
    popup->hide();
  }
  for (auto& page : tabPages_) {
    page = new PlaceholderPane("CVideoPaneContainer", this);
    page->hide();
  }
  ptzBar_ = new PlaceholderPane("CPTZBar", this);
  view_ = new COV_SentinelView(this);
  setCentralWidget(view_);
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
      p.bar->AddPage(window, p.titleText ? Lang(p.titleText) : QString("PTZ"), LoadSkinIcon(p.icon));
    }
  };
  for (QWidget* w : std::initializer_list<QWidget*>{ptzBar_, groupTree_, deviceTree_, mapTree_, logList_, alarmList_})
    add(w);
  for (CDockPageBar* bar : {groupBar_, deviceBar_, listBar_}) {
    bar->ActivatePage(bar->Pages()->widget(0));
    bar->show();
  }
  resizeDocks({groupBar_, deviceBar_}, {240, 240}, Qt::Horizontal);
  resizeDocks({groupBar_, deviceBar_, listBar_}, {100, 100, 200}, Qt::Vertical);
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
    const auto table = PaneTable();
    auto it = std::find_if(table.begin(), table.end(), [&](const PaneInfo& p) { return p.window == window; });
    if (it == table.end()) return;
    bar->AddPage(window, it->titleText ? Lang(it->titleText) : QString("PTZ"), LoadSkinIcon(it->icon));
  }
  bar->ActivatePage(window);
  if (!bar->isVisible()) bar->show();
}

void CMainFrame::RestoreLayout() {
  // The main view's tabs: the screens, then the device state, the map and
  // the device web page.
  const int n = screens_.count;
  for (int i = 0; i < n; ++i) {
    QString caption = i > 0 ? QString::number(i + 1) : n > 1 ? Lang(153) + "-1" : Lang(153);
    view_->AddPaneTab(i == 0 ? screens_.panes[0] : tabPages_[i - 1], caption, -1);
  }
  view_->AddPaneTab(deviceState_, Lang(293), -1);
  view_->AddPaneTab(emapView_, Lang(130), -1);
  view_->AddPaneTab(explorer_, Lang(279), -1);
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
  if (hidden("tool bar")) toolBar_->hide();
}

void CMainFrame::WriteLayout() {
  const std::string ini = GetAppDir() + "config.ini";
  for (const PaneInfo& p : PaneTable())
    WritePrivateProfileString("LAYOUT", p.layoutKey, IsPaneShown(p.window, p.bar) ? "1" : "0", ini.c_str());
  WritePrivateProfileString("LAYOUT", "tool bar", toolBar_->isVisible() ? "1" : "0", ini.c_str());
}

bool CMainFrame::ShownMap(uint32_t*, uint32_t*) const {
  // The electronic map view comes with the map part; until then no map shows.
  return false;
}

void CMainFrame::InitAlarmListColumns() {
  SetColumns(alarmList_,
             {{Lang(170), 150}, {Lang(171), 200}, {Lang(169), 150}, {Lang(179), 200}, {Lang(173) + Lang(175), 300}},
             57);
}

}  // namespace vimra
