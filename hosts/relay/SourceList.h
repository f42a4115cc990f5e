// The relay host's list of the sources being relayed: one row per open
// source whose device has a row, "Name  (Host)", main or sub stream, and
// its client count; each row keeps its source id.
//
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace vimra::relay {

class SourceListModel : public QAbstractTableModel {
 public:
  static constexpr int kColumns = 3;

  explicit SourceListModel(QObject* parent = nullptr);

  void AddSource(int32_t sourceId, const QString& device, const QString& stream);
  // Removes every row of the source.
  void RemoveSource(int32_t sourceId);
  void SetCount(int row, int32_t count);
  void Clear();
  int32_t SourceAt(int row) const;
  // Column titles from the language texts (again after a language change).
  void Retranslate();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  QString Cell(int row, int column) const;

 private:
  struct Row {
    std::array<QString, kColumns> cells;
    int32_t sourceId = 0;
  };
  std::vector<Row> rows_;
  std::array<QString, kColumns> titles_;
};

}  // namespace vimra::relay
