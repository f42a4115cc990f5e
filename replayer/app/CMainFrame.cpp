/*
 * Builds the main window: menus from a static table, a status label, the player view as the
 * central widget, and two dock bars. One bar holds the query and time-section pages; the other
 * holds the result, downloading and downloaded lists. All menu commands pass through OnCommand,
 * which then refreshes the check marks from the window's state. A language switch retranslates the
 * menus, the pages and the bar titles. The download and capture folders are loaded at start and
 * passed to the view and the downloaded page; Configure replaces and saves them. OnCopyData routes
 * data from another process to the query page or the view.
 */
#include "CMainFrame.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>

#include "CDownLoadDlg.h"
#include "CDownLoadedDlg.h"
#include "CFileListDlg.h"
#include "COVPlayerView.h"
#include "CQueryRecFileDlg.h"
#include "CSystemCfgSheet.h"
#include "CTimeSectionDlg.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "PlayerInputs.h"
#include "ReplayerSettings.h"
#include "ReplayerStrings.h"
#include "ReplayerUi.h"

namespace vimra::replayer {

namespace {

// Every dock bar carries this id in its ctrlId property.
constexpr int kBarId = 123;
// The two negative ids mark table entries that are not commands, so they must not match any
// command id.
constexpr int kSeparator = -1;
constexpr int kLanguageMenu = -2;

struct MenuEntry {
  int id;
  const char* text;
  // Checkable entries show a check mark, which UpdateChecks sets.
  bool checkable;
};
struct MenuSpec {
  const char* title;
  std::vector<MenuEntry> entries;
};

// The menu bar. The View menu keeps the Language sub-menu at position 7 and
// its separator at 6: the client's start ("-Soft") removes both.
const std::vector<MenuSpec>& MenuTable() {
  static const std::vector<MenuSpec> table = {
      {"&System",
       {{ID_TOPMOST, "&Top most", true},
        {ID_FULLSCREEN, "&Full screen", true},
        {ID_CONFIGURE, "&Configure", false},
        {kSeparator, nullptr, false},
        {ID_APP_EXIT, "E&xit", false}}},
      {"&View",
       {{ID_VIEW_WORKBAR, "&Work bar", true},
        {ID_VIEW_FILEBAR, "&File list bar", true},
        {ID_VIEW_STATUS_BAR, "&Status bar", true},
        {kSeparator, nullptr, false},
        {ID_VIEW_TIME_SECTION, "&Time section", true},
        {ID_VIEW_QUERY, "&Query conditions", true},
        {kSeparator, nullptr, false},
        {kLanguageMenu, "&Language", false}}},
      {"&Help", {{ID_APP_ABOUT, "&About Replayer...", false}}},
  };
  return table;
}

}  // namespace

CMainFrame::CMainFrame(IAVPlayer& player, const std::string& commandLine, QWidget* parent)
    : QMainWindow(parent), player_(player) {
  setMinimumSize(kMinWidth, kMinHeight);
  setDockOptions(QMainWindow::AllowTabbedDocks | QMainWindow::AnimatedDocks);
  // Any language other than Chinese is treated as English.
  languageId_ = lang::CurrentLanguageId() == kLangChinese ? kLangChinese : kLangEnglish;
  BuildMenus(HasSoft(commandLine));
  SetMenuTexts(languageId_ == kLangChinese ? IDR_MAINFRAME_ZH : IDR_MAINFRAME);

  // The label is created with a sample text to measure its minimum width and is then cleared, so
  // status texts set later fit without resizing the bar.
  status_ = new QLabel(Tr(IDS_STATUS_WIDTH));
  status_->setMinimumWidth(status_->fontMetrics().horizontalAdvance(Tr(IDS_STATUS_WIDTH)));
  status_->clear();
  auto* message = new QLabel;
  // A disabled, stretching message label fills the status bar to the left of the status label.
  message->setEnabled(false);
  statusBar()->addWidget(message, 1);
  statusBar()->addPermanentWidget(status_);

  const PlayerFolders folders = LoadPlayerFolders();
  downloadFolder_ = folders.download;
  captureFolder_ = folders.capture;

  view_ = new COVPlayerView(player_, this);
  view_->SetDownloadFolder(downloadFolder_);
  view_->SetCaptureFolder(captureFolder_);

  workBar_ = new QDockWidget(Tr(IDS_WORK_AREA), this);
  workBar_->setObjectName("WorkBar");
  workBar_->setProperty("ctrlId", kBarId);
  workTabs_ = new QTabWidget(workBar_);
  workTabs_->setTabPosition(QTabWidget::South);
  query_ = new CQueryRecFileDlg(view_, commandLine);
  timeSection_ = new CTimeSectionDlg(view_);
  AddPage(workTabs_, query_, "");
  AddPage(workTabs_, timeSection_, "");
  workBar_->setWidget(workTabs_);
  workBar_->resize(320, 260);
  addDockWidget(Qt::LeftDockWidgetArea, workBar_);

  fileBar_ = new QDockWidget(Tr(IDS_FILE_LIST), this);
  fileBar_->setObjectName("FileBar");
  fileBar_->setProperty("ctrlId", kBarId);
  fileTabs_ = new QTabWidget(fileBar_);
  fileTabs_->setTabPosition(QTabWidget::South);
  results_ = new CFileListDlg(view_);
  downloading_ = new CDownLoadDlg(view_);
  downloaded_ = new CDownLoadedDlg(view_);
  AddPage(fileTabs_, results_, "");
  AddPage(fileTabs_, downloading_, "");
  AddPage(fileTabs_, downloaded_, "");
  // The downloaded page lists its files only once the folder is known.
  downloaded_->SetFolder(downloadFolder_);
  fileBar_->setWidget(fileTabs_);
  fileBar_->resize(330, 200);
  addDockWidget(Qt::BottomDockWidgetArea, fileBar_);

  setCentralWidget(view_);
  // The view gets every page at once, after all of them exist.
  view_->SetPages({this, results_, timeSection_, query_, downloading_, downloaded_});

  // Escape toggles full screen while the player's window is in front.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // With window context the shortcut fires only while this window is active.
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &CMainFrame::ToggleFullScreen);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::AddPage(QTabWidget* tabs, PlayerPage* page, const QString&) {
  const int index = tabs->addTab(page, page->Caption());
  // The tab index is looked up at each caption change, so the right tab is updated even if tabs
  // move.
  connect(page, &PlayerPage::captionChanged, tabs,
          [tabs, page](const QString& caption) { tabs->setTabText(tabs->indexOf(page), caption); });
  (void)index;
}

QAction* CMainFrame::Action(int id) const {
  const auto it = actions_.find(id);
  // An unknown id gives nullptr.
  return it == actions_.end() ? nullptr : it->second;
}

void CMainFrame::BuildMenus(bool soft) {
  for (const MenuSpec& spec : MenuTable()) {
    QMenu* menu = menuBar()->addMenu(spec.title);
    // Check marks are refreshed every time a menu opens.
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateChecks);
    for (const MenuEntry& e : spec.entries) {
      if (e.id == kSeparator) {
        menu->addSeparator();
      } else if (e.id == kLanguageMenu) {
        QMenu* language = menu->addMenu(e.text);
        for (const auto& [id, text] :
             {std::pair{ID_LANG_CHINESE, "&Chinese"}, std::pair{ID_LANG_ENGLISH, "&English"}}) {
          QAction* a = language->addAction(text);
          a->setCheckable(true);
          lang::SetCmdId(a, id);
          actions_[id] = a;
          // Every action routes to OnCommand with its id, captured by value.
          connect(a, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
        }
      } else {
        QAction* a = menu->addAction(e.text);
        a->setCheckable(e.checkable);
        lang::SetCmdId(a, e.id);
        actions_[e.id] = a;
        connect(a, &QAction::triggered, this, [this, id = e.id] { OnCommand(id); });
      }
    }
    // Started by the client, the player follows the client's language.
    if (soft && spec.entries.size() > 7 && spec.entries[7].id == kLanguageMenu) {
      const QList<QAction*> items = menu->actions();
      menu->removeAction(items[7]);
      menu->removeAction(items[6]);
    }
  }
}

// Menu 177 is menu 128 with "Configure download path" for "Configure".
void CMainFrame::SetMenuTexts(int menuId) {
  QAction* configure = Action(ID_CONFIGURE);
  // The Chinese menu id gets the longer built-in text. Both the text and the builtinText property
  // are set before the menu is translated.
  const QString text = menuId == IDR_MAINFRAME_ZH ? "&Configure download path" : "&Configure";
  configure->setText(text);
  configure->setProperty("builtinText", text);
  lang::TranslateMenu(menuBar(), menuId);
}

void CMainFrame::UpdateChecks() {
  Action(ID_TOPMOST)->setChecked(topMost_);
  Action(ID_FULLSCREEN)->setChecked(fullScreen_);
  Action(ID_VIEW_WORKBAR)->setChecked(workBar_->isVisible());
  Action(ID_VIEW_FILEBAR)->setChecked(fileBar_->isVisible());
  Action(ID_VIEW_STATUS_BAR)->setChecked(statusBar()->isVisible());
  const bool workShown = workBar_->isVisible();
  // Each of the two page items is checked unless its page is in front in a visible work bar.
  Action(ID_VIEW_TIME_SECTION)->setChecked(!(workShown && workTabs_->currentWidget() == timeSection_));
  Action(ID_VIEW_QUERY)->setChecked(!(workShown && workTabs_->currentWidget() == query_));
  Action(ID_LANG_CHINESE)->setChecked(languageId_ == kLangChinese);
  Action(ID_LANG_ENGLISH)->setChecked(languageId_ == kLangEnglish);
}

void CMainFrame::OnCommand(int id) {
  switch (id) {
    case ID_TOPMOST: ToggleTopMost(); break;
    case ID_FULLSCREEN: ToggleFullScreen(); break;
    case ID_CONFIGURE: Configure(); break;
    case ID_APP_EXIT: close(); break;
    case ID_VIEW_WORKBAR: workBar_->setVisible(!workBar_->isVisible()); break;
    case ID_VIEW_FILEBAR: fileBar_->setVisible(!fileBar_->isVisible()); break;
    case ID_VIEW_STATUS_BAR: statusBar()->setVisible(!statusBar()->isVisible()); break;
    case ID_VIEW_TIME_SECTION: workTabs_->setCurrentWidget(timeSection_); break;
    case ID_VIEW_QUERY: workTabs_->setCurrentWidget(query_); break;
    case ID_LANG_CHINESE: SwitchLanguage(kLangChinese); break;
    case ID_LANG_ENGLISH: SwitchLanguage(kLangEnglish); break;
    case ID_APP_ABOUT: ShowMessage(this, AboutText(), "Replayer", BoxIcon::Information); break;
    default: break;
  }
  // After any command, including an unknown id, the check marks are updated to match the new
  // state.
  UpdateChecks();
}

QString CMainFrame::AboutText() {
  return QString::asprintf("Replayer %d.%0d.%0d.%d", VIMRA_VERSION_MAJOR, VIMRA_VERSION_MINOR, VIMRA_VERSION_PATCH, 0);
}

void CMainFrame::ToggleTopMost() {
  topMost_ = !topMost_;
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, topMost_);
  if (shown) show();  // a changed flag hides the window
}

void CMainFrame::ToggleFullScreen() {
  if (!fullScreen_) {
    // Saved so the window can be restored when full screen ends.
    savedGeometry_ = geometry();
    // Leaving the maximized state first makes the frame and client measurements below those of a
    // normal window.
    showNormal();
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QRect viewRect(view_->mapToGlobal(QPoint(0, 0)), view_->size());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(1024, 768);
    // The enlarged window puts the view over the whole screen; the frame,
    // the menu and the bars lie outside it.
    const PaneRect r = FullScreenRect(
        {frame.left(), frame.top(), frame.left() + frame.width(), frame.top() + frame.height()},
        {viewRect.left(), viewRect.top(), viewRect.left() + viewRect.width(), viewRect.top() + viewRect.height()},
        screenSize.width(), screenSize.height());
    // The border sizes are the differences between the frame and client geometry. For example, a
    // 1000x800 frame at (10, 10) around a 984x762 client at (18, 40) has borders of 8 left and 30
    // top, and 16 and 38 in total. These are taken off the frame rectangle r to give the client's
    // position and size.
    const QRect target(r.left + (client.left() - frame.left()), r.top + (client.top() - frame.top()),
                       r.Width() - (frame.width() - client.width()), r.Height() - (frame.height() - client.height()));
    fullScreen_ = true;
    // Capping the maximum size keeps the window from growing past the computed size.
    setMaximumSize(target.size());
    resize(target.size());
    move(r.left, r.top);  // the frame's position
  } else {
    fullScreen_ = false;
    // The cap is lifted first so that the saved geometry and maximizing can take effect.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(savedGeometry_);
    showMaximized();
  }
  UpdateChecks();
}

void CMainFrame::SwitchLanguage(int id) {
  // Selecting the current language does nothing.
  if (id == languageId_) return;
  lang::SelectLanguage(id);
  SetMenuTexts(id == kLangChinese ? IDR_MAINFRAME_ZH : IDR_MAINFRAME);
  RetranslatePages();
  // languageId_ changes only after the menus and pages have been retranslated.
  languageId_ = id;
  UpdateChecks();
}

void CMainFrame::RetranslatePages() {
  query_->Retranslate();
  results_->Retranslate();
  downloaded_->Retranslate();
  downloading_->Retranslate();
  timeSection_->Retranslate();
  view_->Retranslate();
  workBar_->setWindowTitle(Tr(IDS_WORK_AREA));
  fileBar_->setWindowTitle(Tr(IDS_FILE_LIST));
}

void CMainFrame::Configure() {
  CSystemCfgSheet sheet(Q(downloadFolder_), Q(captureFolder_), this);
  // When configureHook is set, it replaces the modal dialog and decides whether the sheet counts
  // as accepted.
  const bool ok = configureHook ? configureHook(sheet) : sheet.exec() == QDialog::Accepted;
  if (!ok) return;
  // An empty folder leaves the current one in place. A new download folder also relists the
  // downloaded page and is saved.
  if (const std::string download = S(sheet.DownloadFolder()); !download.empty()) {
    downloadFolder_ = download;
    view_->SetDownloadFolder(download);
    downloaded_->SetFolder(download);
    SaveDownloadFolder(download);
  }
  if (const std::string capture = S(sheet.CaptureFolder()); !capture.empty()) {
    captureFolder_ = capture;
    view_->SetCaptureFolder(capture);
    SaveCaptureFolder(capture);
  }
}

bool CMainFrame::OnCopyData(uint64_t dwData, const std::string& bytes) {
  // Empty data is refused whatever its tag, and an unknown tag also returns false.
  if (bytes.empty()) return false;
  if (dwData == COPYDATA_REC_SERVER) {
    query_->ApplyServerInfo(DecodeRecServerInfo(bytes));
    return true;
  }
  if (dwData == COPYDATA_CLIENT_TAG) {
    view_->SetClientTag(*DecodeClientTag(bytes));
    return true;
  }
  return false;
}

void CMainFrame::SetQueryStatus(uint32_t textId) { status_->setText(Tr(textId)); }

void CMainFrame::ShowTimeSectionCaption() {
  // Sets the time-section tab text directly from the string table.
  workTabs_->setTabText(workTabs_->indexOf(timeSection_), Tr(IDS_TIME_SECTION));
}

}  // namespace vimra::replayer
