/*
 * Keeps the table rows and sourceIds_ in step: every add, remove and clear changes both, so row
 * n's source id is sourceIds_[n].
 */
#include "SourceList.h"

#include "RelayStrings.h"

namespace vimra::relay {

SourceListModel::SourceListModel(QObject* parent)
    : HostTableModel({IDS_COL_DEVICE, IDS_COL_STREAM, IDS_COL_CONNECTIONS}, parent) {}

void SourceListModel::AddSource(int32_t sourceId, const QString& device, const QString& stream) {
  sourceIds_.push_back(sourceId);
  // The count cell starts empty until RefreshCounts fills it.
  AppendRow({device, stream, QString()});
}

void SourceListModel::RemoveSource(int32_t sourceId) {
  // Walking backwards lets a row be erased without skipping the one after it.
  for (int row = Rows() - 1; row >= 0; --row) {
    if (sourceIds_[static_cast<size_t>(row)] != sourceId) continue;
    RemoveRowAt(row);
    sourceIds_.erase(sourceIds_.begin() + row);
  }
}

void SourceListModel::SetCount(int row, int32_t count) { SetCell(row, 2, QString::number(count)); }

void SourceListModel::Clear() {
  sourceIds_.clear();
  RemoveAllRows();
}

int32_t SourceListModel::SourceAt(int row) const {
  return row >= 0 && row < Rows() ? sourceIds_[static_cast<size_t>(row)] : 0;
}

}  // namespace vimra::relay
