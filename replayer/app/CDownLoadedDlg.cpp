/*
 * Lists the files of the download folder by name and size and acts on them. SetFolder rebuilds the
 * rows from the folder, AddFile adds one finished download, a double click plays a row's file, and
 * the menu deletes files. Every file path is the current folder joined with the name in column 0,
 * so folder_ must be set before rows are opened or deleted. Deletion works on row numbers from the
 * bottom up and removes a row only when its file is gone.
 */
#include "CDownLoadedDlg.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "COVPlayerView.h"
#include "DownloadFiles.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "ReplayerStrings.h"
#include "ReplayerUi.h"
#include "TextListModel.h"

namespace vimra::replayer {

namespace {

TextListModel::Row FileRow(const std::string& name, uint64_t size) {
  // The second list keeps the name and the raw byte count beside the size text, so the row holds
  // the number and not only its formatted form.
  return {{Q(name), Q(SizeText(size))}, {Q(name), static_cast<qulonglong>(size)}, {}};
}

}  // namespace

CDownLoadedDlg::CDownLoadedDlg(COVPlayerView* view, QWidget* parent)
    : ListPage(view, {IDS_FILE_NAME, IDS_FILE_SIZE}, kListId, parent) {
  list_->setSortingEnabled(true);
  list_->setColumnWidth(0, 650);
  list_->setColumnWidth(1, 100);
  list_->setContextMenuPolicy(Qt::NoContextMenu);
  connect(list_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { OpenRow(index.row()); });
  UpdateCaption();
}

void CDownLoadedDlg::UpdateCaption() { SetCaption(TrCount(IDS_DOWNLOADED, model_->Count())); }

void CDownLoadedDlg::SetFolder(const std::string& folder) {
  folder_ = folder;
  model_->Clear();
  for (const DownloadedFile& f : ListDownloadedFiles(folder)) model_->Append(FileRow(f.name, f.size));
  UpdateCaption();
}

void CDownLoadedDlg::AddFile(uint64_t size, const std::string& localPath) {
  // When DownloadName yields nothing, the whole local path becomes the name. A name that is
  // already listed is skipped.
  const std::string name = DownloadName(localPath).value_or(localPath);
  if (model_->Find(0, Q(name)) >= 0) return;
  model_->Append(FileRow(name, size));
  UpdateCaption();
}

void CDownLoadedDlg::OpenRow(int row) {
  if (row < 0 || row >= model_->Count()) return;
  view_->PlayLocalFile(JoinFolder(folder_, S(model_->At(row).cells[0])));
}

void CDownLoadedDlg::DeleteSelected() {
  std::vector<int> rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
  // Only a single chosen row allows the message that names the file in use.
  DeleteRows(rows, rows.size() == 1);
}

void CDownLoadedDlg::DeleteAll() {
  if (!AskOkCancel(this, Tr(IDS_CONFIRM))) return;
  std::vector<int> rows(static_cast<size_t>(model_->Count()));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
  DeleteRows(rows, false);
}

void CDownLoadedDlg::DeleteRows(std::vector<int> rows, bool oneChosen) {
  // From the bottom up, so the rows not yet handled keep their numbers.
  std::sort(rows.rbegin(), rows.rend());
  // Rows are visited from the highest number down, so after the loop last and lastPath belong to
  // the lowest-numbered row whose file stayed. For rows {0, 2, 5} where rows 5 and 0 are in use,
  // the path of row 0 is reported.
  DeleteOutcome last = DeleteOutcome::Deleted;
  std::string lastPath;
  for (int row : rows) {
    const std::string path = JoinFolder(folder_, S(model_->At(row).cells[0]));
    const DeleteOutcome outcome = DeleteDownloadedFile(path);
    // A file already missing counts as gone, so its row is removed too.
    if (outcome == DeleteOutcome::Deleted || outcome == DeleteOutcome::Missing) {
      model_->Remove(row);
    } else {
      last = outcome;
      lastPath = path;
    }
  }
  UpdateCaption();
  // Only an in-use outcome is reported; other outcomes leave their rows without a message.
  if (last != DeleteOutcome::InUse) return;
  if (oneChosen)
    ShowMessage(this, Q(lang::LangFormat(IDS_FILE_IN_USE, "%s", lastPath.c_str())), Tr(IDS_NOTICE),
                BoxIcon::Exclamation);
  else
    ShowNotice(this, IDS_FILES_IN_USE);
}

void CDownLoadedDlg::Retranslate() {
  model_->Retranslate();
  UpdateCaption();
}

void CDownLoadedDlg::contextMenuEvent(QContextMenuEvent* event) {
  const int command =
      view_->ChooseCommand(this, {{ID_DELETE_FILE, "Delete file"}, {ID_DELETE_ALL_FILES, "Delete all files"}},
                           IDR_MENU_TASKS, event->globalPos());
  if (command == ID_DELETE_FILE) DeleteSelected();
  if (command == ID_DELETE_ALL_FILES) DeleteAll();
}

}  // namespace vimra::replayer
