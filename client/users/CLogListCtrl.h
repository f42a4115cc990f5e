// The main window's log pane: the latest operation-log rows (at most 300;
// each new row beyond that drops the oldest), five centred columns (date,
// time, user, operation, detail) and a context menu whose "Clean Log"
// empties the pane, table LOG untouched, for users holding RightClearLog.
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <array>
#include <deque>

#include "OperationLogEntry.h"

class QMenu;

namespace vimra {

inline constexpr int kLogPaneMaxRows = 300;
inline constexpr int kCmdClearLog = 32874;

class LogPaneModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Appends the entry at the end; the first row is the oldest.
  void AddRow(const OperationLogEntry& entry);
  void Clear();
  void SetIcon(const QIcon& icon) { icon_ = icon; }

  int rowCount(const QModelIndex& parent) const override;
  int columnCount(const QModelIndex& parent) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::deque<std::array<QString, 5>> rows_;
  QIcon icon_;
};

class CLogListCtrl : public QTableView {
 public:
  explicit CLogListCtrl(QWidget* parent = nullptr);

  // CMainFrame::AddOperationLogRow: the entry as the pane's newest row.
  void AddOperationLogRow(const OperationLogEntry& entry);
  // Command 32874: empties the pane when the user holds RightClearLog
  // (else "No access right" and the rows stay).
  void OnClearLog();

  LogPaneModel* Model() const { return model_; }
  // The context menu, built and translated afresh for each right click.
  QMenu* MakeContextMenu();

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  LogPaneModel* model_;
};

}  // namespace vimra
