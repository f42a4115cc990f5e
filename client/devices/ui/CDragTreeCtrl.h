// The device tree: a folder of video servers with their channels and a
// folder of IP cameras. Channels and IP cameras are dragged from here onto
// video panes, groups and maps; a click selects a device's player, a double
// click shows the device, and the pop-up sorts, configures, opens the web
// page or starts the record player.
//
// Items carry the device ID (the tree never owns devices) and are looked up
// in the device map when used. User-interface thread only.
#pragma once

#include <QPersistentModelIndex>
#include <QTreeWidget>
#include <array>
#include <optional>

#include "DeviceStore.h"
#include "DeviceWindowHooks.h"
#include "DeviceWindowRules.h"

namespace vimra {

class CDragTreeCtrl : public QTreeWidget {
 public:
  explicit CDragTreeCtrl(DeviceWindowHooks hooks, QWidget* parent = nullptr);

  // The two folders, then every video server (with its channels) and IP
  // camera in the map's order, all expanded.
  void FillDevices(const DeviceMap& devices);
  // The two folders' names in the current language (after a switch).
  void RefreshTexts();
  // At the end of its folder, with its channels; the folder is expanded.
  QTreeWidgetItem* AddDevice(CIDevice* device);
  // 1 when the device's item (with its children) was deleted.
  int RemoveDevice(CIDevice* device);
  QTreeWidgetItem* RenameDevice(CIDevice* device);
  // Image 4 while the device's view is open, else 2.
  void UpdateDeviceIcon(CIDevice* device);
  // Everything under both folders; the folders stay.
  void ClearDevices();
  // The record player for the clicked channel or IP camera.
  void LaunchPlayback();

  QTreeWidgetItem* ServerFolder() const { return serverFolder_; }
  QTreeWidgetItem* CameraFolder() const { return cameraFolder_; }
  QTreeWidgetItem* FindDeviceItem(const CIDevice* device) const;
  CIDevice* DeviceOf(const QTreeWidgetItem* item) const;
  static int ImageOf(const QTreeWidgetItem* item);
  // The item last hit by a left or right click; null when none.
  QTreeWidgetItem* ClickedItem() const;
  // The device a drag of the item carries; none when it may not be dragged.
  std::optional<uint32_t> DragDeviceOf(QTreeWidgetItem* item) const;
  // The pop-up for an item (it becomes the clicked item); null for none.
  QMenu* MakeContextMenu(QTreeWidgetItem* item);
  void OnCommand(int cmd);
  // Sorts the item's direct children by address or by name.
  void SortChildren(QTreeWidgetItem* item, int cmd);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;

 private:
  QTreeWidgetItem* FolderFor(const CIDevice* device) const;
  QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, const CIDevice* device);
  void SetImage(QTreeWidgetItem* item, int image);
  void Send(uint32_t msg, uintptr_t wParam);
  void Post(uint32_t msg, uintptr_t wParam);

  DeviceWindowHooks hooks_;
  std::array<QIcon, 8> images_;
  QTreeWidgetItem* serverFolder_ = nullptr;
  QTreeWidgetItem* cameraFolder_ = nullptr;
  QPersistentModelIndex clicked_;
};

}  // namespace vimra
