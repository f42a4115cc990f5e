/*
 * Keeps a table of text rows under column titles and reports each change to attached views through
 * Qt's begin/end calls and changed signals. Titles are looked up from the language texts at
 * construction and again on Retranslate. Hosts' models change rows only through the protected
 * helpers, which ignore indices outside the table.
 */
#include "HostTableModel.h"

#include "LangPack.h"

namespace vimra::hosts {

HostTableModel::HostTableModel(std::vector<uint32_t> titleIds, QObject* parent)
    : QAbstractTableModel(parent), titleIds_(std::move(titleIds)) {
  Retranslate();
}

void HostTableModel::Retranslate() {
  titles_.clear();
  for (uint32_t id : titleIds_) titles_.push_back(QString::fromStdString(lang::GetLangString(id)));
  // Views read every header text again after this signal.
  emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void HostTableModel::AppendRow(std::vector<QString> cells) {
  // Short rows are padded with empty cells and long ones cut, so each row has one cell per column
  // and Cell and SetCell can index it directly; with 4 titles, 2 cells become 4.
  cells.resize(titleIds_.size());
  const int at = Rows();
  beginInsertRows(QModelIndex(), at, at);
  rows_.push_back(std::move(cells));
  endInsertRows();
}

void HostTableModel::RemoveRowAt(int row) {
  if (row < 0 || row >= Rows()) return;
  beginRemoveRows(QModelIndex(), row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

void HostTableModel::SetCell(int row, int column, const QString& text) {
  if (row < 0 || row >= Rows() || column < 0 || column >= columnCount()) return;
  rows_[static_cast<size_t>(row)][static_cast<size_t>(column)] = text;
  emit dataChanged(index(row, column), index(row, column));
}

void HostTableModel::RemoveAllRows() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

// A flat table has no child rows, so a valid parent has none.
int HostTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Rows(); }

int HostTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titleIds_.size());
}

QVariant HostTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return Cell(index.row(), index.column());
}

QVariant HostTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  return titles_[static_cast<size_t>(section)];
}

QString HostTableModel::Cell(int row, int column) const {
  if (row < 0 || row >= Rows() || column < 0 || column >= columnCount()) return {};
  return rows_[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

}  // namespace vimra::hosts
