/*
 * Shows running downloads as rows made of a hidden key column, the remote path and a percent text,
 * which ProgressDelegate paints as a bar. AddTask and RemoveTask keep the rows in step with the
 * downloads the view starts and ends. A one-second timer pulls queued progress from the view's
 * downloads and writes it into column 2. Cancelling goes through the view first and then drops the
 * row, and every change to the row count refreshes the caption with the new count.
 */
#include "CDownLoadDlg.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "COVPlayerView.h"
#include "ReplayerStrings.h"
#include "ReplayerUi.h"
#include "TextListModel.h"

namespace vimra::replayer {

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QString text = index.data().toString();
  // The cell text ends in a percent sign, so dropping its last character leaves the number: "45%"
  // gives 45. Text that is not a number gives 0, and every value is clamped into 0..100.
  const int percent = std::clamp(text.left(text.size() - 1).toInt(), 0, 100);
  const QRect frame = option.rect.adjusted(1, 2, -1, -2);
  painter->save();
  painter->fillRect(option.rect, (option.state & QStyle::State_Selected) ? QColor(194, 222, 255) : Qt::white);
  painter->setPen(QColor(127, 127, 127));
  painter->drawRoundedRect(frame, 3, 3);
  const QRect inner = frame.adjusted(1, 1, -1, -1);
  painter->setPen(QColor(200, 200, 200));
  painter->drawLine(inner.topLeft(), inner.topRight());
  painter->setPen(QColor(225, 225, 225));
  painter->drawLine(inner.bottomLeft(), inner.bottomRight());
  // The bar's width is that share of the inner width, rounded down: an inner width of 150 at 45%
  // fills 67 pixels.
  painter->fillRect(QRect(inner.left(), inner.top() + 1, inner.width() * percent / 100, inner.height() - 2),
                    QColor(51, 153, 254));
  painter->setPen(Qt::black);
  painter->drawText(frame, Qt::AlignCenter, text);
  painter->restore();
}

CDownLoadDlg::CDownLoadDlg(COVPlayerView* view, QWidget* parent)
    : ListPage(view, {0, IDS_FILE_NAME, IDS_DOWNLOAD_PROGRESS}, kListId, parent) {
  list_->setItemDelegateForColumn(2, new ProgressDelegate(list_));
  list_->setColumnHidden(0, true);
  list_->verticalHeader()->setDefaultSectionSize(20);
  list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // The tasks menu comes from contextMenuEvent, not from the table's own menu.
  list_->setContextMenuPolicy(Qt::NoContextMenu);
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, &CDownLoadDlg::UpdateProgress);
  timer_->start();
  UpdateCaption();
}

void CDownLoadDlg::UpdateCaption() { SetCaption(TrCount(IDS_DOWNLOADING, model_->Count())); }

void CDownLoadDlg::AddTask(const std::string& remotePath) {
  // The downloads allow four at a time, each path once.
  if (model_->Count() >= kMaxRows || model_->Find(1, Q(remotePath)) >= 0) return;
  // A new row shows "0%" until the timer reports progress for its path.
  model_->Append({{Q(remotePath), Q(remotePath), "0%"}, {}, {}});
  UpdateCaption();
}

void CDownLoadDlg::RemoveTask(const std::string& remotePath) {
  const int row = model_->Find(1, Q(remotePath));
  if (row < 0) return;
  model_->Remove(row);
  UpdateCaption();
}

void CDownLoadDlg::CancelTask(const std::string& remotePath) {
  view_->CancelDownload(remotePath);
  RemoveTask(remotePath);
}

void CDownLoadDlg::CancelAllTasks() {
  if (!AskOkCancel(this, Tr(IDS_CONFIRM))) return;
  // Row 0 is removed on each pass, so the loop cancels downloads in list order and ends when the
  // list is empty.
  while (model_->Count() > 0) {
    const std::string path = S(model_->At(0).cells[1]);
    view_->CancelDownload(path);
    model_->Remove(0);
  }
  UpdateCaption();
}

void CDownLoadDlg::UpdateProgress() {
  for (const DownloadProgress& p : view_->Downloads().TakeProgress()) {
    const int row = model_->Find(1, Q(p.remotePath));
    // Reports for paths with no row are dropped, as are percents above 100.
    if (row >= 0 && p.percent <= 100) model_->SetCell(row, 2, QString::number(p.percent) + "%");
  }
}

void CDownLoadDlg::Retranslate() {
  model_->Retranslate();
  UpdateCaption();
}

void CDownLoadDlg::contextMenuEvent(QContextMenuEvent* event) {
  const int command =
      view_->ChooseCommand(this, {{ID_DELETE_TASK, "Delete task"}, {ID_DELETE_ALL_TASKS, "Delete all tasks"}},
                           IDR_MENU_TASKS, event->globalPos());
  if (command == ID_DELETE_TASK) {
    // Only the first selected row's path is cancelled.
    const QModelIndexList rows = list_->selectionModel()->selectedRows(1);
    if (!rows.isEmpty()) CancelTask(S(rows.first().data().toString()));
  } else if (command == ID_DELETE_ALL_TASKS) {
    CancelAllTasks();
  }
}

}  // namespace vimra::replayer
