// The device list (CDeviceList) in the device state window (CDeviceState):
// one row per video server, channel and IP camera with its recording state,
// row colours by kind and recording health, sorting by a click on a column
// heading, and a pop-up that records, configures, opens the web page,
// starts the record player or stops all recordings.
//
// The rows are DeviceListModel's; the view keeps only the selected row.
// User-interface thread only.
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

#include "CompanionLaunch.h"
#include "DeviceListModel.h"
#include "DeviceStore.h"
#include "DeviceWindowHooks.h"

class QMenu;

namespace vimra {

class CDeviceList : public QTableView {
 public:
  struct Hooks : DeviceWindowHooks {
    // Stops every running recording (asked for first).
    std::function<void()> stopAllRecording;
  };
  explicit CDeviceList(Hooks hooks, QWidget* parent = nullptr);

  DeviceListModel* Model() const { return model_; }
  void AddDevice(CIDevice* device) { model_->AddDevice(device); }
  void RemoveDevice(CIDevice* device) { model_->RemoveDevice(device); }
  void DeleteAllItems() { model_->RemoveAll(); }
  void UpdateDevice(CIDevice* device, int kind, int value) { model_->UpdateDevice(device, kind, value); }
  void RefreshTexts() { model_->RefreshTexts(); }

  // The row last clicked with either button; -1 when none.
  int SelectedRow() const;
  // Selects a row that shows a device (others change nothing).
  void SelectRow(int row);
  // The pop-up for the selected row; null without one.
  QMenu* MakeContextMenu();
  void OnCommand(int cmd);
  // The record player for the selected channel or IP camera.
  LaunchResult LaunchPlayback();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  Hooks hooks_;
  DeviceListModel* model_;
};

// Paints a row as the list does: the selected row in its kind's colour, a
// video server's row in the server colour, text 9 pixels in, on one line.
class DeviceListDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The device state window: the list over its whole area.
class CDeviceState : public QWidget {
 public:
  explicit CDeviceState(CDeviceList::Hooks hooks, QWidget* parent = nullptr);
  CDeviceList* List() const { return list_; }
  // Every video server (with its channels) and IP camera, in map order.
  void FillDeviceList(const DeviceMap& devices);

 private:
  CDeviceList* list_;
};

}  // namespace vimra
