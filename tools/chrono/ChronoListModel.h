// The two lists of the time tool's dialog as models over the controller's
// rows: the device list (one column, "Device name") and the chosen list
// ("Device name", "Result"). Rows share one icon and alternate two colours.
// User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include "ChronoController.h"

namespace vimra::chrono {

class ChronoListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum class Kind { kDevices, kChosen };
  ChronoListModel(const ChronoController& controller, Kind kind, QObject* parent = nullptr);

  // The controller's rows changed.
  void Refresh();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const ChronoController& controller_;
  const Kind kind_;
  QIcon icon_;
};

// Icon 130 of the rows and icon 128 of the window and the notification area,
// drawn rather than loaded, so the program needs no files beside it.
QIcon DeviceRowIcon();
QIcon ChronoIcon();

}  // namespace vimra::chrono
