// The rules of the record schedule editor, without widgets: the week grid
// (layout, hit test, mouse drag, colours, tooltips) and the dialog (the
// list of schedules, the name, Add, Save, Delete and the list click). The
// widgets in CScheduleConfig.h show this state and forward the user's
// input to it.
//
// The editor works on the main frame's schedule list itself; each change to
// the list is made under the application's ScheduleLock. The command that
// opened it writes the table afterwards, whatever closed it.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ScheduleStore.h"

namespace vimra {

inline constexpr int kGridColumns = 96;  // quarter hours of a day
// Below this size a column would be 0 pixels wide (and the drag hit test
// would divide by it); the grid keeps at least this much.
inline constexpr int kGridMinWidth = 140 + 2 * 95;
inline constexpr int kGridMinHeight = 50 + 6 * 20;

// Cell colours.
inline constexpr uint32_t kCellDragColor = 0x8FB7F5;    // RGB(143, 183, 245)
inline constexpr uint32_t kCellMarkedColor = 0x4358E8;  // RGB(67, 88, 232)
inline constexpr uint32_t kCellEmptyColor = 0xECE9D8;   // RGB(236, 233, 216)

struct GridRect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

struct GridCell {
  int day = 0;
  int column = 0;
};

// One week grid: the working schedule it shows and edits, its layout and
// the drag state.
class ScheduleGrid {
 public:
  enum class Mode { kSet, kClear };

  ScheduleGrid();

  // The layout for a grid of w x h pixels (kept at the minimum size or
  // more); the working schedule starts cleared.
  void Init(int w, int h);

  int X0() const { return x0_; }
  int Y0() const { return y0_; }
  int RowStep() const { return rowStep_; }
  int ColumnWidth() const { return columnWidth_; }
  // The line of day d (0 Sunday .. 6 Saturday).
  int DayY(int day) const { return y0_ + day * rowStep_; }
  // x of the left edge of column c (c = 96: the right edge of the day).
  int ColumnX(int column) const { return x0_ + 80 + column * columnWidth_; }
  GridRect CellRect(int day, int column) const;
  // What a cell is painted with: the drag colour, marked or empty.
  uint32_t CellColor(int day, int column) const;

  // The cell under a point when no drag runs: first day, then first column
  // that matches; none between the cells.
  std::optional<GridCell> HitCell(int x, int y) const;
  // The column of a point while dragging: clamped to 0 and 95.
  int DragColumn(int x) const;

  // Left button down: true when it is on a cell and a drag starts there, in
  // mode clear on a marked cell, else set.
  bool Press(int x, int y);
  // Mouse move while dragging: the end column follows; true when it moved.
  bool Move(int x);
  // Left button up: the cells from start to end of that day take 3 (set)
  // or 0 (clear); true when a drag ended.
  bool Release();
  bool Dragging() const { return dragging_; }
  int DragDay() const { return day_; }
  int DragStart() const { return start_; }
  int DragEnd() const { return end_; }
  Mode DragMode() const { return mode_; }

  // The tooltip at a point when no drag runs: the run of cells of the same
  // state around the cell under it, "%02d:%02d-%02d:%02d", followed by
  // "(" + `markedText` + ")" for a marked run; empty off the cells.
  std::string TipAt(int x, int y, const std::string& markedText) const;

  ScheduleInfo& Working() { return working_; }
  const ScheduleInfo& Working() const { return working_; }
  // The working schedule takes a copy of `schedule`; the drag state resets.
  void Show(const ScheduleInfo& schedule);
  // Working schedule cleared (ID 0, no name, no cells) and drag state reset.
  void Clear();
  void ResetDrag();

 private:
  ScheduleInfo working_;
  int x0_ = 20, x1_ = 0, y0_ = 20, y1_ = 0;
  int rowStep_ = 1, columnWidth_ = 1;
  int day_ = -1, start_ = -1, end_ = -1;
  Mode mode_ = Mode::kSet;
  bool dragging_ = false;
};

// The run of quarter hours as the tooltip writes it, s and e in quarter
// hours (e is the first one after the run; 96 is 24:00).
std::string RunText(int start, int end, bool marked, const std::string& markedText);

// The schedule dialog's state and handlers.
class ScheduleEditor {
 public:
  // Told the id of a schedule before it leaves the list (the frame clears
  // the devices' references to it).
  using DeletedFn = std::function<void(int32_t id)>;

  ScheduleEditor(ScheduleStore& store, std::mutex& lock, DeletedFn onDeleted);

  // Opening: one row per schedule of the list, none selected, Save and
  // Delete disabled.
  void OnInit();
  // Add, Save and Delete with the name field and the grid's working
  // schedule; message boxes through AppMessageBox/AppConfirm.
  void OnAddSchedule();
  void OnSaveSchedule();
  void OnDeleteSchedule();
  // A click on the list: `row` is the row under the mouse, -1 for none.
  void OnClickScheduleList(int row);

  // The name field as the user typed it.
  std::string name;
  ScheduleGrid& Grid() { return grid_; }

  const std::vector<std::string>& Rows() const { return rows_; }
  int SelectedRow() const { return selected_; }
  bool SaveEnabled() const { return saveEnabled_; }
  bool DeleteEnabled() const { return deleteEnabled_; }
  // The language text that replaced the caption; 0 while none did.
  uint32_t CaptionText() const { return caption_; }

 private:
  ScheduleInfo* SelectedSchedule();

  ScheduleStore& store_;
  std::mutex& lock_;
  DeletedFn onDeleted_;
  ScheduleGrid grid_;
  std::vector<std::string> rows_;
  std::vector<int32_t> rowIds_;  // the schedule of each row
  int selected_ = -1;
  bool saveEnabled_ = false;
  bool deleteEnabled_ = false;
  uint32_t caption_ = 0;
};

}  // namespace vimra
