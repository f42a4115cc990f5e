// A device's property page inside the configuration pane: a child window
// without caption that shows one device's settings and stores the user's
// changes with its Save button. CIPCamProperty, CDVSProperty and
// CChannelProperty are its three kinds; DevicePageForm holds the rules.
//
// User-interface thread only.
#pragma once

#include <QWidget>
#include <memory>

#include "DevicePageForm.h"
#include "ScheduleStore.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vimra {

class CIDevice;
class HostControls;

class CDevicePage : public QWidget {
 public:
  // Fills the schedule and linkage lists from the frame's tables once; the
  // schedule list takes input only for users with the record right.
  CDevicePage(PageKind kind, int templateId, ScheduleStore& schedules, PageHost host, QWidget* parent);
  ~CDevicePage() override;

  // Shows the device (null: the page stays as it is); Save is off.
  void ShowDevice(CIDevice* device);
  // The Save button.
  void OnSave();
  // A change of a field by the user: Save is on.
  void OnFieldChanged();

  DevicePageForm& Form() { return form_; }
  QPushButton* SaveButton() const { return save_; }
  // The control of an id (tests and focus); null when the page has none.
  QWidget* Control(int ctrlId) const;

 protected:
  // Enter and Escape do nothing on a page: only Save saves, and the
  // configuration pane stays open.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void BuildIpCamera();
  void BuildDvs();
  void BuildChannel();
  // What the kinds build alike, in the order they create their controls:
  // the linkage and stream lists (an IP camera and a channel), the
  // description and Save, the linkage group, and the page's end
  // (description group, Save at the bottom right).
  void MakeLinkageLists(int motionId, int inputId, int scheduleId);
  void MakeDescribeAndSave(int describeId);
  QGroupBox* LinkageGroup();
  void EndPage(QVBoxLayout* page, int descriptionId);
  void ConnectChanges();
  void ShowFields();
  void ReadFields();
  QWidget* WidgetOf(Field field) const;

  DevicePageForm form_;
  PageHost host_;
  bool showing_ = false;  // the page itself is filling its controls

  QLabel* title_ = nullptr;
  QLineEdit* name_ = nullptr;
  std::unique_ptr<HostControls> hostControls_;
  QLineEdit* rtspPort_ = nullptr;
  QComboBox* protocol_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QPlainTextEdit* describe_ = nullptr;
  QComboBox* motion_ = nullptr;
  QComboBox* input_ = nullptr;
  QComboBox* schedule_ = nullptr;
  QComboBox* playStream_ = nullptr;
  QComboBox* recStream_ = nullptr;
  QLineEdit* channelNum_ = nullptr;
  QComboBox* channelCount_ = nullptr;
  QPushButton* save_ = nullptr;
};

// An IP camera's page (template 227).
class CIPCamProperty : public CDevicePage {
 public:
  CIPCamProperty(ScheduleStore& schedules, PageHost host, QWidget* parent)
      : CDevicePage(PageKind::kIpCamera, 227, schedules, std::move(host), parent) {}
};

// A video server's page (template 177).
class CDVSProperty : public CDevicePage {
 public:
  CDVSProperty(ScheduleStore& schedules, PageHost host, QWidget* parent)
      : CDevicePage(PageKind::kDvs, 177, schedules, std::move(host), parent) {}
};

// A video server channel's page (template 157).
class CChannelProperty : public CDevicePage {
 public:
  CChannelProperty(ScheduleStore& schedules, PageHost host, QWidget* parent)
      : CDevicePage(PageKind::kChannel, 157, schedules, std::move(host), parent) {}
};

}  // namespace vimra
