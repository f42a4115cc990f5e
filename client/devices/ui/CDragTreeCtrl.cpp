/*
 * Implements the device tree. Each item stores only a device ID and an image index in item data,
 * and DeviceOf resolves the ID through the lookup hook whenever an item is used. FillDevices
 * creates the two top-level folders. Until it has run, FolderFor returns null folders, and
 * AddDevice then creates top-level items. Clicks, double clicks and pop-up commands act on
 * clicked_, the persistent index of the last clicked item. They send or post messages through the
 * hooks, sort children, or start the record player, and a drag carries the ID that DragDeviceOf
 * allows.
 */
#include "CDragTreeCtrl.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>

#include "CompanionLaunch.h"
#include "DeviceMessages.h"
#include "LangPack.h"
#include "PopupMenu.h"
#include "Skin.h"
#include "UserRight.h"

namespace vimra {

namespace {

// Item data roles: the device ID and the raw image index.
constexpr int kIdRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr char kTreePopupKey[] = "|4";

QString Text(uint32_t id) { return QString::fromStdString(lang::GetLangString(id)); }

// Expansion of an item and everything below it, to put back after the items
// were taken out and inserted again.
void SaveExpansion(QTreeWidgetItem* item, std::vector<std::pair<QTreeWidgetItem*, bool>>& out) {
  // Pre-order: the item first, then each of its descendants.
  out.emplace_back(item, item->isExpanded());
  for (int i = 0; i < item->childCount(); ++i) SaveExpansion(item->child(i), out);
}

}  // namespace

CDragTreeCtrl::CDragTreeCtrl(DeviceWindowHooks hooks, QWidget* parent) : QTreeWidget(parent), hooks_(std::move(hooks)) {
  setObjectName("CDragTreeCtrl");
  setHeaderHidden(true);
  setRootIsDecorated(true);  // has-buttons, lines-at-root
  setSelectionMode(QAbstractItemView::SingleSelection);
  setMouseTracking(true);  // track-select
  setIconSize(QSize(16, 16));
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  // One icon per image slot, loaded once and shared by all items.
  for (size_t i = 0; i < images_.size(); ++i) images_[i] = LoadSkinIcon(kTreeImageSkinItems[i]);
}

void CDragTreeCtrl::SetImage(QTreeWidgetItem* item, int image) {
  item->setData(0, kImageRole, image);
  // The raw index is stored, but the icon index is clamped to 0..7. For example, 9 shows icon 7
  // and -1 shows icon 0, while ImageOf still returns 9.
  item->setIcon(0, images_[static_cast<size_t>(std::clamp(image, 0, 7))]);
}

// A null item gives -1; an item without image data gives 0, because an invalid QVariant converts
// to 0.
int CDragTreeCtrl::ImageOf(const QTreeWidgetItem* item) { return item ? item->data(0, kImageRole).toInt() : -1; }

QTreeWidgetItem* CDragTreeCtrl::NewItem(QTreeWidgetItem* parent, const CIDevice* device) {
  // A null parent makes the new item a top-level item.
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(0, QString::fromStdString(device->GetName()));
  item->setData(0, kIdRole, device->GetID());
  SetImage(item, TreeImageOfType(device->GetType()));
  return item;
}

void CDragTreeCtrl::FillDevices(const DeviceMap& devices) {
  // The folders get their icons now and their names from RefreshTexts.
  serverFolder_ = new QTreeWidgetItem(this);
  SetImage(serverFolder_, kTreeImageServerFolder);
  cameraFolder_ = new QTreeWidgetItem(this);
  SetImage(cameraFolder_, kTreeImageCameraFolder);
  RefreshTexts();
  for (const auto& [id, device] : devices) {
    if (!device) continue;
    const int32_t type = device->GetType();
    // Channels never go into a folder directly; they are added under their video server through
    // ChannelsOf.
    if (type != kTypeDvs && type != kTypeIpCamera) continue;
    QTreeWidgetItem* item = NewItem(type == kTypeDvs ? serverFolder_ : cameraFolder_, device.get());
    for (CIDevice* channel : ChannelsOf(device.get())) NewItem(item, channel);
    item->setExpanded(true);
  }
  serverFolder_->setExpanded(true);
  cameraFolder_->setExpanded(true);
}

void CDragTreeCtrl::RefreshTexts() {
  // The null checks let this run before FillDevices has created the folders.
  if (serverFolder_) serverFolder_->setText(0, Text(151));
  if (cameraFolder_) cameraFolder_->setText(0, Text(239));
}

QTreeWidgetItem* CDragTreeCtrl::FolderFor(const CIDevice* device) const {
  // Selects the folder to search in or insert into. A channel belongs to the server folder only
  // when its parent is a video server; a channel with any other parent, or a device of any other
  // type, gets null.
  switch (device->GetType()) {
    case kTypeDvs: return serverFolder_;
    case kTypeIpCamera: return cameraFolder_;
    case kTypeChannel: {
      const CIDevice* parent = device->GetParent();
      return parent && parent->GetType() == kTypeDvs ? serverFolder_ : nullptr;
    }
    default: return nullptr;
  }
}

QTreeWidgetItem* CDragTreeCtrl::AddDevice(CIDevice* device) {
  if (!device) return nullptr;
  QTreeWidgetItem* folder = FolderFor(device);
  // When the folder is null, NewItem puts the device at the top level.
  QTreeWidgetItem* item = NewItem(folder, device);
  for (CIDevice* channel : ChannelsOf(device)) NewItem(item, channel);
  if (folder) folder->setExpanded(true);
  return item;
}

QTreeWidgetItem* CDragTreeCtrl::FindDeviceItem(const CIDevice* device) const {
  QTreeWidgetItem* folder = device ? FolderFor(device) : nullptr;
  if (!folder) return nullptr;
  const QVariant id(device->GetID());
  // Iterative depth-first search from the folder. Children are tested as soon as their parent is
  // popped, and they are pushed last to first, so the first child's subtree is searched before its
  // siblings' subtrees. The first item whose ID matches is returned.
  std::vector<QTreeWidgetItem*> pending{folder};
  while (!pending.empty()) {
    QTreeWidgetItem* item = pending.back();
    pending.pop_back();
    for (int i = item->childCount() - 1; i >= 0; --i) {
      QTreeWidgetItem* child = item->child(i);
      if (child->data(0, kIdRole) == id) return child;
      pending.push_back(child);
    }
  }
  return nullptr;
}

CIDevice* CDragTreeCtrl::DeviceOf(const QTreeWidgetItem* item) const {
  if (!item || !hooks_.lookup) return nullptr;
  const QVariant id = item->data(0, kIdRole);
  // Folders carry no ID, so their invalid QVariant yields null without a lookup.
  return id.isValid() ? hooks_.lookup(id.toUInt()) : nullptr;
}

int CDragTreeCtrl::RemoveDevice(CIDevice* device) {
  QTreeWidgetItem* item = FindDeviceItem(device);
  if (!item) return 0;
  // Deleting a QTreeWidgetItem removes it from the tree together with its children. If it was the
  // clicked item, clicked_ becomes invalid.
  delete item;
  return 1;
}

QTreeWidgetItem* CDragTreeCtrl::RenameDevice(CIDevice* device) {
  QTreeWidgetItem* item = FindDeviceItem(device);
  if (item) item->setText(0, QString::fromStdString(device->GetName()));
  return item;
}

void CDragTreeCtrl::UpdateDeviceIcon(CIDevice* device) {
  if (QTreeWidgetItem* item = FindDeviceItem(device))
    SetImage(item, device->IsViewOpen() ? kTreeImageViewOpen : kTreeImageViewClosed);
}

void CDragTreeCtrl::ClearDevices() {
  // Takes all children out of each folder and deletes them; the folder items themselves survive.
  for (QTreeWidgetItem* folder : {serverFolder_, cameraFolder_})
    if (folder) qDeleteAll(folder->takeChildren());
}

// clicked_ is a persistent index, so it turns invalid when its item is removed, and a deleted item
// is never returned.
QTreeWidgetItem* CDragTreeCtrl::ClickedItem() const { return clicked_.isValid() ? itemFromIndex(clicked_) : nullptr; }

void CDragTreeCtrl::Send(uint32_t msg, uintptr_t wParam) {
  if (hooks_.send) hooks_.send(msg, wParam, 0);
}

void CDragTreeCtrl::Post(uint32_t msg, uintptr_t wParam) {
  if (hooks_.post) hooks_.post(msg, wParam, 0);
}

void CDragTreeCtrl::mousePressEvent(QMouseEvent* event) {
  // The base handler runs first so Qt's own selection and drag handling still happen; only left
  // clicks record the clicked item.
  QTreeWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  clicked_ = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
  if (!item) return;
  setCurrentItem(item);
  if (item->parent()) {
    CIDevice* device = DeviceOf(item);
    // Only items below a folder report a selection. An item whose ID no longer resolves sends 0.
    Send(WM_DEVICE_SELECTED, device ? device->GetID() : 0);
  }
}

void CDragTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  // Folders open and close as usual; a device item never does.
  if (!item || !item->parent()) {
    QTreeWidget::mouseDoubleClickEvent(event);
    return;
  }
  CIDevice* device = DeviceOf(item);
  // Channels and IP cameras are played; a video server item does nothing on a double click.
  if (device && device->GetType() != kTypeDvs) Send(WM_PLAY_DEVICE, device->GetID());
}

QMenu* CDragTreeCtrl::MakeContextMenu(QTreeWidgetItem* item) {
  // A right click also replaces the clicked item; a click on empty space clears it and shows no
  // menu.
  clicked_ = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
  if (!item) return nullptr;
  setCurrentItem(item);
  const CIDevice* device = DeviceOf(item);
  // An item without a parent is a folder. A resolved video server is a server. Anything else,
  // including an item whose ID no longer resolves, counts as a device.
  const TreeItemKind kind = !item->parent()                           ? TreeItemKind::kFolder
                            : device && device->GetType() == kTypeDvs ? TreeItemKind::kServer
                                                                      : TreeItemKind::kDevice;
  return BuildPopupMenu(this, DeviceTreeMenu(kind, CheckUserRight(RightDeviceConfig, 0) != 0), kDeviceMenuId,
                        kTreePopupKey, DeviceMenuText, [this](int cmd) { OnCommand(cmd); });
}

void CDragTreeCtrl::contextMenuEvent(QContextMenuEvent* event) {
  if (QMenu* menu = MakeContextMenu(itemAt(event->pos()))) PopUp(menu, event->globalPos());
}

void CDragTreeCtrl::OnCommand(int cmd) {
  QTreeWidgetItem* item = ClickedItem();
  if (!item) return;
  CIDevice* device = DeviceOf(item);
  switch (cmd) {
    case ID_TREE_SORT_ADDRESS:
    case ID_TREE_SORT_NAME: SortChildren(item, cmd); break;
    // Posts ID 0 when the clicked item's device cannot be resolved.
    case ID_TREE_DEVICE_CONFIG: Post(WM_DEVICE_CONFIG, device ? device->GetID() : 0); break;
    case ID_TREE_WEB_PAGE: OpenDeviceWebPage(device); break;
    case ID_TREE_PLAYBACK: LaunchPlayback(); break;
    default: break;
  }
}

void CDragTreeCtrl::SortChildren(QTreeWidgetItem* item, int cmd) {
  // Fewer than two children need no reordering.
  if (!item || item->childCount() < 2) return;
  std::vector<std::pair<QTreeWidgetItem*, bool>> expansion;
  for (int i = 0; i < item->childCount(); ++i) SaveExpansion(item->child(i), expansion);
  QList<QTreeWidgetItem*> children = item->takeChildren();
  auto key = [&](const QTreeWidgetItem* child) -> uint32_t {
    const CIDevice* device = DeviceOf(child);
    return cmd == ID_TREE_SORT_ADDRESS ? AddressSortKey(device) : NameSortKey(device);
  };
  // Keys come from the devices and may be computed for a null device. The stable sort keeps equal
  // keys in their previous order, so keys 5, 3, 5 become 3, then the first 5, then the second 5.
  std::stable_sort(children.begin(), children.end(),
                   [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return key(a) < key(b); });
  item->addChildren(children);
  // Restores every saved flag, grandchildren included.
  for (auto [child, expanded] : expansion) child->setExpanded(expanded);
}

void CDragTreeCtrl::LaunchPlayback() {
  QTreeWidgetItem* item = ClickedItem();
  if (!item || !item->parent()) return;
  const CIDevice* device = DeviceOf(item);
  if (device && device->GetType() == kTypeDvs) return;
  // The player is given the item's displayed text. A device that no longer resolves still gets
  // this far.
  LaunchRecordPlayer(item->text(0).toStdString());
}

std::optional<uint32_t> CDragTreeCtrl::DragDeviceOf(QTreeWidgetItem* item) const {
  if (!item) return std::nullopt;
  const CIDevice* device = DeviceOf(item);
  // CanDragTreeItem decides from three things: whether the item is a folder, whether its parent is
  // the first top-level item (the server folder once FillDevices has run), and the resolved
  // device.
  if (!CanDragTreeItem(!item->parent(), item->parent() && item->parent() == topLevelItem(0), device))
    return std::nullopt;
  return device->GetID();
}

void CDragTreeCtrl::startDrag(Qt::DropActions) {
  // The drag uses the current item, which a left press sets to the pressed item in
  // mousePressEvent.
  if (std::optional<uint32_t> id = DragDeviceOf(currentItem())) StartDeviceDrag(this, *id);
}

}  // namespace vimra
