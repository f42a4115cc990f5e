// The player's main window: the menu bar, the status bar with the query
// state, the work bar (query page, time-section page) docked on the left,
// the file bar (result list, downloading and downloaded pages) at the
// bottom, and the view in the middle. Full screen (the view over the whole
// screen; Escape toggles it while the player is in front), top most, the
// language switch, the folder settings, and the copied data blocks of an
// outside controller.
// User-interface thread only.
#pragma once

#include <QMainWindow>
#include <functional>
#include <map>
#include <string>

#include "OVAVPlayer.h"

class QDockWidget;
class QLabel;
class QTabWidget;

namespace vimra::replayer {

class CDownLoadDlg;
class CDownLoadedDlg;
class CFileListDlg;
class COVPlayerView;
class CQueryRecFileDlg;
class CTimeSectionDlg;
class CSystemCfgSheet;
class PlayerPage;

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int kMinWidth = 700;
  static constexpr int kMinHeight = 500;

  CMainFrame(IAVPlayer& player, const std::string& commandLine, QWidget* parent = nullptr);
  ~CMainFrame() override;

  COVPlayerView* View() const { return view_; }
  CQueryRecFileDlg* QueryPage() const { return query_; }
  CTimeSectionDlg* TimeSectionPage() const { return timeSection_; }
  CFileListDlg* ResultPage() const { return results_; }
  CDownLoadDlg* DownloadingPage() const { return downloading_; }
  CDownLoadedDlg* DownloadedPage() const { return downloaded_; }
  QDockWidget* WorkBar() const { return workBar_; }
  QDockWidget* FileBar() const { return fileBar_; }
  QTabWidget* WorkTabs() const { return workTabs_; }
  QTabWidget* FileTabs() const { return fileTabs_; }
  QLabel* QueryStatus() const { return status_; }
  QAction* Action(int id) const;
  int LanguageId() const { return languageId_; }

  void OnCommand(int id);
  bool IsFullScreenOn() const { return fullScreen_; }
  bool IsTopMost() const { return topMost_; }
  void ToggleFullScreen();
  void ToggleTopMost();
  void SwitchLanguage(int id);
  void Configure();
  // A copied block of an outside controller; false when it is not one the
  // player takes.
  bool OnCopyData(uint64_t dwData, const std::string& bytes);
  // Frame messages 1331/1332 and 1330.
  void SetQueryStatus(uint32_t textId);
  void ShowTimeSectionCaption();
  // The about box's text.
  static QString AboutText();

  // Tests answer the settings sheet (true: OK).
  std::function<bool(CSystemCfgSheet&)> configureHook;

 private:
  void BuildMenus(bool soft);
  void SetMenuTexts(int menuId);
  void UpdateChecks();
  void AddPage(QTabWidget* tabs, PlayerPage* page, const QString& icon);
  void RetranslatePages();

  IAVPlayer& player_;
  COVPlayerView* view_ = nullptr;
  CQueryRecFileDlg* query_ = nullptr;
  CTimeSectionDlg* timeSection_ = nullptr;
  CFileListDlg* results_ = nullptr;
  CDownLoadDlg* downloading_ = nullptr;
  CDownLoadedDlg* downloaded_ = nullptr;
  QDockWidget* workBar_ = nullptr;
  QDockWidget* fileBar_ = nullptr;
  QTabWidget* workTabs_ = nullptr;
  QTabWidget* fileTabs_ = nullptr;
  QLabel* status_ = nullptr;
  std::map<int, QAction*> actions_;
  bool topMost_ = false;
  bool fullScreen_ = false;
  QRect savedGeometry_;
  int languageId_ = 0;
  std::string downloadFolder_;
  std::string captureFolder_;
};

}  // namespace vimra::replayer
