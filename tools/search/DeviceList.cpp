#include "DeviceList.h"

#include <algorithm>
#include <cstring>

#include "Util.h"

namespace vimra::search {

bool DeviceList::AddReply(const DiscoveryReply& reply) {
  const std::optional<FoundDevice> d = ReadFoundDevice(reply);
  if (!d) return false;
  // Every device answers both copies of a search (and on every interface
  // that reaches it): one row per address text.
  if (std::any_of(rows_.begin(), rows_.end(), [&d](const DeviceRow& r) { return r.text[kColAddress] == d->address; }))
    return false;
  DeviceRow row;
  row.text[kColNumber] = std::to_string(rows_.size() + 1);
  row.text[kColModel] = d->kindText + " " + d->model;
  row.text[kColVersion] = d->version;
  row.text[kColName] = d->name;
  row.text[kColAddress] = d->address;
  // The ports as the 32-bit signed numbers they were always shown as.
  row.text[kColHttpPort] = std::to_string(static_cast<int32_t>(d->httpPort));
  row.text[kColRtspPort] = std::to_string(static_cast<int32_t>(d->rtspPort));
  row.text[kColMac] = MacText(d->mac);
  row.value = MakeRowValue(d->rtspPort, d->kind, d->channels);
  rows_.push_back(std::move(row));
  return true;
}

void DeviceList::SortBy(int column) {
  if (column <= kColNumber || column >= kColumnCount) return;
  ascending_ = (sortColumn_ == column) ? !ascending_ : true;
  sortColumn_ = column;
  const bool ascending = ascending_;
  auto less = [column](const DeviceRow& a, const DeviceRow& b) {
    if (column == kColAddress) return StringToIp(a.text[column].c_str()) < StringToIp(b.text[column].c_str());
    return std::strcoll(a.text[column].c_str(), b.text[column].c_str()) < 0;
  };
  std::stable_sort(rows_.begin(), rows_.end(),
                   [&](const DeviceRow& a, const DeviceRow& b) { return ascending ? less(a, b) : less(b, a); });
  for (size_t i = 0; i < rows_.size(); ++i) rows_[i].text[kColNumber] = std::to_string(i + 1);
}

}  // namespace vimra::search
