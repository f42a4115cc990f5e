// The alarm list pane (COV_ListCtrl, control 20005): a row per accepted
// alarm (date, time, user, alarm type, device), at most 300, the newest at
// the bottom, and a context menu with Clean Alarm (the selected rows),
// Clean All (both need RightClearAlarm; table ALARM is not touched) and
// Stop Alarm Sound (greyed while the alarm sound is off).
//
// Threads: the widget is the user-interface thread's; the alarm worker
// hands rows over with PostAlarmRow, which queues them to the widget's
// thread and never waits for it.
#pragma once

#include <QTreeWidget>
#include <cstdint>
#include <string>

#include "AlarmPipeline.h"

class QMenu;

namespace vimra {

class AlarmSoundJob;

inline constexpr int kAlarmListMaxRows = 300;
inline constexpr int kCmdCleanAll = 32869;
inline constexpr int kCmdCleanAlarm = 32870;
inline constexpr int kCmdStopAlarmSound = 32871;

struct AlarmRow {
  std::string date;  // "%Y-%m-%d" of when the row was made
  std::string time;  // "%H:%M:%S"
  std::string user;
  std::string type;
  std::string device;
};
// The row of an accepted alarm at the wall-clock moment `now`.
AlarmRow MakeAlarmRow(const AlarmEvent& event, int64_t now);

// Which items of the context menu can be chosen.
struct AlarmMenuState {
  bool cleanAlarm = false;
  bool cleanAll = true;
  bool stopSound = false;
};
AlarmMenuState AlarmMenuFor(bool clickOnRow, bool soundOff);

class COV_ListCtrl : public QTreeWidget {
 public:
  explicit COV_ListCtrl(QWidget* parent = nullptr);

  // The sound job that Stop Alarm Sound stops; null: none.
  void SetSoundJob(AlarmSoundJob* job) { sound_ = job; }
  // A row at the end; the oldest goes first when the list is full. The
  // list is not scrolled.
  void AddAlarmRow(const AlarmRow& row);
  // From any thread: AddAlarmRow on the widget's thread, later; dropped
  // when the list is gone by then.
  static void PostAlarmRow(COV_ListCtrl* list, const AlarmRow& row);

  void OnCleanAlarm();      // 32870
  void OnCleanAll();        // 32869
  void OnStopAlarmSound();  // 32871
  // The context menu for a right click on a row or beside the rows.
  QMenu* MakeContextMenu(bool clickOnRow);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  AlarmSoundJob* sound_ = nullptr;
};

}  // namespace vimra
