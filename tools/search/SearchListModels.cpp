/*
 * Table models that let the tool's views read straight from a DeviceList and a WifiSetup held by
 * reference, so both must outlive the models. The owners change the data themselves and then tell
 * the model: Reset after a clear, sort or deletion, or RowAppended after a single row was added.
 * The views then query rowCount and data again. Header titles are looked up in the language pack
 * each time a view asks for them.
 */
#include "SearchListModels.h"

#include <QPainter>
#include <QPixmap>

#include "LangPack.h"
#include "LangTranslate.h"

namespace vimra::search {

namespace {}  // namespace

DeviceListModel::DeviceListModel(const DeviceList& list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}

void DeviceListModel::Reset() {
  beginResetModel();
  endResetModel();
}

// Called once the list already holds the new row, which is then announced as the last index; e.g.
// after the fifth row Size() is 5 and row 4 is announced.
void DeviceListModel::RowAppended() {
  const int row = static_cast<int>(list_.Size()) - 1;
  beginInsertRows(QModelIndex(), row, row);
  endInsertRows();
}

int DeviceListModel::rowCount(const QModelIndex& parent) const {
  // A table has rows only at the top level; any valid parent gets 0.
  return parent.isValid() ? 0 : static_cast<int>(list_.Size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant DeviceListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<size_t>(index.row()) >= list_.Size()) return {};
  // The column number indexes the row's text array directly, so the column constants must follow
  // that array's order.
  if (role == Qt::DisplayRole) return QString::fromStdString(list_.Rows()[index.row()].text[index.column()]);
  return {};
}

QVariant DeviceListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kColNumber: return lang::LangText(129);
    case kColModel: return lang::LangText(130);
    case kColVersion: return lang::LangText(145);
    case kColName: return lang::LangText(131);
    // The address column's title is the fixed text IP, not a language text.
    case kColAddress: return QStringLiteral("IP");
    case kColHttpPort: return lang::LangText(132);
    case kColRtspPort: return lang::LangText(133);
    case kColMac: return lang::LangText(134);
    default: return {};
  }
}

SsidListModel::SsidListModel(const WifiSetup& wifi, QObject* parent) : QAbstractTableModel(parent), wifi_(wifi) {}

void SsidListModel::Reset() {
  beginResetModel();
  endResetModel();
}

int SsidListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(wifi_.Rows().size());
}

int SsidListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant SsidListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<size_t>(index.row()) >= wifi_.Rows().size() || role != Qt::DisplayRole) return {};
  const SsidRow& row = wifi_.Rows()[index.row()];
  switch (index.column()) {
    case 0: return QString::fromStdString(row.number);
    case 1: return QString::fromStdString(row.ssid);
    case 2: return QString::fromStdString(row.signal);
    case 3: return QString::fromStdString(row.security);
    default: return {};
  }
}

QVariant SsidListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Language ids of the four columns; the number column reuses the device list's text 129.
  static const uint32_t kTitles[] = {129, 142, 143, 144};
  return section >= 0 && section < 4 ? lang::LangText(kTitles[section]) : QVariant();
}

QIcon SearchIcon() {
  // A magnifying glass over a network plug.
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 60, 100), 3, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(QColor(220, 236, 250));
  p.drawEllipse(QPointF(13, 13), 9, 9);
  p.drawLine(QPointF(20, 20), QPointF(29, 29));
  return QIcon(pm);
}

}  // namespace vimra::search
