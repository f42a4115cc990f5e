// The log viewer (dialog 152): the alarm log or the operation log between
// two dates and times, the alarm log also by alarm type. LogQuery.h holds
// its rules.
#pragma once

#include <QDialog>
#include <vector>

#include "LogQuery.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QTimeEdit;

namespace vimra {

class LogResultModel;

class CLogManage : public QDialog {
 public:
  explicit CLogManage(QWidget* parent = nullptr);
  ~CLogManage() override;

  // Set-up: the log types, the result columns, the alarm-log layout.
  void Setup();
  void Run();

  void SelectLogType(int kind);
  void SetRange(const LogQueryRange& range);
  LogQueryRange Range() const;
  void OnQuery();

  LogKind Kind() const { return kind_; }
  QComboBox* TypeList() const { return type_; }
  QComboBox* FilterList() const { return filter_; }
  QTableView* Results() const { return results_; }
  QPushButton* QueryButton() const { return query_; }
  QLabel* FilterCaption() const { return filterCaption_; }

 private:
  void ApplyLayout(LogKind kind);

  LogKind kind_ = kAlarmLog;
  LogResultModel* model_;
  QComboBox* type_;
  QComboBox* filter_;
  QLabel* filterCaption_;
  QDateEdit* startDate_;
  QDateEdit* endDate_;
  QTimeEdit* startTime_;
  QTimeEdit* endTime_;
  QPushButton* query_;
  QTableView* results_;
};

}  // namespace vimra
