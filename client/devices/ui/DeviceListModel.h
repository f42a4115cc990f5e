// The rows of the device list: every video server followed at once by its
// channels, then the IP cameras; seven columns (the first hidden) of type,
// name, address, channel, connection kind and recording state. Rows carry
// the device ID and look the device up when they need it.
//
// Sorting by a column reorders only the IP cameras: the video servers keep
// their place and their channels below them, and rows whose keys are equal
// keep their order.
//
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <array>
#include <vector>

#include "DeviceDrag.h"

namespace vimra {

class CIDevice;

inline constexpr int kDeviceListColumns = 7;
inline constexpr int kDeviceListRowHeight = 24;

// Change kinds of DeviceListModel::UpdateDevice.
inline constexpr int kListRecordStarted = 1;
inline constexpr int kListRecordStopped = 4;
inline constexpr int kListRecordStreamState = 6;
inline constexpr int kListSettings = -1;

// Colours of the list.
inline const QColor kServerRowColour{240, 225, 97};
inline const QColor kSelectedServerRowColour{180, 195, 97};
inline const QColor kSelectedRowColour{194, 224, 255};
inline const QColor kRecordBrokenTextColour{255, 22, 22};
inline const QColor kRecordGoodTextColour{0, 192, 0};

class DeviceListModel : public QAbstractTableModel {
 public:
  explicit DeviceListModel(DeviceLookup lookup, QObject* parent = nullptr);

  // A video server above the first IP camera, with its channels; an IP
  // camera at the end; other types not at all.
  void AddDevice(CIDevice* device);
  // A video server's row with the rows of its channels below it, or an IP
  // camera's row; a channel is never removed by itself.
  void RemoveDevice(CIDevice* device);
  // Every row (after every device was deleted).
  void RemoveAll();
  // Rewrites cells of the device's row by change kind and repaints it; a
  // record stream state for a device that does not record changes nothing.
  void UpdateDevice(CIDevice* device, int kind, int value);
  // Headings and language-dependent cells again, after a language switch.
  void RefreshTexts();
  // A click on a column heading.
  void SortByColumn(int column);

  int RowOf(uint32_t deviceId) const;
  uint32_t DeviceIdAt(int row) const;
  CIDevice* DeviceAt(int row) const;
  QString Text(int row, int column) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Row {
    uint32_t id = 0;
    std::array<QString, kDeviceListColumns> cells;
  };
  Row RowFor(const CIDevice* device) const;
  QString RecordingText(CIDevice* device, int stateValue) const;
  void Repaint(int row);

  DeviceLookup lookup_;
  std::vector<Row> rows_;
};

// The text colour of a device's row: red while a recording's stream is not
// connected, green while it records otherwise, else black.
QColor DeviceRowTextColour(CIDevice* device);

}  // namespace vimra
