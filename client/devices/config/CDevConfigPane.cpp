/*
 * Builds the device configuration dialog: a tree of device items, four action buttons and three
 * property pages, of which at most one is visible. Tree items hold only a device ID under kIdRole,
 * and DeviceOf and ItemOf map between items and store devices. A click goes through OnTreeClick to
 * ShowPageFor, which picks the page by device type; Add, Delete and Delete all change the store
 * first and the tree after it. Pages write back through the PageHost callbacks, and SaveDevice
 * keeps item names in step with the store.
 */
#include "CDevConfigPane.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "AppMessage.h"
#include "CAddDev.h"
#include "CDevBatchConfig.h"
#include "CDevicePage.h"
#include "DeviceFormWidgets.h"
#include "DeviceWindowRules.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "Skin.h"

namespace vimra {

namespace {

constexpr int kPaneTemplateId = 159;
constexpr int kIdRole = Qt::UserRole;
// Indexes into images_, used for the two root items and for channels added by OnAdd.
constexpr int kImageServerRoot = 0;
constexpr int kImageCameraRoot = 3;
constexpr int kImageChannel = 2;

// Auto-default is off so that Enter does not press the first button of the dialog.
QPushButton* Button(QWidget* parent, const char* text, int ctrlId) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setAutoDefault(false);
  lang::SetCtrlId(button, ctrlId);
  return button;
}

}  // namespace

CDevConfigPane::CDevConfigPane(DevConfigContext context, uint32_t preselectId, QWidget* parent)
    : QDialog(parent), context_(std::move(context)) {
  setObjectName("CDevConfigPane");
  setWindowTitle(QStringLiteral("Device Configuration"));
  // A caller or test may supply runners that answer the dialogs without showing them; otherwise
  // each runs modally with exec.
  if (!context_.runAddDialog) context_.runAddDialog = [](CAddDev& dlg) { return dlg.exec(); };
  if (!context_.runBatchDialog) context_.runBatchDialog = [](CDevBatchConfig& dlg) { return dlg.exec(); };

  tree_ = new QTreeWidget(this);
  lang::SetCtrlId(tree_, 1069);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setIconSize(QSize(16, 16));
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  add_ = Button(this, "Add", 1075);
  delete_ = Button(this, "Delete", 1070);
  delete_->setEnabled(false);
  deleteAll_ = Button(this, "Delete All", 1017);
  batch_ = Button(this, "Batch Configuration", 1018);
  connect(tree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { OnTreeClick(item); });
  connect(add_, &QPushButton::clicked, this, &CDevConfigPane::OnAdd);
  connect(delete_, &QPushButton::clicked, this, &CDevConfigPane::OnDelete);
  connect(deleteAll_, &QPushButton::clicked, this, &CDevConfigPane::OnDeleteAll);
  connect(batch_, &QPushButton::clicked, this, &CDevConfigPane::OnBatchConfig);
  lang::TranslateDialog(this, kPaneTemplateId);

  // The pages get the store only through these callbacks, so they look a device up by ID when they
  // need it and save through this pane.
  PageHost host;
  DeviceStore* store = context_.store;
  host.lookup = [store](uint32_t id) { return store->GetDevice(id); };
  host.nameFree = [store](const std::string& name) { return store->IsDeviceNameFree(name) != 0; };
  host.saveDevice = [this](CIDevice* device) { SaveDevice(device); };
  dvsPage_ = new CDVSProperty(*context_.schedules, host, this);
  channelPage_ = new CChannelProperty(*context_.schedules, host, this);
  cameraPage_ = new CIPCamProperty(*context_.schedules, host, this);
  // All pages start hidden; ShowPageFor shows at most one.
  for (CDevicePage* page : {dvsPage_, channelPage_, cameraPage_}) page->hide();

  // 632 x 386 dialog units.
  resize(948, 628);
  // LayOut must come after the pages exist, since it places them too. ShowPageFor then shows the
  // preselected device's page, or none when preselectId is 0.
  LayOut();
  FillDeviceTree(preselectId);
  ShowPageFor(preselectId ? store->GetDevice(preselectId) : nullptr);
}

CDevConfigPane::~CDevConfigPane() = default;

// Places the buttons left to right in a 30-pixel top strip, each centered vertically. The tree
// takes the left quarter, and every page is placed over the same area to its right. For 948 x 628
// the quarter is 237, so the tree is at x 1 with width 236 and height 567, and the pages are at x
// 243 with width 704.
void CDevConfigPane::LayOut() {
  const int w = width();
  const int h = height();
  const int quarter = w / 4;
  int x = 1;
  for (QPushButton* b : {add_, delete_, deleteAll_, batch_}) {
    const QSize size = b->sizeHint();
    b->setGeometry(x, (30 - size.height()) / 2, size.width(), size.height());
    x += size.width() + 6;
  }
  tree_->setGeometry(1, 30, quarter - 1, h - 61);
  for (CDevicePage* page : {dvsPage_, channelPage_, cameraPage_})
    page->setGeometry(quarter + 6, 30, w - (quarter + 6) - 1, h - 61);
}

void CDevConfigPane::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

CIDevice* CDevConfigPane::DeviceOf(const QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  // Root items carry no ID, so toUInt gives 0 and the result is null.
  const uint32_t id = item->data(0, kIdRole).toUInt();
  return id ? context_.store->GetDevice(id) : nullptr;
}

// The icon is chosen by TreeImageOfType from the device type.
QTreeWidgetItem* CDevConfigPane::NewItem(QTreeWidgetItem* parent, const CIDevice* device) {
  auto* item = new QTreeWidgetItem(parent);
  item->setText(0, Qs(device->GetName()));
  item->setData(0, kIdRole, device->GetID());
  item->setIcon(0, images_[static_cast<size_t>(TreeImageOfType(device->GetType()))]);
  return item;
}

// A linear walk over every item, channels included.
QTreeWidgetItem* CDevConfigPane::ItemOf(uint32_t deviceId) const {
  if (deviceId == 0) return nullptr;
  for (QTreeWidgetItemIterator it(tree_); *it; ++it)
    if ((*it)->data(0, kIdRole).toUInt() == deviceId) return *it;
  return nullptr;
}

QTreeWidgetItem* CDevConfigPane::GetRootItem(const CIDevice* device) const {
  if (!device) return nullptr;
  switch (device->GetType()) {
    case kTypeDvs: return serverRoot_;
    case kTypeIpCamera: return cameraRoot_;
    // A channel goes under the root of its parent's type; without a parent, or with a parent of
    // another type, there is none.
    case kTypeChannel: {
      const CIDevice* parent = device->GetParent();
      if (!parent) return nullptr;
      return parent->GetType() == kTypeDvs ? serverRoot_ : parent->GetType() == kTypeIpCamera ? cameraRoot_ : nullptr;
    }
    default: return nullptr;
  }
}

void CDevConfigPane::FillDeviceTree(uint32_t preselectId) {
  // images_ is filled from kConfigTreeSkinItems by index, so that table needs at least
  // images_.size() entries.
  for (size_t i = 0; i < images_.size(); ++i) images_[i] = LoadSkinIcon(kConfigTreeSkinItems[i]);
  serverRoot_ = new QTreeWidgetItem(tree_, QStringList(Qs(lang::GetLangString(151))));
  serverRoot_->setIcon(0, images_[kImageServerRoot]);
  cameraRoot_ = new QTreeWidgetItem(tree_, QStringList(Qs(lang::GetLangString(239))));
  cameraRoot_->setIcon(0, images_[kImageCameraRoot]);

  // The preselected ID may be a video server, an IP camera or a channel; whichever matches becomes
  // the current item.
  auto preselect = [&](QTreeWidgetItem* item, const CIDevice* device) {
    if (device->GetID() != preselectId) return;
    tree_->setCurrentItem(item);
    currentItem_ = item;
  };
  for (const auto& [id, device] : context_.store->Devices()) {
    // Only video servers and IP cameras become top-level entries, and their channels are nested
    // under them through ChannelsOf. Because of this filter, GetRootItem always returns a root
    // here.
    if (!device || (device->GetType() != kTypeDvs && device->GetType() != kTypeIpCamera)) continue;
    QTreeWidgetItem* item = NewItem(GetRootItem(device.get()), device.get());
    preselect(item, device.get());
    for (CIDevice* channel : ChannelsOf(device.get())) preselect(NewItem(item, channel), channel);
    item->setExpanded(true);
  }
  serverRoot_->setExpanded(true);
  cameraRoot_->setExpanded(true);
  if (currentItem_) tree_->scrollToItem(currentItem_, QAbstractItemView::PositionAtTop);
}

void CDevConfigPane::ShowPageFor(CIDevice* device) {
  // currentDevice_ follows the requested device even when the type matches no page.
  currentDevice_ = device ? device->GetID() : 0;
  if (!device) {
    if (visiblePage_) visiblePage_->hide();
    visiblePage_ = nullptr;
    return;
  }
  CDevicePage* page = nullptr;
  switch (device->GetType()) {
    case kTypeDvs:
      // Delete is turned on here for video servers and IP cameras but not for channels.
      delete_->setEnabled(true);
      page = dvsPage_;
      break;
    case kTypeChannel: page = channelPage_; break;
    case kTypeIpCamera:
      delete_->setEnabled(true);
      page = cameraPage_;
      break;
    default: return;
  }
  // The page loads the device before it is shown, and the previous page is hidden only when the
  // page changes.
  page->ShowDevice(device);
  if (page != visiblePage_) {
    if (visiblePage_) visiblePage_->hide();
    page->show();
    visiblePage_ = page;
  }
}

void CDevConfigPane::OnTreeClick(QTreeWidgetItem* item) {
  // A second click on the current item does nothing, so unsaved edits on its page stay.
  if (!item || item == currentItem_) return;
  currentItem_ = item;
  tree_->setCurrentItem(item);
  // A root item has no parent and no device: Delete goes off and no page is shown.
  if (!item->parent()) {
    delete_->setEnabled(false);
    ShowPageFor(nullptr);
    return;
  }
  CIDevice* device = DeviceOf(item);
  delete_->setEnabled(device && device->GetType() != kTypeChannel);
  ShowPageFor(device);
}

void CDevConfigPane::OnAdd() {
  // The dialog gets the store's ID counter and a check on name availability; the device is built
  // only after Accepted.
  CAddDev dialog(
      context_.store->DeviceIdCounter(),
      [this](const std::string& name) { return context_.store->IsDeviceNameFree(name) != 0; }, this);
  if (context_.runAddDialog(dialog) != QDialog::Accepted) return;
  CIDevice* device = AddNewDevice(dialog.Values(), *context_.store);
  if (!device) return;
  QTreeWidgetItem* root = GetRootItem(device);
  // A device whose type has no root is not added to the tree.
  if (!root) return;
  QTreeWidgetItem* item = NewItem(root, device);
  for (CIDevice* channel : ChannelsOf(device)) NewItem(item, channel)->setIcon(0, images_[kImageChannel]);
  root->setExpanded(true);
}

void CDevConfigPane::OnDelete() {
  if (!currentItem_ || !currentItem_->parent()) return;
  CIDevice* device = DeviceOf(currentItem_);
  // A channel goes only with its video server.
  if (!device || device->GetType() == kTypeChannel) return;
  // Nothing is deleted unless the confirmation returns 1.
  if (AppConfirm(lang::GetLangString(257)) != 1) return;
  // The root is looked up before DeleteDevice, because the lookup reads the device's type and
  // parent.
  QTreeWidgetItem* root = GetRootItem(device);
  context_.store->DeleteDevice(device, 1);
  // Deleting the item removes its channel items with it.
  delete currentItem_;
  currentItem_ = nullptr;
  if (root) root->setExpanded(true);
  ShowPageFor(nullptr);
  delete_->setEnabled(false);
}

void CDevConfigPane::OnDeleteAll() {
  if (AppConfirm(lang::GetLangString(292)) != 1) return;
  for (QTreeWidgetItem* root : {serverRoot_, cameraRoot_}) {
    // The loop always takes child 0, since each delete shifts the remaining children up.
    while (root->childCount() > 0) {
      QTreeWidgetItem* child = root->child(0);
      if (CIDevice* device = DeviceOf(child)) context_.store->DeleteDevice(device, 0);
      // currentItem_ is dropped when it is the deleted item or one of that item's channels, so it
      // never points at a freed item.
      if (currentItem_ && (currentItem_ == child || currentItem_->parent() == child)) currentItem_ = nullptr;
      delete child;
    }
  }
  if (context_.clearDeviceViews) context_.clearDeviceViews();
  ShowPageFor(nullptr);
  delete_->setEnabled(false);
  // Not again while the dialog is open.
  deleteAll_->setEnabled(false);
}

void CDevConfigPane::OnBatchConfig() {
  // The shown page is hidden first, so none keeps showing values the batch may replace.
  ShowPageFor(nullptr);
  CDevBatchConfig dialog(*context_.store, *context_.schedules, this);
  context_.runBatchDialog(dialog);
}

void CDevConfigPane::SaveDevice(CIDevice* device) {
  if (!device) return;
  // The tree text changes only when the change mask has the name bit. The mask is cleared after
  // the store update, so the next save starts with no changes recorded.
  if (device->GetChangeMask() & change::kName)
    if (QTreeWidgetItem* item = ItemOf(device->GetID())) item->setText(0, Qs(device->GetName()));
  context_.store->UpdateDevice(device);
  device->SetChangeMask(0);
}

}  // namespace vimra
