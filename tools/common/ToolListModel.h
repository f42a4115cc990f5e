// The companion tools' lists as table models over rows their controllers
// own: a text per cell, a picture in the first column, rows in two
// alternating colours (a marked row is drawn on red instead), and column
// titles. Where the rows are, and what they show, the tool says through
// its `Source`.
//
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <functional>

class QTableView;

namespace vimra::tools {

class ToolListModel : public QAbstractTableModel {
 public:
  struct Source {
    int columns = 1;
    std::function<size_t()> rows;
    std::function<QString(size_t row, int column)> text;
    std::function<QVariant(size_t row)> picture;
    std::function<bool(size_t row)> marked;  // none: no row is
    std::function<QString(int column)> title;
  };

  explicit ToolListModel(Source source, QObject* parent = nullptr);

  // The rows, their pictures, marks or the titles changed. While the
  // number of rows stays, a view keeps its selection.
  void Refresh();
  // The rows changed: a view starts over (its selection goes).
  void Reset();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  int SourceRows() const;

  const Source source_;
  int shownRows_;  // what the views were last told
};

// A list of one choice at a time, read only, rows `pictureSize` + 2 high.
QTableView* MakeListView(QAbstractItemModel* model, int pictureSize, QWidget* parent);

}  // namespace vimra::tools
