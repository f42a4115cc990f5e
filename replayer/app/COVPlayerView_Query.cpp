// The view's queries, result rows and downloads. The workers' reports
// arrive on their threads and are queued, as owned copies, to this widget.
#include <QMetaObject>

#include "CDownLoadDlg.h"
#include "CDownLoadedDlg.h"
#include "CFileListDlg.h"
#include "CFileSpreadTable.h"
#include "CMainFrame.h"
#include "COVPlayerView.h"
#include "CQueryRecFileDlg.h"
#include "CTimeSectionDlg.h"
#include "ReplayerUi.h"

namespace vimra::replayer {

// Refused shows nothing here; connect and send failures show their notice, and only Started
// returns true.
bool COVPlayerView::StartRemoteQuery(const std::string& address, const records::RecQueryRequest& request,
                                     uint16_t port) {
  switch (query_->StartRemoteQuery(address, request, port)) {
    case QueryStart::Started: return true;
    case QueryStart::Refused: return false;
    case QueryStart::ConnectFailed: ShowNotice(this, IDS_CONNECT_FAILED); return false;
    case QueryStart::SendFailed: ShowNotice(this, IDS_SEND_QUERY_FAILED); return false;
  }
  // Reached only for a value outside the enum.
  return false;
}

bool COVPlayerView::StartLocalSearch(const records::LocalSearchRequest& request) {
  return query_->StartLocalSearch(request);
}

// Runs on the query worker: the text is moved into the queued call, so the user-interface thread
// works on its own copy.
void COVPlayerView::OnQueryStarted(int titleKind, std::string text) {
  QMetaObject::invokeMethod(
      this, [this, titleKind, text = std::move(text)] { QueryStarted(titleKind, text); }, Qt::QueuedConnection);
}

void COVPlayerView::OnQueryResult(records::RecFileEntry entry) {
  QMetaObject::invokeMethod(
      this, [this, entry = std::move(entry)] { AddResultRow(entry, true); }, Qt::QueuedConnection);
}

void COVPlayerView::OnQueryFinished(QueryEnd end) {
  QMetaObject::invokeMethod(
      this, [this, end] { QueryFinished(end); }, Qt::QueuedConnection);
}

// titleKind 0 is a query without text; 1 heads the calendar with the device address, any other
// value with the device name. Only queries with text fill the calendar.
void COVPlayerView::QueryStarted(int titleKind, const std::string& text) {
  queryHasText_ = titleKind != 0;
  if (pages_.results) pages_.results->BeginQuery();
  if (pages_.timeSection) pages_.timeSection->BeginQuery();
  if (queryHasText_) calendar_->Reset(titleKind == 1 ? IDS_DEVICE_ADDRESS : IDS_DEVICE_NAME, text);
  if (pages_.frame) pages_.frame->SetQueryStatus(IDS_QUERYING);
}

void COVPlayerView::QueryFinished(const QueryEnd& end) {
  if (pages_.results) pages_.results->EndQuery();
  if (pages_.timeSection) pages_.timeSection->EndQuery();
  calendar_->Finish();
  // Only a query with text swaps the panes for the calendar when it ends.
  if (queryHasText_) ShowPanes(false);
  if (pages_.frame) {
    pages_.frame->SetQueryStatus(IDS_QUERY_DONE);
    pages_.frame->ShowTimeSectionCaption();
  }
  // The query page goes back to idle after the other pages have been closed off.
  if (pages_.query) pages_.query->SetIdle();
  // The connection notice comes last, after every page shows the query as done.
  if (end.ShowConnectionFailure()) ShowNotice(this, IDS_CONNECT_FAILED);
}

// Rows not from a query or search (fromSearch false) go only to the result list.
void COVPlayerView::AddResultRow(const records::RecFileEntry& entry, bool fromSearch) {
  if (pages_.results) pages_.results->AddRow(entry);
  if (!fromSearch) return;
  if (pages_.timeSection) pages_.timeSection->AddEntry(entry);
  // The calendar takes rows only while the current query has a text.
  if (queryHasText_) calendar_->Add(entry);
}

void COVPlayerView::ClearResults() {
  if (pages_.results) pages_.results->Clear();
}

void COVPlayerView::UpdateResultCaptions() {
  if (pages_.results) pages_.results->UpdateCaption();
  if (pages_.downloaded) pages_.downloaded->UpdateCaption();
}

void COVPlayerView::StartDownload(const std::string& remotePath) {
  // The download goes to the query client's server address and port, with the same client tag.
  const DownloadStartResult r =
      downloads_->Start(remotePath, downloadFolder_, query_->ServerAddress(), query_->ServerPort(), ClientTag());
  switch (r.start) {
    case DownloadStart::Started: return;
    case DownloadStart::TooMany: ShowNotice(this, IDS_TOO_MANY_TASKS); return;
    case DownloadStart::Exists: ShowNotice(this, IDS_TASK_EXISTS); return;
    // A file already in the download folder is played at once instead of fetched.
    case DownloadStart::AlreadyThere: PlayLocalFile(r.target); return;
    case DownloadStart::BadName:
    // A bad name and a missing folder both show the download-failed notice.
    case DownloadStart::NoFolder: ShowNotice(this, IDS_DOWNLOAD_FAILED); return;
  }
}

void COVPlayerView::CancelDownload(const std::string& remotePath) { downloads_->Cancel(remotePath); }

// The path is not used: only the notice is queued.
void COVPlayerView::OnDownloadConnectFailed(std::string) {
  QMetaObject::invokeMethod(
      this, [this] { ShowNotice(this, IDS_CONNECT_FAILED); }, Qt::QueuedConnection);
}

void COVPlayerView::OnDownloadStarted(std::string remotePath) {
  QMetaObject::invokeMethod(
      this,
      [this, remotePath = std::move(remotePath)] {
        if (pages_.downloading) pages_.downloading->AddTask(remotePath);
      },
      Qt::QueuedConnection);
}

void COVPlayerView::OnDownloadEnded(std::string remotePath, DownloadEnd end, uint32_t size, std::string target) {
  QMetaObject::invokeMethod(
      this,
      [this, remotePath = std::move(remotePath), end, size, target = std::move(target)] {
        // The task leaves the downloading page on every end; only Complete adds the file, with its
        // size and target, to the downloaded page, and only Failed shows a notice.
        if (pages_.downloading) pages_.downloading->RemoveTask(remotePath);
        if (end == DownloadEnd::Complete && pages_.downloaded) pages_.downloaded->AddFile(size, target);
        if (end == DownloadEnd::Failed) ShowNotice(this, IDS_DOWNLOAD_FAILED);
      },
      Qt::QueuedConnection);
}

}  // namespace vimra::replayer
