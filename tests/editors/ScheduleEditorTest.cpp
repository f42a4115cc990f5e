// The record schedule editor: names, Add, Save, Delete and the list click on
// the frame's list; the week grid's drag, edges and tooltips; the dialog
// offscreen with a schedule drawn by a mouse drag.
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <algorithm>

#include "CScheduleConfig.h"
#include "EditorFixture.h"
#include "LangPack.h"

namespace vimra {
namespace {

// The delete callback checks that the schedule can still be found when the frame is told, so the
// editor must notify before it removes the schedule.
class ScheduleEditorTest : public test::EditorTest {
 protected:
  ScheduleEditor Editor() {
    return ScheduleEditor(store_, lock_, [this](int32_t id) {
      // The schedule is still in the list when the frame hears of it.
      EXPECT_NE(store_.FindSchedule(id), nullptr);
      deleted_.push_back(id);
    });
  }
  // InitScheduleRecord prepares the grid before the id and name are set; the schedule goes
  // straight into the store's list, bypassing the editor.
  void AddStored(int32_t id, const std::string& name) {
    ScheduleInfo s;
    InitScheduleRecord(&s);
    s.ID = id;
    s.Name = name;
    store_.Schedules().push_back(s);
  }
  // Lists the columns of one day that hold kCellRecord, in ascending order.
  static std::vector<int> Marked(const ScheduleInfo& s, int day) {
    std::vector<int> cells;
    for (int c = 0; c < kScheduleCells; ++c)
      if (s.Cells[day][c] == kCellRecord) cells.push_back(c);
    return cells;
  }
  // Both ends are included: Range(32, 35) is {32, 33, 34, 35}.
  static std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int c = from; c <= to; ++c) v.push_back(c);
    return v;
  }
  // The middle of a cell.
  static QPoint CellPoint(const ScheduleGrid& g, int day, int column) {
    // Integer halves of the cell's edges give a point inside the cell for any cell size.
    const GridRect r = g.CellRect(day, column);
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
};

// Names are trimmed before checking, duplicates must match exactly (so "night" is allowed next to
// "Night"), and a name that is empty after trimming is refused with its own message. A successful
// Add selects the new row.
TEST_F(ScheduleEditorTest, AddTrimsTheNameAndRefusesAnExactDuplicate) {
  ScheduleEditor e = Editor();
  e.OnInit();
  const struct {
    const char* typed;
    std::vector<std::string> rows;  // after Add
    std::vector<std::string> messages;
  } steps[] = {
      {" Night ", {"Night"}, {}},
      {"Night", {"Night"}, {lang::GetLangString(252)}},
      {"night", {"Night", "night"}, {}},
      {"  \t", {"Night", "night"}, {lang::GetLangString(254)}},
      {"", {"Night", "night"}, {lang::GetLangString(254)}},
  };
  for (const auto& step : steps) {
    messages_.clear();
    e.name = step.typed;
    e.OnAddSchedule();
    EXPECT_EQ(e.Rows(), step.rows) << step.typed;
    EXPECT_EQ(messages_, step.messages) << step.typed;
  }
  ASSERT_EQ(store_.Schedules().size(), 2u);
  EXPECT_EQ(store_.Schedules()[0].Name, "Night");
  EXPECT_NE(store_.Schedules()[0].ID, 0);
  EXPECT_NE(store_.Schedules()[1].ID, store_.Schedules()[0].ID);
  EXPECT_EQ(e.SelectedRow(), 1);
  EXPECT_EQ(e.CaptionText(), 255u);
}

// Unlike the linkage editor, OnInit here selects no row, so Save starts disabled.
TEST_F(ScheduleEditorTest, AddTakesTheGridAndTheNextFreeIdAndSaveKeepsIt) {
  AddStored(4, "Days");
  AddStored(9, "Weekend");
  ScheduleEditor e = Editor();
  e.OnInit();
  EXPECT_EQ(e.Rows(), (std::vector<std::string>{"Days", "Weekend"}));
  EXPECT_EQ(e.SelectedRow(), -1);
  EXPECT_FALSE(e.SaveEnabled());

  // Add stores the working grid as it stands, so the cell marked here appears in the new schedule.
  e.Grid().Working().Cells[2][10] = kCellRecord;
  e.name = "Nights";
  e.OnAddSchedule();
  ASSERT_EQ(store_.Schedules().size(), 3u);
  const int32_t id = store_.Schedules()[2].ID;
  // The largest stored id is 9, so the new schedule takes 10.
  EXPECT_EQ(id, 10);
  EXPECT_EQ(Marked(store_.Schedules()[2], 2), std::vector<int>{10});

  // Save with the new row selected: new cells and name, same id.
  e.OnClickScheduleList(2);
  EXPECT_TRUE(e.SaveEnabled());
  EXPECT_TRUE(e.DeleteEnabled());
  EXPECT_EQ(e.name, "Nights");
  e.Grid().Working().Cells[2][11] = kCellRecord;
  e.name = " Late ";
  // Save replaces the cells and the trimmed name but keeps the schedule's id.
  e.OnSaveSchedule();
  EXPECT_EQ(store_.Schedules()[2].ID, id);
  EXPECT_EQ(store_.Schedules()[2].Name, "Late");
  EXPECT_EQ(Marked(store_.Schedules()[2], 2), (std::vector<int>{10, 11}));
  EXPECT_EQ(e.Rows()[2], "Late");
  EXPECT_EQ(e.CaptionText(), 189u);

  // Its own name again is fine; another schedule's is not; neither is none.
  e.OnSaveSchedule();
  EXPECT_TRUE(messages_.empty());
  // "Days" clashes with another schedule and " " is blank once trimmed; the two refusals give the
  // two different messages.
  for (const char* name : {"Days", " "}) {
    e.name = name;
    e.OnSaveSchedule();
  }
  EXPECT_EQ(messages_, (std::vector<std::string>{lang::GetLangString(252), lang::GetLangString(254)}));
  EXPECT_EQ(store_.Schedules()[2].Name, "Late");

  // A click on no row clears the grid and the name and disables Save.
  e.OnClickScheduleList(-1);
  EXPECT_EQ(e.SelectedRow(), -1);
  EXPECT_FALSE(e.SaveEnabled());
  EXPECT_FALSE(e.DeleteEnabled());
  EXPECT_EQ(e.name, "");
  EXPECT_TRUE(Marked(e.Grid().Working(), 2).empty());
  const size_t before = messages_.size();
  e.name = "Other";
  e.OnSaveSchedule();  // nothing selected: nothing happens
  EXPECT_EQ(messages_.size(), before);
  EXPECT_EQ(store_.Schedules()[2].Name, "Late");
}

// The question is shown before anything is removed; an answer of 0 cancels it.
TEST_F(ScheduleEditorTest, DeleteAsksTellsTheFrameAndClears) {
  AddStored(4, "Days");
  AddStored(9, "Weekend");
  AddStored(12, "Nights");
  ScheduleEditor e = Editor();
  e.OnInit();
  e.OnClickScheduleList(1);
  answer_ = 0;  // Cancel
  e.OnDeleteSchedule();
  EXPECT_EQ(messages_, std::vector<std::string>{lang::GetLangString(253)});
  EXPECT_EQ(store_.Schedules().size(), 3u);
  EXPECT_TRUE(deleted_.empty());

  answer_ = 1;
  e.OnDeleteSchedule();
  EXPECT_EQ(deleted_, std::vector<int32_t>{9});
  EXPECT_EQ(store_.FindSchedule(9), nullptr);
  EXPECT_EQ(e.Rows(), (std::vector<std::string>{"Days", "Nights"}));
  EXPECT_EQ(e.SelectedRow(), -1);
  EXPECT_FALSE(e.SaveEnabled());
  EXPECT_FALSE(e.DeleteEnabled());
  EXPECT_EQ(e.Grid().Working().ID, 0);
  EXPECT_EQ(e.name, "");
  EXPECT_EQ(e.CaptionText(), 256u);
  // With no row selected, Delete shows no question, so the message count stays at 2.
  e.OnDeleteSchedule();  // no row selected: no question
  EXPECT_EQ(messages_.size(), 2u);
}

// At 620x310 a column is 5 pixels wide. The x at column 96 plus 40 lies past the last column (95),
// and X0 minus 15 lies before the first, so the edge cases check that a drag is clamped to 0..95.
TEST_F(ScheduleEditorTest, DraggingSetsOrClearsARangeOfOneDay) {
  ScheduleGrid layout;
  layout.Init(620, 310);
  ASSERT_EQ(layout.ColumnWidth(), 5);
  const int right = layout.ColumnX(96) + 40, left = layout.X0() - 15;
  const auto x = [&layout](int column) { return CellPoint(layout, 1, column).x(); };
  const struct {
    const char* what;
    std::vector<int> before;  // marked cells of Monday
    int from;                 // pressed cell
    int toX;                  // released at
    std::vector<int> after;
  } cases[] = {
      {"08:00 to 17:59", {}, 32, x(71), Range(32, 71)},
      {"a press on a marked cell clears", Range(32, 71), 40, x(49),
       [] {
         std::vector<int> v = Range(32, 39);
         for (int c = 50; c <= 71; ++c) v.push_back(c);
         return v;
       }()},
      {"right to left", {}, 60, x(50), Range(50, 60)},
      {"past the right edge", {}, 90, right, Range(90, 95)},
      {"past the left edge", {}, 3, left, Range(0, 3)},
      {"clearing past the left edge", Range(0, 10), 5, left, Range(6, 10)},
  };
  for (const auto& c : cases) {
    // A fresh grid is built for each case so that no marks carry over between cases.
    ScheduleGrid g;
    g.Init(620, 310);
    for (int cell : c.before) g.Working().Cells[1][cell] = kCellRecord;
    const QPoint at = CellPoint(g, 1, c.from);
    ASSERT_TRUE(g.Press(at.x(), at.y())) << c.what;
    // While the drag is under way, the pressed cell is drawn in the drag colour.
    EXPECT_EQ(g.CellColor(1, c.from), kCellDragColor) << c.what;
    g.Move(c.toX);
    ASSERT_TRUE(g.Release()) << c.what;
    EXPECT_FALSE(g.Dragging());
    EXPECT_EQ(Marked(g.Working(), 1), c.after) << c.what;
    for (int day : {0, 2, 3, 4, 5, 6}) EXPECT_TRUE(Marked(g.Working(), day).empty()) << c.what;
  }
  // Between the days and beside the grid nothing starts.
  EXPECT_FALSE(layout.Press(x(10), layout.DayY(1) + 20));
  EXPECT_FALSE(layout.Press(2, CellPoint(layout, 1, 10).y()));
  EXPECT_FALSE(layout.Release());
}

// Init with a zero, small or negative size still gives a column at least 1 pixel wide and rows at
// least 14 pixels apart, and a point just right of a column's x maps back to that column.
TEST_F(ScheduleEditorTest, TheGridKeepsItsMinimumSize) {
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 0}, {100, 40}, {-5, 10}}) {
    ScheduleGrid g;
    g.Init(w, h);
    EXPECT_GE(g.ColumnWidth(), 1);
    EXPECT_GE(g.RowStep(), 14);
    EXPECT_EQ(g.DragColumn(g.ColumnX(10) + 1), 10);
  }
}

// A tip names the run of equal cells under the pointer. Cells are quarter hours, so 32..67 reads
// 08:00-17:00 with the end exclusive, and cell 95 alone reads 23:45-24:00. A marked run gets the
// passed text in brackets.
TEST_F(ScheduleEditorTest, TooltipsNameTheRunUnderThePointer) {
  ScheduleGrid g;
  g.Init(620, 310);
  for (int c = 32; c < 68; ++c) g.Working().Cells[3][c] = kCellRecord;  // 08:00-17:00
  g.Working().Cells[5][95] = kCellRecord;
  const std::string on = lang::GetLangString(276);
  const struct {
    int day, column;
    std::string tip;
  } cases[] = {
      {3, 0, "00:00-08:00"},
      {3, 31, "00:00-08:00"},
      {3, 32, "08:00-17:00(" + on + ")"},
      {3, 67, "08:00-17:00(" + on + ")"},
      {3, 68, "17:00-24:00"},
      {3, 95, "17:00-24:00"},
      {0, 50, "00:00-24:00"},
      {5, 95, "23:45-24:00(" + on + ")"},
  };
  for (const auto& c : cases) {
    const QPoint at = CellPoint(g, c.day, c.column);
    EXPECT_EQ(g.TipAt(at.x(), at.y(), on), c.tip) << c.day << "/" << c.column;
  }
  // A point above the day's row has no tip.
  EXPECT_EQ(g.TipAt(CellPoint(g, 3, 10).x(), g.DayY(3) - 5, on), "");
}

TEST_F(ScheduleEditorTest, TheDialogDrawsAScheduleWithTheMouse) {
  AddStored(4, "Days");
  AddStored(9, "Weekend");
  for (int c = 28; c < 88; ++c) store_.Schedules()[0].Cells[2][c] = kCellRecord;
  CScheduleConfig dialog(store_, lock_, [this](int32_t id) { deleted_.push_back(id); });
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  CScheduleWnd* grid = dialog.GridWnd();
  // The grid fills the dialog to the right of x 200 and below y 50, with a 10-pixel margin on the
  // right and 20 at the bottom.
  EXPECT_EQ(grid->geometry(), QRect(200, 50, dialog.width() - 210, dialog.height() - 70));
  EXPECT_EQ(dialog.List()->rowCount(), 2);
  EXPECT_FALSE(dialog.SaveButton()->isEnabled());
  EXPECT_FALSE(dialog.DeleteButton()->isEnabled());

  // A click on the first row shows its schedule.
  QTest::mouseClick(dialog.List()->viewport(), Qt::LeftButton, {},
                    dialog.List()->visualItemRect(dialog.List()->item(0, 0)).center());
  EXPECT_EQ(dialog.NameEdit()->text(), "Days");
  EXPECT_TRUE(dialog.SaveButton()->isEnabled());
  EXPECT_EQ(dialog.Editor().Grid().Working().Cells[2][28], kCellRecord);

  // Monday 08:00 to 17:59 drawn with the mouse.
  const ScheduleGrid& g = grid->Grid();
  QTest::mousePress(grid, Qt::LeftButton, {}, CellPoint(g, 1, 32));
  QTest::mouseMove(grid, CellPoint(g, 1, 50));
  QTest::mouseMove(grid, CellPoint(g, 1, 71));
  EXPECT_EQ(g.CellColor(1, 60), kCellDragColor);
  test::SaveScreenshot(&dialog, "schedule_dragging");
  // The drag from cell 32 to cell 71 marks 32..71; cell 71 ends at 18:00, which is why the tip
  // reads 08:00-18:00.
  QTest::mouseRelease(grid, Qt::LeftButton, {}, CellPoint(g, 1, 71));
  EXPECT_EQ(Marked(g.Working(), 1), Range(32, 71));
  EXPECT_EQ(grid->TipAt(CellPoint(g, 1, 40)), QString::fromStdString("08:00-18:00(" + lang::GetLangString(276) + ")"));

  // Saved under a new name; Add of the same name is refused.
  QTest::keyClicks(dialog.NameEdit(), " Office");
  QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
  EXPECT_EQ(store_.Schedules()[0].Name, "Days Office");
  EXPECT_EQ(Marked(store_.Schedules()[0], 1), Range(32, 71));
  EXPECT_EQ(dialog.List()->item(0, 0)->text(), "Days Office");
  EXPECT_EQ(dialog.windowTitle().toStdString(), lang::GetLangString(189));
  // Add with the name just saved is refused as a duplicate.
  QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
  EXPECT_EQ(messages_, std::vector<std::string>{lang::GetLangString(252)});
  const QImage shot = test::SaveScreenshot(&dialog, "schedule_editor");
  // The marked cell at 40 and the unmarked cell at 20 are checked against two different fixed
  // colours in the screenshot.
  EXPECT_EQ(shot.pixelColor(CellPoint(g, 1, 40) + grid->pos()), QColor(67, 88, 232));
  EXPECT_EQ(shot.pixelColor(CellPoint(g, 1, 20) + grid->pos()), QColor(236, 233, 216));

  // A click below the rows selects nothing and clears the grid.
  QTest::mouseClick(dialog.List()->viewport(), Qt::LeftButton, {}, QPoint(20, 200));
  EXPECT_EQ(dialog.NameEdit()->text(), "");
  EXPECT_FALSE(dialog.DeleteButton()->isEnabled());
  EXPECT_TRUE(dialog.List()->selectedItems().isEmpty());
}

}  // namespace
}  // namespace vimra
