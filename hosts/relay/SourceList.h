// The relay host's list of the sources being relayed: one row per open
// source whose device has a row, "Name  (Host)", main or sub stream, and
// its client count; each row keeps its source id.
//
// User-interface thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "HostTableModel.h"

namespace vimra::relay {

class SourceListModel : public hosts::HostTableModel {
 public:
  static constexpr int kColumns = 3;

  explicit SourceListModel(QObject* parent = nullptr);

  void AddSource(int32_t sourceId, const QString& device, const QString& stream);
  // Removes every row of the source.
  void RemoveSource(int32_t sourceId);
  void SetCount(int row, int32_t count);
  void Clear();
  int32_t SourceAt(int row) const;

 private:
  std::vector<int32_t> sourceIds_;  // one per row
};

}  // namespace vimra::relay
