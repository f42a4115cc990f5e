// What the service hosts' tables share: rows of text cells under column
// titles that are language texts. A host's model adds, changes and removes
// rows by its own rules.
//
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <vector>

namespace vimra::hosts {

class HostTableModel : public QAbstractTableModel {
 public:
  // One column per title text id.
  explicit HostTableModel(std::vector<uint32_t> titleIds, QObject* parent = nullptr);

  // Column titles from the language texts (again after a language change).
  void Retranslate();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Empty outside the table.
  QString Cell(int row, int column) const;

 protected:
  int Rows() const { return static_cast<int>(rows_.size()); }
  void AppendRow(std::vector<QString> cells);
  void RemoveRowAt(int row);
  // Ignored outside the table.
  void SetCell(int row, int column, const QString& text);
  void RemoveAllRows();

 private:
  const std::vector<uint32_t> titleIds_;
  std::vector<QString> titles_;
  std::vector<std::vector<QString>> rows_;
};

}  // namespace vimra::hosts
