/*
 * Presents the controller's device list or chosen list as a Qt table model, depending on its kind.
 * The model holds no rows of its own: each call reads the controller's vectors directly, so after
 * any change to them the dialog has to call Refresh before the view asks again. Texts come from
 * the controller's records, headers from the language pack.
 */
#include "ChronoListModel.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPixmap>

#include "LangPack.h"

namespace vimra::chrono {

namespace {
constexpr uint32_t kDeviceNameText = 103;
constexpr uint32_t kResultText = 105;
}  // namespace

// The row icon is drawn once per model and shared by all its rows.
ChronoListModel::ChronoListModel(const ChronoController& controller, Kind kind, QObject* parent)
    : QAbstractTableModel(parent), controller_(controller), kind_(kind), icon_(DeviceRowIcon()) {}

void ChronoListModel::Refresh() {
  // A full reset, because the controller changes its rows without telling the model which ones.
  beginResetModel();
  endResetModel();
}

int ChronoListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(kind_ == Kind::kDevices ? controller_.Devices().size() : controller_.Chosen().size());
}

int ChronoListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : (kind_ == Kind::kDevices ? 1 : 2);
}

QVariant ChronoListModel::data(const QModelIndex& index, int role) const {
  // Checks the row against the controller's current size, so an index left over from before a
  // change returns nothing.
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  const size_t row = static_cast<size_t>(index.row());
  switch (role) {
    case Qt::DisplayRole: {
      if (kind_ == Kind::kDevices) return QString::fromStdString(controller_.Devices()[row]->name);
      const ChosenRow& c = controller_.Chosen()[row];
      // In the chosen list, column 1 shows the pass result, which is empty until a result arrives.
      return QString::fromStdString(index.column() == 0 ? c.record->name : c.result);
    }
    // The icon appears only in the name column.
    case Qt::DecorationRole: return index.column() == 0 ? QVariant(icon_) : QVariant();
    // Even rows, starting with row 0, get the lighter of the two colours.
    case Qt::BackgroundRole: return QBrush(row % 2 == 0 ? QColor(237, 243, 249) : QColor(224, 234, 243));
    default: return QVariant();
  }
}

QVariant ChronoListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
  // Section 0 gets language text 103 and any other section gets 105.
  return QString::fromStdString(lang::GetLangString(section == 0 ? kDeviceNameText : kResultText));
}

// Draws the same two icons as ChronoIcons.cpp.
QIcon DeviceRowIcon() {
  // A small camera: body, lens and viewfinder.
  QPixmap pm(20, 20);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(40, 70, 110));
  p.setBrush(QColor(90, 140, 200));
  p.drawRoundedRect(QRectF(2.5, 6.5, 13, 9), 2, 2);
  p.drawPolygon(QPolygonF({QPointF(15.5, 9), QPointF(18.5, 7), QPointF(18.5, 15), QPointF(15.5, 13)}));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(9, 11), 2.5, 2.5);
  return QIcon(pm);
}

QIcon ChronoIcon() {
  // A clock face at ten past ten.
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 60, 100), 2));
  p.setBrush(QColor(240, 246, 252));
  p.drawEllipse(QPointF(16, 16), 13, 13);
  p.setPen(QPen(QColor(30, 60, 100), 2.5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(16, 16), QPointF(10, 11));
  p.drawLine(QPointF(16, 16), QPointF(23, 9));
  return QIcon(pm);
}

}  // namespace vimra::chrono
