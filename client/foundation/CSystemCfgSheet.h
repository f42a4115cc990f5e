// The local settings sheet: the software page (CLocalConfig) and the
// recording page (CLocalRecord) over one copy of the LocalConfig. The
// rules live in LocalConfigPages.h; these widgets only show and collect.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <string>

#include "LocalConfig.h"
#include "LocalConfigPages.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTreeWidget;

namespace vimra {

class CLocalConfig : public QWidget {
 public:
  explicit CLocalConfig(QWidget* parent = nullptr);
  void Show(const SoftwarePage& page);
  SoftwarePage Collect() const;

 private:
  QComboBox* alarmDays_;
  QComboBox* opLogDays_;
  QComboBox* reconnect_;
  QComboBox* windowCount_;
  QComboBox* lockTime_;
  QCheckBox* autoRun_;
  QCheckBox* startWarden_;
};

class CLocalRecord : public QWidget {
 public:
  explicit CLocalRecord(QWidget* parent = nullptr);
  void Show(const RecordPage& page);
  RecordPage Collect() const;

 private:
  void ApplyVisibility();
  void Browse();

  RecordPage page_;  // the radios' state and the disks' letters
  QTreeWidget* disks_;
  QComboBox* minutes_;
  QLineEdit* picPath_;
  QLineEdit* normalDays_;
  QLineEdit* alarmDays_;
  QLineEdit* reserved_;
  QRadioButton* stop_;
  QRadioButton* deleteOldest_;
  QRadioButton* byDay_;
  QRadioButton* byFile_;
  QLabel* limitLabel_;
  QComboBox* limit_;
};

class CSystemCfgSheet : public QDialog {
 public:
  CSystemCfgSheet(const std::string& caption, QWidget* parent = nullptr);
  // The copy both pages edit.
  void SetConfig(const LocalConfig& cfg);
  const LocalConfig& Config() const { return config_; }
  CLocalConfig* SoftwarePageWidget() const { return software_; }
  CLocalRecord* RecordPageWidget() const { return record_; }
  void ShowPage(int index);

  // OK: pages that were shown store into the copy; a refusing recording
  // page keeps the sheet open and nothing is taken.
  void accept() override;

 private:
  LocalConfig config_;
  QTabWidget* tabs_;
  CLocalConfig* software_;
  CLocalRecord* record_;
  bool recordShown_ = false;
};

}  // namespace vimra
