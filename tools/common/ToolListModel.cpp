/*
 * Presents a tool's rows to Qt views through the Source callbacks, which it calls again on every
 * data and header request instead of holding copies. shownRows_ keeps the row count last announced
 * to the views. With it, Refresh can choose between a full reset when the count has changed and a
 * dataChanged over every cell, which keeps the selection. MakeListView builds the matching
 * read-only table with single-row selection.
 */
#include "ToolListModel.h"

#include <QBrush>
#include <QColor>
#include <QHeaderView>
#include <QTableView>

namespace vimra::tools {

ToolListModel::ToolListModel(Source source, QObject* parent)
    : QAbstractTableModel(parent), source_(std::move(source)), shownRows_(SourceRows()) {}

int ToolListModel::SourceRows() const { return static_cast<int>(source_.rows()); }

void ToolListModel::Refresh() {
  // Example: with 5 rows shown and 6 in the source, the model resets. With 5 in both, it signals
  // dataChanged from (0,0) to (4, columns-1).
  const int rows = SourceRows();
  if (rows != shownRows_) {
    beginResetModel();
    shownRows_ = rows;
    endResetModel();
  } else if (rows > 0) {
    emit dataChanged(index(0, 0), index(rows - 1, source_.columns - 1));
  }
  emit headerDataChanged(Qt::Horizontal, 0, source_.columns - 1);
}

void ToolListModel::Reset() {
  beginResetModel();
  shownRows_ = SourceRows();
  endResetModel();
}

int ToolListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int ToolListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : source_.columns; }

QVariant ToolListModel::data(const QModelIndex& index, int role) const {
  // Checked against the source's current count, not shownRows_, so a row removed before the next
  // Refresh gives no data instead of reading past the source's end.
  if (!index.isValid() || index.row() >= SourceRows()) return QVariant();
  const size_t row = static_cast<size_t>(index.row());
  switch (role) {
    case Qt::DisplayRole: return source_.text(row, index.column());
    case Qt::DecorationRole: return index.column() == 0 ? source_.picture(row) : QVariant();
    case Qt::BackgroundRole:
      if (source_.marked && source_.marked(row)) return QBrush(QColor(255, 0, 0));
      // Even rows get the lighter blue and odd rows the darker one.
      return QBrush(row % 2 == 0 ? QColor(237, 243, 249) : QColor(224, 234, 243));
    default: return QVariant();
  }
}

QVariant ToolListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= source_.columns)
    return QVariant();
  return source_.title(section);
}

QTableView* MakeListView(QAbstractItemModel* model, int pictureSize, QWidget* parent) {
  auto* view = new QTableView(parent);
  view->setModel(model);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setShowGrid(true);
  view->setIconSize(QSize(pictureSize, pictureSize));
  view->verticalHeader()->hide();
  // Each row is 2 pixels higher than its picture, for example 27 for a 25-pixel picture.
  view->verticalHeader()->setDefaultSectionSize(pictureSize + 2);
  view->horizontalHeader()->setHighlightSections(false);
  return view;
}

}  // namespace vimra::tools
