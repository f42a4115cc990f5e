/*
 * Keeps one row per listed device, each with the device ID and seven ready-made cell texts; cells
 * are written when the device is added and rewritten by UpdateDevice or RefreshTexts, not on every
 * paint. Colours and the recording state are read live through lookup_, so a device the lookup no
 * longer knows gives black text and no background. Video servers with their channels form a block
 * at the top that AddDevice inserts into and SortByColumn leaves in place. Inserts, removals and
 * sorts announce themselves to Qt so views and persistent indexes stay in step.
 */
#include "DeviceListModel.h"

#include <algorithm>

#include "CIDevice.h"
#include "DeviceStore.h"
#include "DeviceWindowRules.h"
#include "LangPack.h"
#include "LangTranslate.h"

namespace vimra {

namespace {

// A 0 means the column has no heading text.
constexpr uint32_t kHeadingTexts[kDeviceListColumns] = {0, 301, 294, 300, 150, 297, 296};

QString ConnectionText(const CIDevice* d) { return lang::LangText(d->GetTransType() == 0 ? 298 : 299); }
QString ManualOrAutomatic(const CIDevice* d) { return lang::LangText(d->IsScheduleRecord() ? 305 : 304); }

bool IsServerOrChannel(const CIDevice* d) { return d && (d->GetType() == kTypeDvs || d->GetType() == kTypeChannel); }

}  // namespace

QColor DeviceRowTextColour(CIDevice* device) {
  if (!device || !device->IsRecording()) return Qt::black;
  const int32_t state = device->GetState(device->GetRecStreamMode());
  // Any state from kStateConnecting to kStateGaveUp counts as a broken recording.
  return state >= kStateConnecting && state <= kStateGaveUp ? kRecordBrokenTextColour : kRecordGoodTextColour;
}

DeviceListModel::DeviceListModel(DeviceLookup lookup, QObject* parent)
    : QAbstractTableModel(parent), lookup_(std::move(lookup)) {}

DeviceListModel::Row DeviceListModel::RowFor(const CIDevice* d) const {
  // Column 0 stays empty; channels get no type text (column 1).
  Row row;
  row.id = d->GetID();
  const int32_t type = d->GetType();
  if (type == kTypeDvs) row.cells[1] = lang::LangText(151);
  if (type == kTypeIpCamera) row.cells[1] = lang::LangText(239);
  row.cells[2] = QString::fromStdString(d->GetName());
  // A channel shows neither address nor connection kind; a video server shows no channel number.
  if (type != kTypeChannel) {
    row.cells[3] = QString::fromStdString(d->GetHost());
    row.cells[5] = ConnectionText(d);
  }
  if (type != kTypeDvs) row.cells[4] = QString::number(d->GetChannelNum());
  return row;
}

void DeviceListModel::AddDevice(CIDevice* device) {
  if (!device) return;
  std::vector<Row> added;
  size_t at = rows_.size();
  if (device->GetType() == kTypeDvs) {
    at = 0;
    while (at < rows_.size() && IsServerOrChannel(DeviceAt(static_cast<int>(at)))) ++at;
    added.push_back(RowFor(device));
    for (const CIDevice* channel : ChannelsOf(device)) added.push_back(RowFor(channel));
  } else if (device->GetType() == kTypeIpCamera) {
    added.push_back(RowFor(device));
  } else {
    return;
  }
  const int first = static_cast<int>(at);
  // A video server always adds at least its own row, so last ≥ first.
  beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
  endInsertRows();
}

void DeviceListModel::RemoveAll() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void DeviceListModel::RemoveDevice(CIDevice* device) {
  if (!device) return;
  const int row = RowOf(device->GetID());
  if (row < 0) return;
  int count = 0;
  if (device->GetType() == kTypeDvs) {
    // The server's row and the rows of its channels right below it: a row
    // that is not one of them (a channel that never had a row) stays.
    count = 1;
    // Stops at the first row that is not a channel of this server.
    while (row + count < rowCount()) {
      const CIDevice* next = DeviceAt(row + count);
      if (!next || next->GetType() != kTypeChannel || next->GetParent() != device) break;
      ++count;
    }
  } else if (device->GetType() == kTypeIpCamera) {
    count = 1;
  }
  // A channel (count 0) or an unknown type removes nothing.
  if (count == 0) return;
  beginRemoveRows({}, row, row + count - 1);
  rows_.erase(rows_.begin() + row, rows_.begin() + row + count);
  endRemoveRows();
}

QString DeviceListModel::RecordingText(CIDevice* device, int stateValue) const {
  // The retries after a refused login come as "connecting" and
  // "reconnecting"; the refusal is what the row keeps saying until the
  // stream plays.
  if (device->GetState(device->GetRecStreamMode()) == kStateRefused) return lang::LangText(264);
  switch (stateValue) {
    case 0: return ManualOrAutomatic(device);
    case 1: return lang::LangText(258);
    case 3: return QString();
    case 4: return lang::LangText(259);
    case 6: return lang::LangText(264);
    // Any other value keeps the row's current recording text.
    default: return Text(RowOf(device->GetID()), 6);
  }
}

void DeviceListModel::UpdateDevice(CIDevice* device, int kind, int value) {
  if (!device) return;
  const int row = RowOf(device->GetID());
  if (row < 0) return;
  auto& cells = rows_[static_cast<size_t>(row)].cells;
  const int32_t type = device->GetType();
  switch (kind) {
    case kListRecordStarted: cells[6] = ManualOrAutomatic(device); break;
    case kListRecordStopped: cells[6].clear(); break;
    case kListRecordStreamState:
      // A state report for a device that does not record leaves the cell and the display alone.
      if (!device->IsRecording()) return;
      cells[6] = RecordingText(device, value);
      break;
    // Kinds 3 and 5 change no cell but still repaint the row.
    case 3:
    case 5: break;
    // kListSettings and every unlisted kind land here and rewrite name, address and connection.
    default:
      cells[2] = QString::fromStdString(device->GetName());
      if (type != kTypeChannel) {
        cells[3] = QString::fromStdString(device->GetHost());
        cells[5] = ConnectionText(device);
      }
      if (type == kTypeIpCamera) cells[4] = QString::number(device->GetChannelNum());
      break;
  }
  Repaint(row);
}

void DeviceListModel::RefreshTexts() {
  // Section 0 has no heading, so the refresh starts at 1.
  emit headerDataChanged(Qt::Horizontal, 1, kDeviceListColumns - 1);
  for (size_t i = 0; i < rows_.size(); ++i) {
    CIDevice* d = DeviceAt(static_cast<int>(i));
    if (!d) continue;
    auto& cells = rows_[i].cells;
    if (d->GetType() != kTypeChannel) cells[5] = ConnectionText(d);
    // Only recording devices get column 6 rebuilt; the others keep what they have.
    if (d->IsRecording()) {
      const int32_t mode = d->GetRecStreamMode();
      switch (d->GetState(mode)) {
        case kStatePlaying: cells[6] = lang::LangText(mode == 0 ? 282 : 283) + " (" + ManualOrAutomatic(d) + ")"; break;
        case kStateConnecting: cells[6] = lang::LangText(258); break;
        case kStateLost:
        case kStateGaveUp: cells[6] = lang::LangText(259); break;
        case kStateRefused: cells[6] = lang::LangText(264); break;
        default: cells[6].clear(); break;
      }
    }
  }
  if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kDeviceListColumns - 1));
}

void DeviceListModel::SortByColumn(int column) {
  // Other columns ignore the click.
  if (column != 2 && column != 3 && column != 5 && column != 6) return;
  // One key per camera row, taken before the rows move; descending orders
  // use the negated key.
  auto key = [&](const Row& row) -> int64_t {
    CIDevice* d = lookup_ ? lookup_(row.id) : nullptr;
    // A device the lookup no longer finds sorts with key 0.
    if (!d) return 0;
    switch (column) {
      case 2: return NameSortKey(d);
      case 3: return AddressSortKey(d);
      case 5: return d->GetTransType();
      default: return -static_cast<int64_t>(d->GetState(d->GetRecStreamMode()));
    }
  };
  emit layoutAboutToBeChanged();
  // The row of each persistent index is noted as a device ID, so it can be found again after the
  // move.
  const QModelIndexList before = persistentIndexList();
  std::vector<uint32_t> ids;
  for (const QModelIndex& i : before) ids.push_back(DeviceIdAt(i.row()));

  // The servers' block stays where AddDevice keeps it, at the top.
  auto firstCamera = std::stable_partition(rows_.begin(), rows_.end(), [&](const Row& row) {
    // A row whose device is not found counts as a camera and is sorted.
    return IsServerOrChannel(lookup_ ? lookup_(row.id) : nullptr);
  });
  std::vector<std::pair<int64_t, Row>> cameras;
  for (auto it = firstCamera; it != rows_.end(); ++it) cameras.emplace_back(key(*it), std::move(*it));
  std::stable_sort(cameras.begin(), cameras.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // The sorted camera rows are written back from the first camera position on.
  for (auto& [k, row] : cameras) *firstCamera++ = std::move(row);

  QModelIndexList after;
  // Each old index is pointed at its device's new row, keeping its column.
  for (size_t i = 0; i < ids.size(); ++i) after << index(RowOf(ids[i]), before[static_cast<int>(i)].column());
  changePersistentIndexList(before, after);
  emit layoutChanged();
}

int DeviceListModel::RowOf(uint32_t deviceId) const {
  // Linear search; the first row with the ID wins, -1 when there is none.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].id == deviceId) return static_cast<int>(i);
  return -1;
}

uint32_t DeviceListModel::DeviceIdAt(int row) const {
  // 0 for a row out of range.
  return row >= 0 && row < rowCount() ? rows_[static_cast<size_t>(row)].id : 0;
}

CIDevice* DeviceListModel::DeviceAt(int row) const {
  // Null for a row out of range, an empty lookup, or a device the lookup does not find.
  return row >= 0 && row < rowCount() && lookup_ ? lookup_(rows_[static_cast<size_t>(row)].id) : nullptr;
}

QString DeviceListModel::Text(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0 || column >= kDeviceListColumns) return QString();
  return rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(column)];
}

void DeviceListModel::Repaint(int row) { emit dataChanged(index(row, 0), index(row, kDeviceListColumns - 1)); }

int DeviceListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kDeviceListColumns; }

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
  // A row past the end gets no data.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  switch (role) {
    case Qt::DisplayRole: return Text(index.row(), index.column());
    case Qt::ForegroundRole: return DeviceRowTextColour(DeviceAt(index.row()));
    case Qt::BackgroundRole: {
      const CIDevice* d = DeviceAt(index.row());
      // Only video server rows get a background colour.
      return d && d->GetType() == kTypeDvs ? QVariant(kServerRowColour) : QVariant();
    }
    default: return {};
  }
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kDeviceListColumns) return {};
  // Alignment is given for every column, even the one without text.
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignLeft | Qt::AlignVCenter);
  if (role != Qt::DisplayRole || kHeadingTexts[section] == 0) return {};
  return lang::LangText(kHeadingTexts[section]);
}

}  // namespace vimra
