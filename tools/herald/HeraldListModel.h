// The two lists of the broadcast dialog as models over the controller's
// rows: one column, the device's name with the row's picture (25 x 25);
// rows alternate two colours, and in the device list a device with an
// alarm mark is drawn on red. The header is the list's title with its row
// count. User-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <vector>

#include "HeraldController.h"

namespace vimra::herald {

class HeraldListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum class Kind { kDevices, kBroadcast };
  HeraldListModel(const HeraldController& controller, Kind kind, QObject* parent = nullptr);

  // The rows, their pictures, marks or the title changed (timer 1000
  // repaints through it every second).
  void Refresh();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  const std::vector<ListRow>& Rows() const;

  const HeraldController& controller_;
  const Kind kind_;
  int shownRows_ = 0;
};

// The pictures of the image list (HeraldImage order), drawn rather than
// loaded so that the program needs no files beside it.
const QPixmap& HeraldPicture(int image);
// The window's icon.
QPixmap HeraldIcon();

}  // namespace vimra::herald
