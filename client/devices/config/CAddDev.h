// The add-device dialog: a new video server (with its channel count) or IP
// camera, its host, RTSP port, account and relay settings. OK closes it
// only when the fields pass the checks of AddDevForm; the configuration
// pane then builds and stores the device from Values().
//
// User-interface thread only.
#pragma once

#include <QDialog>
#include <memory>

#include "AddDevForm.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace vimra {

class HostControls;

class CAddDev : public QDialog {
 public:
  // The device ID counter names the proposal; nameFree tells whether a name
  // is still free.
  CAddDev(uint32_t deviceIdCounter, NameFree nameFree, QWidget* parent = nullptr);
  ~CAddDev() override;

  // OK: reads the fields; the dialog closes with Accepted when they pass,
  // else shows why and stays open.
  void OnOk();
  const AddDevValues& Values() const { return form_.Values(); }
  AddDevForm& Form() { return form_; }

  // The control of an id (tests); null when there is none.
  QWidget* Control(int ctrlId) const;

 private:
  void ShowFields();
  void ReadFields();
  QWidget* WidgetOf(Field field) const;

  AddDevForm form_;
  NameFree nameFree_;
  QLineEdit* name_;
  QComboBox* type_;
  QComboBox* channels_;
  QLabel* transferLabel_;
  QComboBox* transfer_;
  QLineEdit* user_;
  QLineEdit* password_;
  std::unique_ptr<HostControls> host_;
  QLineEdit* rtspPort_;
};

}  // namespace vimra
