/*
 * Feeds operation-log entries into a table model that keeps at most kLogPaneMaxRows rows, with the
 * oldest row first, and shows them in a table view. Each row is turned into five strings as it
 * arrives: local date, local time, user, operation and detail. The context menu is built on each
 * right click, and its Clean Log command empties the model only, after a user-right check.
 */
#include "CLogListCtrl.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

#include "LangPack.h"
#include "LangTranslate.h"
#include "OperationLog.h"
#include "Skin.h"
#include "UserRight.h"

namespace vimra {

namespace {

constexpr int kLogIconItem = 68;
constexpr int kLogMenuId = 178;
// The log pop-up is the third of menu 178.
constexpr char kLogPopupKey[] = "|2";

struct PaneColumn {
  int text;
  int width;
};
// Each pair is a language text id for the header and the column width in pixels, in the same order
// as the row cells.
constexpr PaneColumn kColumns[5] = {{170, 150}, {171, 150}, {169, 100}, {178, 200}, {176, 300}};

}  // namespace

void LogPaneModel::AddRow(const OperationLogEntry& entry) {
  if (static_cast<int>(rows_.size()) >= kLogPaneMaxRows) {
    // The oldest row is removed with its own remove notice before the insert, so attached views
    // stay in step. Example: at 300 rows, row 0 goes and the new row lands at index 299.
    beginRemoveRows({}, 0, 0);
    rows_.pop_front();
    endRemoveRows();
  }
  const int at = static_cast<int>(rows_.size());
  beginInsertRows({}, at, at);
  // The time is formatted when the row is added, so a row keeps its text even if the formatting
  // rules change later.
  rows_.push_back({QString::fromStdString(LocalDateText(entry.time)), QString::fromStdString(LocalTimeText(entry.time)),
                   QString::fromStdString(entry.user), QString::fromStdString(entry.operation),
                   QString::fromStdString(entry.detail)});
  endInsertRows();
}

void LogPaneModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

int LogPaneModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LogPaneModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant LogPaneModel::data(const QModelIndex& index, int role) const {
  // Indexes outside the rows or the five columns give an empty value for every role.
  if (!index.isValid() || index.row() >= rowCount({}) || index.column() >= 5) return {};
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  // The skin icon appears only in the date column, and only when it loaded.
  if (role == Qt::DecorationRole && index.column() == 0 && !icon_.isNull()) return icon_;
  if (role != Qt::DisplayRole) return {};
  return rows_[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
}

QVariant LogPaneModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= 5) return {};
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return {};
  // Headers are looked up in the language pack on each request, so they follow the language in
  // force.
  return QString::fromStdString(lang::GetLangString(static_cast<uint32_t>(kColumns[section].text)));
}

CLogListCtrl::CLogListCtrl(QWidget* parent) : QTableView(parent), model_(new LogPaneModel(this)) {
  model_->SetIcon(LoadSkinIcon(kLogIconItem));
  setModel(model_);
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(16, 16));
  verticalHeader()->hide();
  // The widths are set after setModel, since the columns only exist once the model is attached.
  for (int i = 0; i < 5; ++i) setColumnWidth(i, kColumns[i].width);
}

void CLogListCtrl::AddOperationLogRow(const OperationLogEntry& entry) { model_->AddRow(entry); }

void CLogListCtrl::OnClearLog() {
  // Only the rows shown in the pane are cleared; nothing else is touched.
  if (CheckUserRight(RightClearLog, 1)) model_->Clear();
}

QMenu* CLogListCtrl::MakeContextMenu() {
  auto* menu = new QMenu(this);
  QAction* clear = menu->addAction(QStringLiteral("Clean Log"));
  // The command id has to be set before translation, because the translation finds the action by
  // that id.
  lang::SetCmdId(clear, kCmdClearLog);
  connect(clear, &QAction::triggered, this, [this] { OnClearLog(); });
  lang::TranslateMenuItems(menu, std::to_string(kLogMenuId), kLogPopupKey);
  return menu;
}

void CLogListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = MakeContextMenu();
  // The menu is parented to the control, and deleting it once it closes keeps a new menu from
  // piling up on each right click.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

}  // namespace vimra
