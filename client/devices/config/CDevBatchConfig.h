// The batch configuration dialog: one record schedule for every channel and
// IP camera at once (video servers keep theirs). Save is on once the user
// chose a schedule, which only a user with the record right can.
//
// User-interface thread only.
#pragma once

#include <QDialog>

#include "DevConfigRules.h"
#include "DeviceFormRules.h"

class QComboBox;
class QPushButton;

namespace vimra {

class CDevBatchConfig : public QDialog {
 public:
  CDevBatchConfig(DeviceStore& store, ScheduleStore& schedules, QWidget* parent = nullptr);

  // Save: every channel and IP camera takes the chosen schedule and is
  // stored; the dialog closes with Accepted.
  void OnSave();

  QComboBox* ScheduleList() const { return list_; }
  QPushButton* SaveButton() const { return save_; }

 private:
  DeviceStore& store_;
  ChoiceList choices_;
  QComboBox* list_;
  QPushButton* save_;
};

}  // namespace vimra
