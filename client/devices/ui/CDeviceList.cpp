/*
 * Implements the device list table and the device state window that holds it. The table shows the
 * rows of a DeviceListModel and paints them with DeviceListDelegate. A left or right click on a
 * row that has a device selects it through SelectRow. A right click then builds a pop-up from the
 * device's kind and the user's rights, and its commands come back through OnCommand. OnCommand
 * either posts a message through the hooks or acts directly on the selected row's device.
 */
#include "CDeviceList.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "AppMessage.h"
#include "CompanionLaunch.h"
#include "DeviceMessages.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "PopupMenu.h"
#include "UserRight.h"

namespace vimra {

namespace {

constexpr char kListPopupKey[] = "|8";
// One width per column, in column order. Column 0 gets width 0 and is also hidden by the
// constructor.
constexpr int kColumnWidths[kDeviceListColumns] = {0, 100, 250, 120, 70, 120, 440};
// How far the text starts from the cell's left edge; paint applies it through
// option.rect.adjusted.
constexpr int kTextIndent = 9;

QFont RowFont() {
  QFont font(QString::fromUtf8("宋体"));
  font.setPointSize(9);
  return font;
}

}  // namespace

// The background colour depends on two things: whether the row is selected and whether its device
// is a video server. A selected server row uses kSelectedServerRowColour, any other selected row
// uses kSelectedRowColour, an unselected server row uses kServerRowColour, and every other row is
// white, including a row without a device.
void DeviceListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = static_cast<const DeviceListModel*>(index.model());
  const CIDevice* device = model->DeviceAt(index.row());
  const bool server = device && device->GetType() == kTypeDvs;
  QColor fill = Qt::white;
  if (option.state & QStyle::State_Selected) {
    fill = server ? kSelectedServerRowColour : kSelectedRowColour;
  } else if (server) {
    fill = kServerRowColour;
  }
  // The base paint is never called, so the style's own selection highlight and focus frame are
  // never drawn; this fill replaces them.
  painter->fillRect(option.rect, fill);
  painter->save();
  painter->setFont(option.font);
  painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
  // TextDontClip lets long text run past the cell's rectangle instead of being cut at its edge.
  painter->drawText(option.rect.adjusted(kTextIndent, 0, 0, 0),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
                    index.data(Qt::DisplayRole).toString());
  painter->restore();
}

QSize DeviceListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The height is fixed to match the vertical header's default section size set in the
  // constructor; only the width comes from the style.
  return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kDeviceListRowHeight);
}

CDeviceList::CDeviceList(Hooks hooks, QWidget* parent)
    : QTableView(parent), hooks_(std::move(hooks)), model_(new DeviceListModel(hooks_.lookup, this)) {
  setObjectName("CDeviceList");
  lang::SetCtrlId(this, 1268);
  setModel(model_);
  setItemDelegate(new DeviceListDelegate(this));
  setFont(RowFont());
  setShowGrid(false);
  setWordWrap(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(kDeviceListRowHeight);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setSectionsClickable(true);
  for (int c = 0; c < kDeviceListColumns; ++c) setColumnWidth(c, kColumnWidths[c]);
  setColumnHidden(0, true);
  // Sorting is done by the model's SortByColumn on a heading click, not by the view's built-in
  // sorting.
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { model_->SortByColumn(column); });
}

int CDeviceList::SelectedRow() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  // Single selection with whole rows, so there is at most one selected row; -1 when nothing is
  // selected.
  return rows.isEmpty() ? -1 : rows.front().row();
}

void CDeviceList::SelectRow(int row) {
  if (!model_->DeviceAt(row)) return;
  selectRow(row);
}

// The base handler is not called, so a press does nothing except select the row and set the
// current index.
void CDeviceList::mousePressEvent(QMouseEvent* event) {
  // A click outside every row, or on a row without a device, changes nothing.
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid() || !model_->DeviceAt(index.row())) return;
  SelectRow(index.row());
  setCurrentIndex(index);
}

void CDeviceList::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid() || !model_->DeviceAt(index.row())) return;
  SelectRow(index.row());
  if (QMenu* menu = MakeContextMenu()) PopUp(menu, event->globalPos());
}

void CDeviceList::wheelEvent(QWheelEvent* event) {
  // With only the horizontal scroll bar shown the wheel scrolls sideways.
  QScrollBar* h = horizontalScrollBar();
  // A wheel turn away from the user (positive y) moves left by two single steps; any other value,
  // including 0, moves right. For example, with a single step of 20 pixels, one turn away from the
  // user scrolls 40 pixels left.
  if (h->isVisible() && !verticalScrollBar()->isVisible()) {
    const int steps = event->angleDelta().y() > 0 ? -2 : 2;
    h->setValue(h->value() + steps * h->singleStep());
    event->accept();
    return;
  }
  QTableView::wheelEvent(event);
}

QMenu* CDeviceList::MakeContextMenu() {
  const CIDevice* device = model_->DeviceAt(SelectedRow());
  if (!device) return nullptr;
  // The entries depend on whether the device is a video server and on two rights: recording and
  // device configuration.
  const MenuEntries entries = DeviceListMenu(device->GetType() == kTypeDvs, CheckUserRight(RightRecord, 0) != 0,
                                             CheckUserRight(RightDeviceConfig, 0) != 0);
  return BuildPopupMenu(this, entries, kDeviceMenuId, kListPopupKey, DeviceMenuText,
                        [this](int cmd) { OnCommand(cmd); });
}

void CDeviceList::OnCommand(int cmd) {
  const int row = SelectedRow();
  if (row < 0) return;
  CIDevice* device = model_->DeviceAt(row);
  const uint32_t id = model_->DeviceIdAt(row);
  // Without a post hook the message is silently dropped.
  auto post = [this](uint32_t msg, uintptr_t w, intptr_t l) {
    if (hooks_.post) hooks_.post(msg, w, l);
  };
  switch (cmd) {
    // The recording messages carry start (0) or stop (1) in wParam and the device ID in lParam.
    // The configuration message instead carries the ID in wParam.
    case ID_LIST_START_RECORD: post(WM_DEVICE_RECORD, 0, id); break;
    case ID_LIST_STOP_RECORD: post(WM_DEVICE_RECORD, 1, id); break;
    case ID_LIST_DEVICE_CONFIG: post(WM_DEVICE_CONFIG, id, 0); break;
    case ID_LIST_WEB_PAGE: OpenDeviceWebPage(device); break;
    case ID_LIST_PLAYBACK: LaunchPlayback(); break;
    case ID_LIST_STOP_ALL_RECORD:
      // Nothing stops unless the user confirms and a stopAllRecording hook is set.
      if (AppConfirm(lang::GetLangString(302)) && hooks_.stopAllRecording) hooks_.stopAllRecording();
      break;
    default: break;
  }
}

LaunchResult CDeviceList::LaunchPlayback() {
  const int row = SelectedRow();
  const CIDevice* device = model_->DeviceAt(row);
  // Video servers have no record player. The player is given the text of column 2 of the selected
  // row.
  if (!device || device->GetType() == kTypeDvs) return LaunchResult::kNotStarted;
  return LaunchRecordPlayer(model_->Text(row, 2).toStdString());
}

CDeviceState::CDeviceState(CDeviceList::Hooks hooks, QWidget* parent) : QWidget(parent) {
  setObjectName("CDeviceState");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  list_ = new CDeviceList(std::move(hooks), this);
  layout->addWidget(list_);
  lang::TranslateDialog(this, 267);
}

void CDeviceState::FillDeviceList(const DeviceMap& devices) {
  // Only video servers and IP cameras are added here, and null entries are skipped.
  for (const auto& [id, device] : devices)
    if (device && (device->GetType() == kTypeDvs || device->GetType() == kTypeIpCamera)) list_->AddDevice(device.get());
}

}  // namespace vimra
