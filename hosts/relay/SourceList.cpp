#include "SourceList.h"

#include "RelayStrings.h"

namespace vimra::relay {

SourceListModel::SourceListModel(QObject* parent) : QAbstractTableModel(parent) { Retranslate(); }

void SourceListModel::Retranslate() {
  titles_ = {QString::fromStdString(lang::GetLangString(IDS_COL_DEVICE)),
             QString::fromStdString(lang::GetLangString(IDS_COL_STREAM)),
             QString::fromStdString(lang::GetLangString(IDS_COL_CONNECTIONS))};
  emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void SourceListModel::AddSource(int32_t sourceId, const QString& device, const QString& stream) {
  const int at = static_cast<int>(rows_.size());
  beginInsertRows(QModelIndex(), at, at);
  rows_.push_back(Row{{device, stream, QString()}, sourceId});
  endInsertRows();
}

void SourceListModel::RemoveSource(int32_t sourceId) {
  for (int row = static_cast<int>(rows_.size()) - 1; row >= 0; --row) {
    if (rows_[static_cast<size_t>(row)].sourceId != sourceId) continue;
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }
}

void SourceListModel::SetCount(int row, int32_t count) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  rows_[static_cast<size_t>(row)].cells[2] = QString::number(count);
  emit dataChanged(index(row, 2), index(row, 2));
}

void SourceListModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

int32_t SourceListModel::SourceAt(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)].sourceId : 0;
}

int SourceListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SourceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant SourceListModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return Cell(index.row(), index.column());
}

QVariant SourceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  return titles_[static_cast<size_t>(section)];
}

QString SourceListModel::Cell(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0 || column >= kColumns) return {};
  return rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
}

}  // namespace vimra::relay
