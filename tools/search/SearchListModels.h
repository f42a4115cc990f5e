// The two lists of the search tool as models: the device list (eight
// columns over DeviceList) and the Wi-Fi page's list of networks (four
// columns over WifiSetup). The widgets hold no data of their own; header
// clicks go to the owners' sort rules, not to the views.
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include "DeviceList.h"
#include "WifiSetup.h"

namespace vimra::search {

class DeviceListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  DeviceListModel(const DeviceList& list, QObject* parent = nullptr);

  // The list changed as a whole (cleared, sorted) or grew by one row.
  void Reset();
  void RowAppended();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const DeviceList& list_;
};

class SsidListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  SsidListModel(const WifiSetup& wifi, QObject* parent = nullptr);
  void Reset();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const WifiSetup& wifi_;
};

// Icon 128 of the window, drawn rather than loaded.
QIcon SearchIcon();

}  // namespace vimra::search
