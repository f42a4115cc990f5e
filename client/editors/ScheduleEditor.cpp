/*
 * Keeps the schedule editor's rules apart from its widgets. ScheduleGrid holds the working week of
 * cells, its pixel layout and one drag at a time: Press starts a drag on a cell, Move follows the
 * end column, and Release writes the range. TipAt describes the run of cells under a point.
 * ScheduleEditor keeps parallel lists of names and ids that mirror the store's schedules. Its
 * commands copy between the grid's working week and the store, and they change the store only
 * under the shared lock.
 */
#include "ScheduleEditor.h"

#include <algorithm>
#include <cstdio>

#include "AppMessage.h"
#include "DeviceText.h"
#include "LangPack.h"
#include "UserAccounts.h"

namespace vimra {

// ---- the week grid ------------------------------------------------------------------------

ScheduleGrid::ScheduleGrid() { Init(kGridMinWidth, kGridMinHeight); }

void ScheduleGrid::Init(int w, int h) {
  w = std::max(w, kGridMinWidth);
  h = std::max(h, kGridMinHeight);
  x0_ = 20;
  x1_ = w - 20;
  y0_ = 20;
  y1_ = h - 30;
  // Seven day rows share the height in six steps; a 310-pixel-high area, if not below the minimum,
  // gives y1 = 280 and a step of 43.
  rowStep_ = (y1_ - y0_) / 6;
  // A 620-pixel-wide area gives x1 = 600 and columns (600 - 20 - 100) / 95 = 5 pixels wide.
  columnWidth_ = (x1_ - x0_ - 100) / 95;
  // A new layout starts with an empty week and no drag; callers that keep cells put them back with
  // Show.
  Clear();
}

GridRect ScheduleGrid::CellRect(int day, int column) const {
  const int x = ColumnX(column);
  // A cell is a 12-pixel band, from 2 to 14 pixels below the day's top, one column width wide.
  return {x, DayY(day) + 2, x + columnWidth_, DayY(day) + 14};
}

uint32_t ScheduleGrid::CellColor(int day, int column) const {
  // During a drag, the cells between start and end take the drag colour whatever they hold; min
  // and max make a leftward drag work too.
  if (dragging_ && day == day_ && column >= std::min(start_, end_) && column <= std::max(start_, end_))
    return kCellDragColor;
  return working_.Cells[day][column] == kCellRecord ? kCellMarkedColor : kCellEmptyColor;
}

std::optional<GridCell> ScheduleGrid::HitCell(int x, int y) const {
  for (int day = 0; day < kScheduleDays; ++day) {
    // Only the first day whose band holds y is tried; if x is then outside its columns, there is
    // no cell.
    if (y < DayY(day) + 2 || y > DayY(day) + 14) continue;
    for (int column = 0; column < kGridColumns; ++column)
      if (x >= ColumnX(column) && x <= ColumnX(column + 1)) return GridCell{day, column};
    return std::nullopt;
  }
  return std::nullopt;
}

int ScheduleGrid::DragColumn(int x) const {
  if (x <= ColumnX(0)) return 0;
  if (x >= ColumnX(kGridColumns)) return kGridColumns - 1;
  // Past either end, the drag sticks to the first or last column. With x0 = 20 and a column width
  // of 5, x = 121 gives (121 - 20 - 81) / 5 = 4.
  return std::clamp((x - x0_ - 81) / columnWidth_, 0, kGridColumns - 1);
}

bool ScheduleGrid::Press(int x, int y) {
  const std::optional<GridCell> cell = HitCell(x, y);
  if (!cell) return false;
  day_ = cell->day;
  start_ = end_ = cell->column;
  // Pressing a marked cell makes the drag clear its range; pressing an empty one makes it mark.
  mode_ = working_.Cells[day_][start_] == kCellRecord ? Mode::kClear : Mode::kSet;
  dragging_ = true;
  return true;
}

bool ScheduleGrid::Move(int x) {
  if (!dragging_) return false;
  const int column = DragColumn(x);
  // An unchanged column returns false, so the caller skips the repaint.
  if (column == end_) return false;
  end_ = column;
  return true;
}

bool ScheduleGrid::Release() {
  if (!dragging_) return false;
  dragging_ = false;
  // Putting the ends in order makes a leftward drag write the same range as a rightward one.
  if (start_ > end_) std::swap(start_, end_);
  for (int c = start_; c <= end_; ++c) working_.Cells[day_][c] = mode_ == Mode::kSet ? kCellRecord : 0;
  return true;
}

std::string RunText(int start, int end, bool marked, const std::string& markedText) {
  char text[32];
  // Columns are quarter hours: start 4 and end 10 give "01:00-02:30". End may be 96, which shows
  // as 24:00.
  std::snprintf(text, sizeof text, "%02d:%02d-%02d:%02d", start * 15 / 60, start * 15 % 60, end * 15 / 60,
                end * 15 % 60);
  return marked ? text + ("(" + markedText + ")") : std::string(text);
}

std::string ScheduleGrid::TipAt(int x, int y, const std::string& markedText) const {
  const std::optional<GridCell> cell = HitCell(x, y);
  if (!cell) return std::string();
  const auto& day = working_.Cells[cell->day];
  const bool marked = day[cell->column] == kCellRecord;
  // The run grows both ways over cells with the same marked state, and end is exclusive: with
  // cells 4 to 9 marked and the pointer on 6, start is 4 and end is 10.
  int start = cell->column, end = cell->column + 1;
  while (start > 0 && (day[start - 1] == kCellRecord) == marked) --start;
  while (end < kGridColumns && (day[end] == kCellRecord) == marked) ++end;
  return RunText(start, end, marked, markedText);
}

void ScheduleGrid::Show(const ScheduleInfo& schedule) {
  // Replacing the cells also ends any drag, so a later Release cannot write an old range into the
  // new week.
  working_ = schedule;
  ResetDrag();
}

void ScheduleGrid::Clear() {
  InitScheduleRecord(&working_);
  ResetDrag();
}

void ScheduleGrid::ResetDrag() {
  // -1 marks no drag day or range; CellColor checks dragging_ before using them.
  day_ = start_ = end_ = -1;
  mode_ = Mode::kSet;
  dragging_ = false;
}

// ---- the dialog ---------------------------------------------------------------------------

ScheduleEditor::ScheduleEditor(ScheduleStore& store, std::mutex& lock, DeletedFn onDeleted)
    : store_(store), lock_(lock), onDeleted_(std::move(onDeleted)) {}

void ScheduleEditor::OnInit() {
  rows_.clear();
  rowIds_.clear();
  // rows_ and rowIds_ stay parallel, index for index with the store's list at this point; the grid
  // and the name are left as they are.
  for (const ScheduleInfo& s : store_.Schedules()) {
    rows_.push_back(s.Name);
    rowIds_.push_back(s.ID);
  }
  selected_ = -1;
  saveEnabled_ = deleteEnabled_ = false;
}

ScheduleInfo* ScheduleEditor::SelectedSchedule() {
  if (selected_ < 0 || selected_ >= static_cast<int>(rowIds_.size())) return nullptr;
  // The lookup is by id, so a schedule gone from the store yields null.
  return store_.FindSchedule(rowIds_[selected_]);
}

void ScheduleEditor::OnAddSchedule() {
  const std::string trimmed = Utf8Prefix(TrimName(name), kScheduleNameChars);
  if (trimmed.empty()) {
    AppMessageBox(lang::GetLangString(254));
    return;
  }
  // A duplicate is an exact match on the trimmed, cut name.
  for (const ScheduleInfo& s : store_.Schedules()) {
    if (s.Name == trimmed) {
      AppMessageBox(lang::GetLangString(252));
      return;
    }
  }
  // The new schedule takes the cells painted in the grid and gets its id from the store.
  ScheduleInfo added = grid_.Working();
  added.Name = trimmed;
  added.ID = store_.NewScheduleId();
  rows_.push_back(trimmed);
  rowIds_.push_back(added.ID);
  // The new row becomes the selection, so Save and Delete act on it; their enabled states stay as
  // they were.
  selected_ = static_cast<int>(rows_.size()) - 1;
  {
    std::lock_guard<std::mutex> hold(lock_);
    store_.Schedules().push_back(std::move(added));
  }
  caption_ = 255;
}

void ScheduleEditor::OnSaveSchedule() {
  const std::string trimmed = Utf8Prefix(TrimName(name), kScheduleNameChars);
  ScheduleInfo* selected = SelectedSchedule();
  // Without a selection, nothing happens and no message shows, even for an empty name.
  if (!selected) return;
  if (trimmed.empty()) {
    AppMessageBox(lang::GetLangString(254));
    return;
  }
  for (const ScheduleInfo& s : store_.Schedules()) {
    // The schedule's own entry is skipped by address, so keeping the same name is allowed.
    if (&s != selected && s.Name == trimmed) {
      AppMessageBox(lang::GetLangString(252));
      return;
    }
  }
  rows_[selected_] = trimmed;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Only the cells and the name change; the ID stays.
    selected->Cells = grid_.Working().Cells;
    selected->Name = trimmed;
  }
  caption_ = 189;
}

void ScheduleEditor::OnDeleteSchedule() {
  ScheduleInfo* selected = SelectedSchedule();
  if (!selected) return;
  if (AppConfirm(lang::GetLangString(253)) != 1) return;
  const int32_t id = selected->ID;
  // The callback runs before the erase and outside the lock.
  if (onDeleted_) onDeleted_(id);
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto& list = store_.Schedules();
    // The frame's handler may not change the list, but look again anyway.
    auto it = std::find_if(list.begin(), list.end(), [id](const ScheduleInfo& s) { return s.ID == id; });
    if (it != list.end()) list.erase(it);
  }
  rows_.erase(rows_.begin() + selected_);
  rowIds_.erase(rowIds_.begin() + selected_);
  // The grid and the name are emptied along with the selection.
  grid_.Clear();
  name.clear();
  selected_ = -1;
  saveEnabled_ = deleteEnabled_ = false;
  caption_ = 256;
}

void ScheduleEditor::OnClickScheduleList(int row) {
  saveEnabled_ = deleteEnabled_ = false;
  selected_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
  const ScheduleInfo* schedule = SelectedSchedule();
  // A row out of range, or one whose id is no longer in the store, clears the selection, the grid
  // and the name.
  if (!schedule) {
    selected_ = -1;
    grid_.Clear();
    name.clear();
    return;
  }
  grid_.Show(*schedule);
  name = schedule->Name;
  // Save and Delete turn on at once, with the grid showing the stored cells.
  saveEnabled_ = deleteEnabled_ = true;
}

}  // namespace vimra
