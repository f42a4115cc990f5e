// The model behind the player's lists (results, downloading tasks,
// downloaded files): rows of texts with a sort key per cell and a value of
// the caller's per row; column titles are language texts. Sorting by a
// column orders the rows by their keys (a strict order; equal keys keep
// their order), each row keeping its value.
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QVariant>
#include <QVector>
#include <functional>
#include <vector>

namespace vimra::replayer {

class TextListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct Row {
    QStringList cells;
    QVariantList keys;  // sort keys, one per cell (the text when missing)
    QVariant value;
  };

  explicit TextListModel(std::vector<uint32_t> titleIds, QObject* parent = nullptr);

  // Column titles again from the language texts.
  void Retranslate();
  void Append(Row row);
  void Remove(int row);
  void Clear();
  void SetCell(int row, int column, const QString& text);
  const Row& At(int row) const { return rows_[row]; }
  int Count() const { return static_cast<int>(rows_.size()); }
  // The first row whose cell `column` is `text`, -1 none.
  int Find(int column, const QString& text) const;

  // Rows that can be dragged give their data through this.
  std::function<QMimeData*(const Row& row)> dragData;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

 private:
  std::vector<uint32_t> titleIds_;
  QStringList titles_;
  QVector<Row> rows_;
};

}  // namespace vimra::replayer
