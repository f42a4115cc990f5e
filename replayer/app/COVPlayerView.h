// The player's view (dialog 101): four playback panes in a 2 x 2 grid or
// one enlarged, or the record calendar in their place; below them the time
// slider and the row of seven buttons with the time text. It also runs the
// queries, the local searches and the downloads, and fills the result list,
// the time control and the calendar with what they find.
//
// The rules live in PlayerCore (playback), RecordQueryClient (queries and
// searches) and DownloadManager (downloads); this widget shows them and
// hands their workers' reports to the user-interface thread.
//
// Threads: the user-interface thread. The query worker and the download
// workers call the listener functions below; each copies what it got and
// queues it to this widget (Qt drops what is queued for a widget that is
// gone). The workers are stopped and joined first when the view goes.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DownloadManager.h"
#include "PlayerCore.h"
#include "RecordQuery.h"

class QLabel;
class QMenu;
class QTimer;
class QToolButton;

namespace vimra {
class WindowBinding;
}

namespace vimra::replayer {

class CDownLoadDlg;
class CDownLoadedDlg;
class CFileListDlg;
class CFileSpreadTable;
class CImageDlg;
class CMainFrame;
class COVMediaSlider;
class CQueryRecFileDlg;
class CTimeSectionDlg;

class COVPlayerView : public QWidget, public IRecordQueryListener, public IDownloadListener {
  Q_OBJECT
 public:
  // Control ids of the view.
  enum Ctrl {
    kPlay = 1021,
    kStop = 1013,
    kSlow = 1019,
    kFast = 1018,
    kStep = 1024,
    kSound = 1023,
    kSnapshot = 1020,
    kTimeText = 1002,
  };

  // The pages the view fills; set by the frame once they exist.
  struct Pages {
    CMainFrame* frame = nullptr;
    CFileListDlg* results = nullptr;
    CTimeSectionDlg* timeSection = nullptr;
    CQueryRecFileDlg* query = nullptr;
    CDownLoadDlg* downloading = nullptr;
    CDownLoadedDlg* downloaded = nullptr;
  };

  COVPlayerView(IAVPlayer& player, QWidget* parent = nullptr, QueryTimeouts queryTimeouts = {},
                DownloadTimeouts downloadTimeouts = {});
  ~COVPlayerView() override;

  void SetPages(const Pages& pages);
  void SetDownloadFolder(const std::string& folder) { downloadFolder_ = folder; }
  void SetCaptureFolder(const std::string& folder) { captureFolder_ = folder; }
  const std::string& DownloadFolder() const { return downloadFolder_; }
  const std::string& CaptureFolder() const { return captureFolder_; }
  void SetClientTag(uint32_t tag) { query_->SetClientTag(tag); }
  uint32_t ClientTag() const { return query_->ClientTag(); }

  // The first update: files of the command line, the position timer.
  void InitialUpdate(const std::string& commandLine);

  PlayerCore& Core() { return core_; }
  CImageDlg* PaneWidget(int i) const { return paneWidgets_[static_cast<size_t>(i)]; }
  COVMediaSlider* Slider() const { return slider_; }
  QToolButton* Button(int ctrlId) const;
  QLabel* TimeLabel() const { return timeText_; }
  CFileSpreadTable* Calendar() const { return calendar_; }
  WindowHandle Handle() const;

  // ---- Playback ---------------------------------------------------------------
  void OnButton(int ctrlId);
  void OnTimer();  // timer 1, every second
  void PlayLocalFile(const std::string& path);
  void HandOverFile(const std::string& path);
  // Message 1325: the file named by the shared block "OVPLAYER".
  void PlaySharedFile();
  // The panes (true) or the calendar.
  void ShowPanes(bool panes);
  // Message 1044.
  void SelectPane(int i);
  void Retranslate();

  // From the panes.
  void PostToView(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  void OnPaneCommand(int command);
  bool IsFullScreen() const;
  QAction* ExecMenu(QMenu* menu, const QPoint& at);
  // A pop-up menu of commands (translated with the menu's section) at a
  // point; the chosen command, 0 for none.
  struct MenuItem {
    int id;
    const char* text;
    bool checkable = false;
    bool checked = false;
  };
  int ChooseCommand(QWidget* parent, const std::vector<MenuItem>& items, int menuId, const QPoint& at);
  void PlayDraggedRow(int pane, const std::string& path);
  void PlayDroppedFile(int pane, const std::string& path);
  // Tests pick a menu's action instead of the user.
  std::function<QAction*(QMenu*)> menuHook;

  // ---- Queries, results and downloads ---------------------------------------------
  // Each shows its own failure message; false when nothing started.
  bool StartRemoteQuery(const std::string& address, const records::RecQueryRequest& request, uint16_t port);
  bool StartLocalSearch(const records::LocalSearchRequest& request);
  void CancelQuery() { query_->CancelQuery(); }
  bool QueryRunning() const { return query_->IsRunning(); }
  void StartDownload(const std::string& remotePath);
  void CancelDownload(const std::string& remotePath);
  DownloadManager& Downloads() { return *downloads_; }
  // A row of the result list; entries of a query or search also go to the
  // time control and, for a query by name or address, to the calendar.
  void AddResultRow(const records::RecFileEntry& entry, bool fromSearch);
  // Message 1329 from the calendar and the time control.
  void ClearResults();
  void UpdateResultCaptions();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // IRecordQueryListener, on the query worker.
  void OnQueryStarted(int titleKind, std::string text) override;
  void OnQueryResult(records::RecFileEntry entry) override;
  void OnQueryFinished(QueryEnd end) override;
  // IDownloadListener, on the download workers.
  void OnDownloadConnectFailed(std::string remotePath) override;
  void OnDownloadStarted(std::string remotePath) override;
  void OnDownloadEnded(std::string remotePath, DownloadEnd end, uint32_t size, std::string target) override;

  void QueryStarted(int titleKind, const std::string& text);
  void QueryFinished(const QueryEnd& end);
  void Snapshot();
  void ShowControls();
  void LayoutPanes();
  void LayoutControls();
  QRect PaneArea() const;

  PlayerCore core_;
  std::array<CImageDlg*, kPaneCount> paneWidgets_{};
  COVMediaSlider* slider_ = nullptr;
  std::array<QToolButton*, 7> buttons_{};
  QLabel* timeText_ = nullptr;
  CFileSpreadTable* calendar_ = nullptr;
  QTimer* timer_ = nullptr;
  WindowBinding* binding_ = nullptr;
  Pages pages_;
  std::string downloadFolder_;
  std::string captureFolder_;
  bool queryHasText_ = false;

  // Declared last, reset first: their workers report to the members above.
  std::unique_ptr<RecordQueryClient> query_;
  std::unique_ptr<DownloadManager> downloads_;
};

}  // namespace vimra::replayer
