// The downloading page (dialog 174): one row per running download with its
// progress (control 1023; at most four rows), refreshed once a second from
// the downloads' progress. Its menu cancels one task or all of them; a
// cancelled download leaves no file.
// User-interface thread only.
#pragma once

#include <QStyledItemDelegate>

#include "PlayerPage.h"

class QTimer;

namespace vimra::replayer {

class COVPlayerView;

class CDownLoadDlg : public ListPage {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 174;
  static constexpr int kListId = 1023;
  static constexpr int kMaxRows = 4;

  CDownLoadDlg(COVPlayerView* view, QWidget* parent = nullptr);

  void AddTask(const std::string& remotePath);
  void RemoveTask(const std::string& remotePath);
  void CancelTask(const std::string& remotePath);  // delete task
  void CancelAllTasks();                           // delete all tasks, after asking
  void UpdateProgress();                           // timer 1
  void Retranslate();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void UpdateCaption();

  QTimer* timer_;
};

// Column 2: a bar as wide as the percent in the cell's text, the text on it.
class ProgressDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace vimra::replayer
