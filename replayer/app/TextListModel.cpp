/*
 * Holds a table of text rows for Qt views. Each row carries display cells, optional sort keys and
 * a caller value, and the column titles come from language ids. Every edit is wrapped in the
 * model's begin/end notifications so attached views stay in step. Sorting rearranges the rows and
 * moves persistent indexes with them, and a drag asks the caller's dragData hook for the first
 * dragged row.
 */
#include "TextListModel.h"

#include <QMimeData>
#include <algorithm>
#include <numeric>

#include "ReplayerUi.h"

namespace vimra::replayer {

namespace {

// QVariant's own comparison is a partial order across types; keys of one
// column have one type.
bool KeyLess(const QVariant& a, const QVariant& b) {
  // Strings win over doubles, and doubles win over integers. For example, 2 against 2.5 compares
  // as doubles, while 10 against "9" compares as text, where "10" sorts before "9".
  if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) return a.toString() < b.toString();
  if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double) return a.toDouble() < b.toDouble();
  return a.toLongLong() < b.toLongLong();
}

QVariant KeyOf(const TextListModel::Row& row, int column) {
  // A key at that column is used first. Otherwise the cell text is used, and past the last cell
  // the key is an empty string.
  if (column < row.keys.size()) return row.keys[column];
  return column < row.cells.size() ? QVariant(row.cells[column]) : QVariant(QString());
}

}  // namespace

TextListModel::TextListModel(std::vector<uint32_t> titleIds, QObject* parent)
    : QAbstractTableModel(parent), titleIds_(std::move(titleIds)) {
  Retranslate();
}

void TextListModel::Retranslate() {
  titles_.clear();
  // A title id of 0 gives an empty column title.
  for (uint32_t id : titleIds_) titles_.push_back(id ? Tr(id) : QString());
  emit headerDataChanged(Qt::Horizontal, 0, static_cast<int>(titleIds_.size()) - 1);
}

void TextListModel::Append(Row row) {
  // The new row's index is the count before the push: with 5 rows, the row is inserted at 5.
  beginInsertRows(QModelIndex(), Count(), Count());
  rows_.push_back(std::move(row));
  endInsertRows();
}

void TextListModel::Remove(int row) {
  if (row < 0 || row >= Count()) return;
  beginRemoveRows(QModelIndex(), row, row);
  rows_.removeAt(row);
  endRemoveRows();
}

void TextListModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void TextListModel::SetCell(int row, int column, const QString& text) {
  // Rows out of range and columns past the row's own cells are ignored, so cells are never added
  // here.
  if (row < 0 || row >= Count() || column >= rows_[row].cells.size()) return;
  rows_[row].cells[column] = text;
  emit dataChanged(index(row, column), index(row, column));
}

int TextListModel::Find(int column, const QString& text) const {
  for (int i = 0; i < Count(); ++i)
    if (column < rows_[i].cells.size() && rows_[i].cells[column] == text) return i;
  return -1;
}

// As a flat table, only the invisible root has rows.
int TextListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int TextListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(titleIds_.size());
}

QVariant TextListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= Count()) return {};
  const Row& row = rows_[index.row()];
  // Display and tooltip both show the cell text, and missing trailing cells show empty.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return index.column() < row.cells.size() ? row.cells[index.column()] : QString();
  return {};
}

QVariant TextListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < titles_.size())
    return titles_[section];
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TextListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Rows can be dragged only once a dragData hook is set.
  if (index.isValid() && dragData) f |= Qt::ItemIsDragEnabled;
  return f;
}

void TextListModel::sort(int column, Qt::SortOrder order) {
  // Sorts a list of old row numbers instead of the rows themselves, so the old-to-new mapping for
  // persistent indexes can be built afterwards.
  std::vector<int> oldRows(static_cast<size_t>(Count()));
  std::iota(oldRows.begin(), oldRows.end(), 0);
  std::stable_sort(oldRows.begin(), oldRows.end(), [&](int a, int b) {
    const QVariant ka = KeyOf(rows_[a], column);
    const QVariant kb = KeyOf(rows_[b], column);
    // Descending order swaps the arguments instead of negating the result. This keeps the order
    // strict, so stable_sort still leaves equal keys in place.
    return order == Qt::AscendingOrder ? KeyLess(ka, kb) : KeyLess(kb, ka);
  });
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  QVector<Row> sorted;
  sorted.reserve(Count());
  std::vector<int> newRow(oldRows.size());
  for (size_t i = 0; i < oldRows.size(); ++i) {
    sorted.push_back(std::move(rows_[oldRows[i]]));
    // newRow maps each old index to its new one. If oldRows is {2,0,1}, old row 2 becomes row 0,
    // so newRow is {1,2,0}.
    newRow[static_cast<size_t>(oldRows[i])] = static_cast<int>(i);
  }
  rows_ = std::move(sorted);
  // The selection and the current row are persistent indexes: they move
  // with their rows, so that a command on the selection ("Delete file")
  // acts on the files the user chose.
  const QModelIndexList before = persistentIndexList();
  QModelIndexList after;
  for (const QModelIndex& index : before)
    after.push_back(index.row() < Count() ? this->index(newRow[static_cast<size_t>(index.row())], index.column())
                                          : QModelIndex());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QStringList TextListModel::mimeTypes() const { return {kRecordPathMime}; }

QMimeData* TextListModel::mimeData(const QModelIndexList& indexes) const {
  // Only the first index's row is dragged, however many cells are selected.
  if (!dragData || indexes.isEmpty() || indexes.first().row() >= Count()) return nullptr;
  return dragData(rows_[indexes.first().row()]);
}

}  // namespace vimra::replayer
