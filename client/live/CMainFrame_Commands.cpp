// The menu and the toolbar from one table of commands (id, menu, text; the
// toolbar's buttons with their skin pictures), the dispatch of a command by
// its id, the check marks, and the frame's own commands: the play modes,
// the language switch with the retranslation of the frame, the monitor
// set-up, configuration export and import, the system lock and the About
// box. The language pack re-texts the menu by command id.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>

#include "CConfigExport.h"
#include "CDeviceList.h"
#include "CDragTreeCtrl.h"
#include "CLogListCtrl.h"
#include "CMainFrame.h"
#include "CPopWndPane.h"
#include "CVideoPane.h"
#include "FrameCommands.h"
#include "FrameMessages.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "Login.h"
#include "Profile.h"
#include "SmallWindows.h"
#include "Util.h"

namespace vimra {

namespace {

// One row of the menu table. The menu and submenu texts are the keys that gather rows into menus,
// so rows of the same menu must spell it exactly alike.
struct MenuItem {
  const char* menu;     // top-level menu
  const char* submenu;  // pop-up inside it, or null
  int id;
  const char* text;
};

// Menu 128 in its order. The Chinese resource's extra items (the language
// sub-menu, the monitor set-up and the three server tools) are in the one
// menu here; 32951 stands for the About item.
constexpr MenuItem kMenu[] = {
    {"&System", nullptr, 32857, "Switch User(&S)"},
    {"&View", nullptr, 59392, "ToolBar(&T)"},
    {"&View", nullptr, 32806, "Device Browse(&D)"},
    {"&View", nullptr, 32809, "Map Browse(&M)"},
    {"&View", nullptr, 32804, "Alarm List(&A)"},
    {"&View", nullptr, 32803, "Log List(&L)"},
    {"&View", nullptr, 32856, "PTZ(&P)"},
    {"&View", nullptr, 32805, "Group Browse(&G)"},
    {"&Configuration", nullptr, 32792, "Time Schedule(&T)"},
    {"&Configuration", nullptr, 32794, "Event Configuration(&E)"},
    {"&Configuration", nullptr, 32789, "Local Configuration(&L)"},
    {"&Configuration", nullptr, 32823, "Device Configuration(&D)"},
    {"&Configuration", nullptr, 32943, "Configuration Export/Import(&E)"},
    {"&Configuration", "&Language", 32948, "English"},
    {"&Configuration", "&Language", 32949, "Simplified Chinese"},
    {"&Play Modes", nullptr, ID_FREE_PLAY, "Free Play(&F)"},
    {"&Play Modes", nullptr, ID_PATROL_PLAY, "Patrol Play(&P)"},
    {"&Manage Tool", nullptr, 32820, "User Management(&U)"},
    {"&Manage Tool", nullptr, 32812, "Log Management(&L)"},
    {"&Manage Tool", nullptr, 32988, "Monitor Settings(&M)"},
    {"&Manage Tool", nullptr, 32815, "Replay Tool(&R)"},
    {"&Manage Tool", nullptr, 32816, "Search Tool(&S)"},
    {"&Manage Tool", nullptr, 32962, "Relay Server"},
    {"&Manage Tool", nullptr, 32961, "File Server"},
    {"&Manage Tool", nullptr, 32989, "Device Time Synchronisation"},
    {"&Help", nullptr, 32951, "About  Vimra(&A)..."},
};

// A toolbar command and the skin item that CToolbarEx::AddButton draws for it.
struct ToolButton {
  int id;
  int skinItem;
};

// The toolbar's 18 buttons in order, each with its picture.
constexpr ToolButton kToolbar[] = {{32806, 89}, {32809, 92}, {32805, 90}, {32856, 94}, {32803, 91}, {32804, 88},
                                   {32828, 78}, {32829, 79}, {32832, 80}, {32833, 81}, {32834, 82}, {32835, 83},
                                   {32849, 84}, {32850, 85}, {32852, 86}, {32853, 93}, {32836, 58}, {32951, 87}};

// Commands on neither menu nor toolbar.
constexpr int kLockSystem = 32996;

// Pane counts of the toolbar's layout commands.
constexpr std::pair<int, int> kLayoutCommands[] = {{32828, 1},  {32829, 4},  {32832, 6},  {32833, 8}, {32834, 9},
                                                   {32835, 16}, {32849, 20}, {32850, 25}, {32852, 36}};

// The commands whose actions are checkable; UpdateCommandUI sets their marks from the frame's
// state. The layout commands and 32853 are not here, so they carry no mark.
constexpr int kCheckedCommands[] = {59392, 32806,        32809,          32805, 32856, 32804,
                                    32803, ID_FREE_PLAY, ID_PATROL_PLAY, 32948, 32949};

// The window title for each language; SetLanguage also writes it to config.ini for the next start.
constexpr char kEnglishTitle[] = "Surveillance system";
constexpr char kChineseTitle[] = "监控管理平台";

}  // namespace

// Builds one QAction per command id before the menu bar and toolbar exist. Because menu rows are
// added first, a command on both menu and toolbar gets its menu text, and toolbar-only commands
// get an empty text.
void CMainFrame::CreateActions() {
  auto add = [this](int id, const QString& text) {
    // A repeated id keeps its first action. For example, 32806 comes from kMenu and again from
    // kToolbar, so the toolbar button shares the menu item's action and its check mark.
    if (actions_.count(id)) return;
    auto* action = new QAction(text, this);
    lang::SetCmdId(action, id);
    for (int checked : kCheckedCommands)
      if (checked == id) action->setCheckable(true);
    // Every trigger runs through OnCommand, the same path SendCommand takes, so check marks are
    // refreshed however a command arrives.
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    actions_[id] = action;
  };
  for (const MenuItem& m : kMenu) add(m.id, QString::fromUtf8(m.text));
  for (const ToolButton& b : kToolbar) add(b.id, QString());
  // The lock command is on neither the menu nor the toolbar; adding it to the window puts it in
  // the window's own action list.
  add(kLockSystem, QString());
  addAction(actions_[kLockSystem]);
}

// Null for any id that CreateActions did not make.
QAction* CMainFrame::Action(int id) const {
  auto it = actions_.find(id);
  return it == actions_.end() ? nullptr : it->second;
}

// Menus appear in the order their first row appears in kMenu. Submenus are keyed as
// "menu|submenu", for example "&Configuration|&Language", so equal submenu names under different
// menus stay apart. Returns false only when no menu was made, which OnCreate treats as fatal.
bool CMainFrame::CreateMenuBar() {
  CreateActions();
  QMenuBar* bar = menuBar();
  std::map<std::string, QMenu*> menus;
  for (const MenuItem& m : kMenu) {
    QMenu*& menu = menus[m.menu];
    if (!menu) {
      menu = bar->addMenu(QString::fromUtf8(m.menu));
      // Check marks are refreshed just before a menu opens, so they follow pane or mode changes
      // made elsewhere.
      connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
    }
    QMenu* target = menu;
    if (m.submenu) {
      QMenu*& sub = menus[std::string(m.menu) + "|" + m.submenu];
      if (!sub) sub = menu->addMenu(QString::fromUtf8(m.submenu));
      target = sub;
    }
    target->addAction(actions_[m.id]);
  }
  return !menus.empty();
}

// Succeeds only when the toolbar ends up with exactly the 18 actions of kToolbar; a button that
// AddButton drops or adds makes creation fail.
bool CMainFrame::CreateToolBar() {
  toolBar_ = new CToolbarEx(this);
  addToolBar(toolBar_);
  for (const ToolButton& b : kToolbar) toolBar_->AddButton(actions_[b.id], b.skinItem);
  return toolBar_->actions().size() == static_cast<qsizetype>(std::size(kToolbar));
}

// Layout commands are looked up in their table first and are absent from the switch, so each id is
// handled once. For example, 32834 calls OnSetLayout(9). An id matching nothing does nothing, but
// the check marks are still refreshed.
void CMainFrame::OnCommand(int id) {
  for (const auto& [command, panes] : kLayoutCommands)
    if (command == id) OnSetLayout(panes);
  switch (id) {
    // Flips the toolbar: a hidden toolbar gets setVisible(true), and a shown one gets false.
    case 59392: toolBar_->setVisible(toolBar_->isHidden()); break;
    case 32806: OnTogglePane(deviceTree_); break;
    case 32809: OnTogglePane(mapTree_); break;
    case 32805: OnTogglePane(groupTree_); break;
    case 32856: OnTogglePane(ptzBar_); break;
    case 32804: OnTogglePane(AlarmList()); break;
    case 32803: OnTogglePane(LogList()); break;
    case 32853: OnTogglePlayerBars(); break;
    case 32857: OnSwitchUser(); break;
    case 32789: OnLocalConfig(); break;
    case 32792: OnTimeSchedule(); break;
    case 32794: OnEventConfig(); break;
    case 32823: OnDeviceConfig(nullptr); break;
    case 32820: OnUserManage(); break;
    case 32812: OnLogManage(); break;
    case 32943: OnConfigExport(); break;
    case 32948: OnLanguageEnglish(); break;
    case 32949: OnLanguageChinese(); break;
    case ID_FREE_PLAY: OnFreePlay(); break;
    case ID_PATROL_PLAY: OnPatrolPlay(); break;
    case 32988: OnMonitorSetup(); break;
    case kLockSystem: OnLockSystem(); break;
    case 32836: OnBroadcast(); break;
    case 32815: OnReplayTool(); break;
    case 32816: OnSearchTool(); break;
    case 32962: OnRelayServer(); break;
    case 32961: OnDepotServer(); break;
    case 32989: OnChronoTool(); break;
    case 32951: OnAbout(); break;
  }
  UpdateCommandUI();
}

// Does nothing before CreateActions has run or after the close steps. A pane that FindPane does
// not know keeps its mark as it was.
void CMainFrame::UpdateCommandUI() {
  if (actions_.empty() || closed_) return;
  auto check = [this](int id, bool on) {
    if (QAction* a = Action(id)) a->setChecked(on);
  };
  check(59392, !toolBar_->isHidden());
  for (const auto& [id, window] : std::initializer_list<std::pair<int, QWidget*>>{{32806, deviceTree_},
                                                                                  {32809, mapTree_},
                                                                                  {32805, groupTree_},
                                                                                  {32856, ptzBar_},
                                                                                  {32804, AlarmList()},
                                                                                  {32803, LogList()}}) {
    // The pane's mark follows IsPaneShown for its docking bar, the same test OnTogglePane relies
    // on.
    if (const auto p = FindPane(window)) check(id, IsPaneShown(p->window, p->bar) != 0);
  }
  check(ID_FREE_PLAY, playMode_ == FreePlay);
  check(ID_PATROL_PLAY, playMode_ == PatrolPlay);
  // The built-in texts are English: without a chosen language English is marked.
  check(32948, lang::CurrentLanguageId() != 2052);
  check(32949, lang::CurrentLanguageId() == 2052);
}

void CMainFrame::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

// ---- play modes -------------------------------------------------------------------

void CMainFrame::OnFreePlay() { SwitchPlayMode(*this, FreePlay); }

// Unlike free play, this switch is named through Step, since it also runs during creation when
// config.ini asks for patrol.
void CMainFrame::OnPatrolPlay() {
  Step("OnPatrolPlay");
  SwitchPlayMode(*this, PatrolPlay);
}

// The value packs screen × 10 + slot, so 23 means screen 2, slot 3. The step runs only when that
// screen exists and has a pane; the answer is -1 in every case.
int CMainFrame::GotoPatrolSlot(int value, int move) {
  const int screen = value / 10, slot = value % 10;
  if (screen >= 0 && screen < screens_.count && screens_.panes[screen]) PatrolStep(screen, move, slot);
  return -1;
}

// ---- language -----------------------------------------------------------------------

void CMainFrame::OnLanguageEnglish() { SetLanguage(1033, kEnglishTitle); }

void CMainFrame::OnLanguageChinese() { SetLanguage(2052, kChineseTitle); }

// Choosing the language already in use changes nothing. Otherwise the order is: select the pack,
// retitle the window, store the title, then re-text every part of the frame.
void CMainFrame::SetLanguage(int languageId, const char* title) {
  if (lang::CurrentLanguageId() == languageId) return;
  // Without a file for the language the texts stay, but the title and the
  // name of the next start follow the choice.
  lang::SelectLanguage(languageId);
  SetAppTitle(title);
  // The title is kept under STRING/Client in config.ini in the program folder.
  WritePrivateProfileString("STRING", "Client", title, (GetAppDir() + "config.ini").c_str());
  RetranslateFrame();
}

// The menu is re-texted as resource 128, matched by the command ids set in CreateActions; the PTZ
// bar and the device-state dialog are re-texted as dialogs 250 and 267.
void CMainFrame::RetranslateFrame() {
  lang::TranslateMenu(menuBar(), 128);
  lang::TranslateDialog(ptzBar_, 250);
  lang::TranslateDialog(deviceState_, 267);
  if (deviceStateWnd_) deviceStateWnd_->List()->RefreshTexts();
  if (dragTree_) dragTree_->RefreshTexts();
  // Pane titles with text 0 (the PTZ page) are left as they are.
  for (const PaneInfo& p : PaneTable())
    if (p.titleText) p.bar->SetPageTitle(p.window, lang::LangText(p.titleText));
  RetitleAlarmListColumns();
  RetitleLogListColumns();
  RetitleViewTabs();
  TranslateScreens();
}

// Announcing a change over every column makes the header view fetch all titles again from the
// model.
void CMainFrame::RetitleLogListColumns() {
  // The pane's model asks the language pack for its column titles.
  emit logList_->Model()->headerDataChanged(Qt::Horizontal, 0, logList_->Model()->columnCount(QModelIndex()) - 1);
}

// The fifth title joins two language texts. The loop stops at the list's column count or at 5,
// whichever is smaller, so a list with fewer columns is fine.
void CMainFrame::RetitleAlarmListColumns() {
  const QString titles[] = {lang::LangText(170), lang::LangText(171), lang::LangText(169), lang::LangText(179),
                            lang::LangText(173) + lang::LangText(175)};
  QTreeWidgetItem* header = alarmList_->headerItem();
  for (int i = 0; i < alarmList_->columnCount() && i < 5; ++i) header->setText(i, titles[i]);
}

// Only the first screen's pane, the e-map view and the device-state window have a pop-out title;
// the held window decides which one is used.
QString CMainFrame::PopOutTitle(QWidget* window) const {
  if (!window) return QString();
  if (screens_.count > 0 && window == screens_.panes[0]) return lang::LangText(153);
  if (window == emapView_) return lang::LangText(130);
  if (window == deviceState_) return lang::LangText(293);
  return QString();
}

// Tabs are matched by the widget they hold; a tab holding anything else keeps its caption. The
// first screen's caption is rebuilt from the current screen count.
void CMainFrame::RetitleViewTabs() {
  if (!view_) return;
  CGuiTabWnd* tabs = view_->TabWnd();
  for (int i = 0; i < tabs->count(); ++i) {
    QWidget* w = tabs->widget(i);
    if (screens_.count > 0 && w == screens_.panes[0])
      tabs->SetTabCaption(i, QString::fromStdString(ScreenTabCaption(0, screens_.count)));
    else if (w == deviceState_)
      tabs->SetTabCaption(i, lang::LangText(293));
    else if (w == emapView_)
      tabs->SetTabCaption(i, lang::LangText(130));
    else if (w == explorer_)
      tabs->SetTabCaption(i, lang::LangText(279));
  }
  // The pop-out window is retitled only while it is visible.
  if (popWnd_->isVisible()) popWnd_->setWindowTitle(PopOutTitle(PopOutHeldWindow()));
}

// ---- monitors, configuration packages, lock -------------------------------------------

void CMainFrame::OnMonitorSetup() { RunMonitorSetup(*this); }

void CMainFrame::OnConfigExport() {
  // The dialog asks for the rights of its two halves itself.
  CConfigExport dialog(this);
  dialog.exec();
}

// Reached only through the window-level action made in CreateActions, or through SendCommand.
void CMainFrame::OnLockSystem() { RunLockDialog(this); }

}  // namespace vimra
