// The record schedule editor: the dialog (list, name, Add, Save, Delete)
// and its week grid of 7 days x 96 quarter hours painted with the mouse.
// Both only show ScheduleEditor's state and hand it the user's input.
// User-interface thread only.
#pragma once

#include <QDialog>
#include <QWidget>
#include <mutex>
#include <string>

#include "ScheduleEditor.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vimra {

// The week grid: a child of the dialog.
class CScheduleWnd : public QWidget {
 public:
  CScheduleWnd(ScheduleGrid& grid, QWidget* parent);
  // Lays the grid out for its current size (at least the minimum size).
  void Init();
  ScheduleGrid& Grid() { return grid_; }
  // The tooltip text at a point of the grid, as the tip shows it.
  QString TipAt(const QPoint& pos) const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ScheduleGrid& grid_;
  QString dayLabels_[kScheduleDays];
};

class CScheduleConfig : public QDialog {
 public:
  // Works on the store's schedule list; `onDeleted` gets the id of each
  // schedule before it leaves the list.
  CScheduleConfig(ScheduleStore& store, std::mutex& lock, ScheduleEditor::DeletedFn onDeleted,
                  QWidget* parent = nullptr);
  ~CScheduleConfig() override;

  void OnAddSchedule();
  void OnSaveSchedule();
  void OnDeleteSchedule();
  void OnClickScheduleList(int row);

  ScheduleEditor& Editor() { return editor_; }
  CScheduleWnd* GridWnd() const { return grid_; }
  QTableWidget* List() const { return list_; }
  QLineEdit* NameEdit() const { return nameEdit_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* SaveButton() const { return save_; }
  QPushButton* DeleteButton() const { return delete_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The widgets take the editor's state.
  void Sync();

  ScheduleEditor editor_;
  QString caption_;
  QTableWidget* list_;
  QLineEdit* nameEdit_;
  QPushButton* add_;
  QPushButton* save_;
  QPushButton* delete_;
  CScheduleWnd* grid_;
};

}  // namespace vimra
