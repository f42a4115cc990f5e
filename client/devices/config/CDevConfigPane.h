// The device configuration dialog: a tree of every video server (with its
// channels) and IP camera on the left, the clicked device's property page
// on the right, and Add, Delete, Delete all and Batch configuration along
// the top. Every change reaches the device store (and through it the
// database and the main window's tree and list) before the operation
// returns; closing the dialog only drops its windows.
//
// Tree items and pages carry device IDs and look devices up in the store
// when they use them, so nothing here can reach a deleted device.
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QIcon>
#include <array>
#include <functional>

#include "DevConfigRules.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vimra {

class CAddDev;
class CDevBatchConfig;
class CDevicePage;

struct DevConfigContext {
  DeviceStore* store = nullptr;
  ScheduleStore* schedules = nullptr;
  // Empties the main window's device tree and device list (Delete all).
  std::function<void()> clearDeviceViews;
  // Run the add and batch dialogs; modal unless a test answers them.
  std::function<int(CAddDev&)> runAddDialog;
  std::function<int(CDevBatchConfig&)> runBatchDialog;
};

class CDevConfigPane : public QDialog {
 public:
  // preselectId: the device whose item is selected and page shown at start
  // (0: none).
  CDevConfigPane(DevConfigContext context, uint32_t preselectId, QWidget* parent = nullptr);
  ~CDevConfigPane() override;

  // A mouse click on an item of the tree (the keyboard changes no page).
  void OnTreeClick(QTreeWidgetItem* item);
  void OnAdd();
  void OnDelete();
  void OnDeleteAll();
  void OnBatchConfig();
  // A page stores its device: the tree follows a new name.
  void SaveDevice(CIDevice* device);

  QTreeWidget* Tree() const { return tree_; }
  QTreeWidgetItem* ServerRoot() const { return serverRoot_; }
  QTreeWidgetItem* CameraRoot() const { return cameraRoot_; }
  QTreeWidgetItem* ItemOf(uint32_t deviceId) const;
  // The shown page (null: none) and the device it shows (0: none).
  CDevicePage* VisiblePage() const { return visiblePage_; }
  uint32_t CurrentDevice() const { return currentDevice_; }
  CDevicePage* DvsPage() const { return dvsPage_; }
  CDevicePage* ChannelPage() const { return channelPage_; }
  CDevicePage* CameraPage() const { return cameraPage_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* DeleteButton() const { return delete_; }
  QPushButton* DeleteAllButton() const { return deleteAll_; }
  QPushButton* BatchButton() const { return batch_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FillDeviceTree(uint32_t preselectId);
  QTreeWidgetItem* GetRootItem(const CIDevice* device) const;
  QTreeWidgetItem* NewItem(QTreeWidgetItem* parent, const CIDevice* device);
  void ShowPageFor(CIDevice* device);
  CIDevice* DeviceOf(const QTreeWidgetItem* item) const;
  void LayOut();

  DevConfigContext context_;
  QTreeWidget* tree_;
  QPushButton* add_;
  QPushButton* delete_;
  QPushButton* deleteAll_;
  QPushButton* batch_;
  CDevicePage* dvsPage_ = nullptr;
  CDevicePage* channelPage_ = nullptr;
  CDevicePage* cameraPage_ = nullptr;
  CDevicePage* visiblePage_ = nullptr;
  uint32_t currentDevice_ = 0;
  QTreeWidgetItem* serverRoot_ = nullptr;
  QTreeWidgetItem* cameraRoot_ = nullptr;
  QTreeWidgetItem* currentItem_ = nullptr;
  std::array<QIcon, 8> images_;
};

}  // namespace vimra
