/*
 * Holds the records a query returns, one row per entry. A query calls BeginQuery, then AddRow for
 * each entry, then EndQuery. Each row is kept both as display texts and as a packed list of the
 * entry's fields, which Entry reads back when a row is opened. Opening a row plays a local record
 * or, through the view, starts a download of a remote one.
 */
#include "CFileListDlg.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "COVPlayerView.h"
#include "LangPack.h"
#include "RecordText.h"
#include "ReplayerStrings.h"
#include "ReplayerUi.h"
#include "TextListModel.h"

namespace vimra::replayer {

namespace {

QString LocalText(int64_t seconds) {
  const records::DateTimeFields t = records::LocalFromEpoch(seconds);
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

QStringList ResultRowTexts(const records::RecFileEntry& e) {
  // A fileType of 1 reads as normal and any other value as alarm. The size is shown in mebibytes
  // with one decimal, so 3670016 bytes gives "3.5 MB".
  return {Q(e.path),          QString::number(e.channel), Tr(e.fileType == 1 ? IDS_NORMAL : IDS_ALARM),
          LocalText(e.start), LocalText(e.end),           QString::asprintf("%.1f MB", e.size / 1048576.0)};
}

CFileListDlg::CFileListDlg(COVPlayerView* view, QWidget* parent)
    : ListPage(view, {IDS_FILE_NAME, IDS_CHANNEL, IDS_TYPE, IDS_START_TIME, IDS_END_TIME, IDS_FILE_SIZE}, kListId,
               parent) {
  // A dragged row carries the path from its first cell.
  model_->dragData = [](const TextListModel::Row& row) { return MakeRecordDrag(S(row.cells[0])); };
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSortingEnabled(true);
  list_->setDragEnabled(true);
  list_->setDragDropMode(QAbstractItemView::DragOnly);
  list_->setDefaultDropAction(Qt::CopyAction);
  const int widths[] = {650, 100, 100, 150, 150, 100};
  for (int c = 0; c < 6; ++c) list_->setColumnWidth(c, widths[c]);
  connect(list_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) { OpenRow(index.row()); });
  UpdateCaption();
}

int CFileListDlg::Count() const { return model_->Count(); }

void CFileListDlg::BeginQuery() {
  Clear();
  // Redrawing stays off until EndQuery, so each BeginQuery needs a matching EndQuery or the list
  // stays frozen.
  list_->setUpdatesEnabled(false);
}

void CFileListDlg::EndQuery() {
  list_->setUpdatesEnabled(true);
  UpdateCaption();
}

void CFileListDlg::AddRow(const records::RecFileEntry& e) {
  TextListModel::Row row;
  row.cells = ResultRowTexts(e);
  // The number columns get numeric keys, while the type column keeps its translated text.
  row.keys = {Q(e.path),
              static_cast<qlonglong>(e.channel),
              row.cells[2],
              static_cast<qlonglong>(e.start),
              static_cast<qlonglong>(e.end),
              static_cast<qlonglong>(e.size)};
  // Entry reads these six values back by position, so the order here and in Entry must match.
  row.value = QVariantList{static_cast<uint>(e.fileType),   static_cast<uint>(e.remote),   static_cast<uint>(e.channel),
                           static_cast<qlonglong>(e.start), static_cast<qlonglong>(e.end), static_cast<uint>(e.size)};
  model_->Append(std::move(row));
}

records::RecFileEntry CFileListDlg::Entry(int row) const {
  records::RecFileEntry e;
  // A row out of range gives a default-constructed entry.
  if (row < 0 || row >= Count()) return e;
  const TextListModel::Row& r = model_->At(row);
  const QVariantList v = r.value.toList();
  e.path = S(r.cells[0]);
  e.fileType = v.value(0).toUInt();
  e.remote = v.value(1).toUInt();
  e.channel = v.value(2).toUInt();
  e.start = v.value(3).toLongLong();
  e.end = v.value(4).toLongLong();
  e.size = v.value(5).toUInt();
  return e;
}

void CFileListDlg::Clear() {
  model_->Clear();
  SetCaption(Tr(IDS_FILE_LIST));
}

void CFileListDlg::UpdateCaption() {
  // With 12 rows the caption is the count string with 12 put in for %d; an empty list shows the
  // plain title.
  SetCaption(Count() == 0 ? Tr(IDS_FILE_LIST) : Q(lang::LangFormat(IDS_FILE_LIST_COUNT, "%d", Count())));
}

void CFileListDlg::Retranslate() {
  model_->Retranslate();
  UpdateCaption();
}

void CFileListDlg::OpenRow(int row) {
  const records::RecFileEntry e = Entry(row);
  if (row < 0 || row >= Count()) return;
  if (!e.remote) {
    view_->PlayLocalFile(e.path);
  } else if (view_->QueryRunning()) {
    ShowNotice(this, IDS_QUERY_RUNNING);
  } else {
    view_->StartDownload(e.path);
  }
}

}  // namespace vimra::replayer
