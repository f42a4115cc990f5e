// The rows of the search dialog's device list, without widgets: one row per
// device found (its eight column texts and its row value), the sort state,
// and the turning of a discovery reply into a row.
//
// User-interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "DiscoveryProtocol.h"

namespace vimra::search {

enum DeviceColumn : int {
  kColNumber = 0,
  kColModel = 1,
  kColVersion = 2,
  kColName = 3,
  kColAddress = 4,
  kColHttpPort = 5,
  kColRtspPort = 6,
  kColMac = 7,
  kColumnCount = 8,
};

struct DeviceRow {
  std::array<std::string, kColumnCount> text;
  uint32_t value = 0;  // (RTSP port << 8) | (kind << 4) | channels
};

class DeviceList {
 public:
  const std::vector<DeviceRow>& Rows() const { return rows_; }
  size_t Size() const { return rows_.size(); }
  void Clear() { rows_.clear(); }

  // A reply from the queue: appended as a row unless a row shows its
  // address text already or its kind is unknown. True when a row was added.
  bool AddReply(const DiscoveryReply& reply);
  void AddRow(DeviceRow row) { rows_.push_back(std::move(row)); }

  // A header click: column 0 is never sorted; another column sorts
  // ascending, the same one again flips the direction. The address column
  // compares as numbers, the others as text in the locale's order (so ports
  // sort as text). Row numbers are given again from 1 at the top.
  void SortBy(int column);
  std::optional<int> SortColumn() const { return sortColumn_; }
  bool Ascending() const { return ascending_; }

 private:
  std::vector<DeviceRow> rows_;
  std::optional<int> sortColumn_;
  bool ascending_ = true;
};

}  // namespace vimra::search
