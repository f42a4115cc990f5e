// Record schedules and triggers on a fresh system database, and the time
// rule of scheduled recording.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

#include "Clock.h"
#include "Database.h"
#include "DeviceFakes.h"
#include "Schema.h"
#include "ScheduleStore.h"
#include "TestSupport.h"
#include "FreshDatabases.h"

using namespace vimra;
using vimra::test::FakeMainFrame;

namespace {

class ScheduleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(test::CreateFreshDatabases(), 1);
    ASSERT_EQ(db::OpenSystemDb(), 1);
  }
  void TearDown() override { db::CloseSystemDb(); }

  // ASSERT_EQ inside a void helper only returns from the helper, so a failed statement marks the
  // test failed but the test keeps running; the SQL text is attached to the failure message.
  static void Sql(const std::string& sql, const db::SqlParams& params = {}) {
    ASSERT_EQ(db::ExecSql(db::SystemDb(), sql, params), 1) << sql;
  }
  static std::string Text(const std::string& table, int32_t id, const std::string& column) {
    db::Recordset rs;
    if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT [" + column + "] AS [v] FROM [" + table + "] WHERE [ID] = ?",
                           {id}) ||
        rs.IsEOF())
      return "<none>";
    return rs.Text("v");
  }
  // Returns every ID of the table in ascending order, or an empty list if the query fails.
  static std::vector<int32_t> Ids(const std::string& table) {
    db::Recordset rs;
    std::vector<int32_t> out;
    if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT [ID] FROM [" + table + "] ORDER BY [ID]")) return out;
    for (; !rs.IsEOF(); rs.MoveNext()) out.push_back(rs.Int("ID"));
    return out;
  }

  // frame_ collects the messages the store shows, which later checks compare, and app_ carries
  // m_nLinkageSeq, the next trigger id.
  test::TempHome home_;
  FakeMainFrame frame_;
  COV_SentinelApp app_;
};

// Pads head to 100 characters with fill, so Digits("33") is "33" followed by 98 zeros; meant for
// heads of at most 100 characters.
std::string Digits(const std::string& head, char fill = '0') { return head + std::string(100 - head.size(), fill); }

}  // namespace

// Each character of a day's text becomes one cell holding the character's value minus '0'. For
// example, 'A' gives 65 - 48 = 17, and the two-byte é counts as one character, giving 0xE9 - 48.
// Cells after the end of the text are 0, text beyond 100 characters is cut, and a save pads back
// to 100 characters.
TEST_F(ScheduleTest, DayTextsLoadOneCellPerCharacter) {
  const struct {
    const char* what;
    std::string text;                            // Sunday's text
    std::vector<std::pair<int, int32_t>> cells;  // (cell, value) that must hold
    std::string saved;                           // what a save writes back
  } cases[] = {
      {"marks 00:00 to 01:00", Digits("3333"), {{0, 3}, {3, 3}, {4, 0}, {99, 0}}, Digits("3333")},
      {"short text", "33", {{0, 3}, {1, 3}, {2, 0}, {95, 0}}, Digits("33")},
      {"empty text", "", {{0, 0}, {99, 0}}, Digits("")},
      {"long text", std::string(150, '3'), {{0, 3}, {99, 3}}, std::string(100, '3')},
      {"non-digits",
       "A3" + std::string("\xC3\xA9"),
       {{0, 17}, {1, 3}, {2, 0xE9 - 48}, {3, 0}},
       "A3\xC3\xA9" + std::string(97, '0')},
      {"cells past the grid",
       Digits(std::string(96, '0') + "3303"),
       {{95, 0}, {96, 3}, {98, 0}, {99, 3}},
       Digits(std::string(96, '0') + "3303")},
  };
  // Rows get IDs 100 and up in case order. Row 99 is inserted after them yet must load first,
  // because loading orders by ID.
  int32_t id = 100;
  for (const auto& c : cases)
    Sql("INSERT INTO [Schedule] ([ID], [Name], [Sunday]) VALUES (?, ?, ?)", {id++, c.what, c.text});
  Sql("INSERT INTO [Schedule] ([ID], [Name], [Sunday]) VALUES (99, NULL, NULL)");
  ScheduleStore store(frame_, app_);
  store.LoadSchedules();
  ASSERT_EQ(store.Schedules().size(), std::size(cases) + 1);
  ScheduleInfo* nulls = store.FindSchedule(99);
  ASSERT_NE(nulls, nullptr);
  EXPECT_EQ(nulls->Name, "");
  EXPECT_EQ(nulls, &store.Schedules()[0]);  // ascending ID
  for (const auto& day : nulls->Cells)
    for (int32_t cell : day) EXPECT_EQ(cell, 0);

  // Saving rewrites every day of each loaded schedule, which is why the untouched Saturday reads
  // back as 100 zeros.
  store.SaveSchedule();
  id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ScheduleInfo* s = store.FindSchedule(id);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Name, c.what);
    for (auto [cell, value] : c.cells) EXPECT_EQ(s->Cells[0][cell], value) << "cell " << cell;
    EXPECT_EQ(Text("Schedule", id, "Sunday"), c.saved);
    EXPECT_EQ(Text("Schedule", id, "Saturday"), std::string(100, '0'));
    ++id;
  }
  EXPECT_TRUE(frame_.messages.empty());
}

// With empty tables no triggers exist, so the trigger sequence starts at 1. Once both tables are
// dropped, each load shows one failure message.
TEST_F(ScheduleTest, EmptyAndMissingTables) {
  ScheduleStore store(frame_, app_);
  store.LoadSchedules();
  store.LoadTriggers();
  EXPECT_TRUE(store.Schedules().empty());
  EXPECT_TRUE(store.Triggers().empty());
  EXPECT_TRUE(frame_.messages.empty());
  EXPECT_EQ(app_.m_nLinkageSeq, 1);

  Sql("DROP TABLE [Schedule]");
  Sql("DROP TABLE [Trigger]");
  store.LoadSchedules();
  store.LoadTriggers();
  EXPECT_EQ(frame_.messages, (std::vector<std::string>{"Database operation failed", "Database operation failed"}));
}

TEST_F(ScheduleTest, NewAndDeletedRecordsSurviveARestart) {
  Sql("INSERT INTO [Schedule] ([ID], [Name], [Monday]) VALUES (5, 'Nights', ?)", {Digits("33")});
  Sql("INSERT INTO [Schedule] ([ID], [Name]) VALUES (6, 'Gone')");
  Sql("INSERT INTO [Trigger] ([ID], [TriggerProc], [Name]) VALUES (3, 7, 'Door')");
  Sql("INSERT INTO [Trigger] ([ID], [TriggerProc], [Name]) VALUES (9, 1, 'Old')");
  {
    // The scope ends this store's life before a second store reloads from the database, as a
    // restart would.
    ScheduleStore store(frame_, app_);
    store.LoadSchedules();
    store.LoadTriggers();
    // New trigger ids follow the largest stored one.
    EXPECT_EQ(app_.m_nLinkageSeq, 10);

    // What the editors do: add, change and remove records.
    ScheduleInfo added;
    // Stored IDs are 5 and 6, so the new ID is the next after the largest, 7; erasing begin()+1
    // works because loading sorted the list by ID.
    InitScheduleRecord(&added);
    added.ID = store.NewScheduleId();
    added.Name = "Weekend";
    added.Cells[6][95] = 3;
    store.Schedules().push_back(added);
    store.FindSchedule(5)->Name = "Late nights";
    store.Schedules().erase(store.Schedules().begin() + 1);  // 6

    auto t = std::make_unique<TriggerInfo>();
    // The new trigger takes ID 10 and moves the sequence to 11.
    t->ID = app_.m_nLinkageSeq++;
    t->TriggerProc = TriggerSound | TriggerPopup;
    t->SoundType = 1;
    t->SoundFile = "bell.wav";
    t->RingTime = 30;
    t->RecSpan = 60;
    t->Name = "Bell";
    store.Triggers().emplace(t->ID, std::move(t));
    // Removing records from the in-memory lists is all it takes. The save calls below delete the
    // matching rows, as the Ids checks show.
    store.Triggers().erase(9);
    store.Triggers()[3]->RingTime = 5;

    store.SaveSchedule();
    store.SaveTrigger();
    EXPECT_EQ(Ids("Schedule"), (std::vector<int32_t>{5, added.ID}));
    EXPECT_EQ(Ids("Trigger"), (std::vector<int32_t>{3, 10}));
  }
  // Loading again derives the sequence from the largest stored trigger ID, 10, which gives the 11
  // checked below.
  ScheduleStore store(frame_, app_);
  store.LoadSchedules();
  store.LoadTriggers();
  ASSERT_EQ(store.Schedules().size(), 2u);
  EXPECT_EQ(store.FindSchedule(5)->Name, "Late nights");
  EXPECT_EQ(store.FindSchedule(5)->Cells[1][1], 3);
  // Index 1 is Weekend because its ID 7 sorts after 5.
  const ScheduleInfo& weekend = store.Schedules()[1];
  EXPECT_EQ(weekend.Name, "Weekend");
  EXPECT_EQ(weekend.Cells[6][95], 3);
  EXPECT_EQ(store.FindSchedule(6), nullptr);

  ASSERT_EQ(store.Triggers().size(), 2u);
  const TriggerInfo& bell = *store.Triggers().at(10);
  // 20 is TriggerSound | TriggerPopup as set before the save.
  EXPECT_EQ(bell.TriggerProc, 20);
  EXPECT_EQ(bell.SoundType, 1);
  EXPECT_EQ(bell.SoundFile, "bell.wav");
  EXPECT_EQ(bell.RingTime, 30);
  EXPECT_EQ(bell.RecSpan, 60);
  EXPECT_EQ(bell.Name, "Bell");
  EXPECT_EQ(store.Triggers().at(3)->RingTime, 5);
  EXPECT_EQ(app_.m_nLinkageSeq, 11);
}

// New IDs are always positive. They follow the largest stored ID, and when that is INT32_MAX they
// fall back to the smallest free positive ones: with 1 taken, that gives 2 and then 3.
TEST_F(ScheduleTest, NewScheduleIdSkipsZeroAndStoredIds) {
  const struct {
    std::vector<int32_t> stored;
    std::vector<int32_t> expected;  // two new ids in a row
  } cases[] = {
      {{}, {1, 2}},
      {{-4, 0}, {1, 2}},
      {{3, 9}, {10, 11}},
      {{1, INT32_MAX}, {2, 3}},  // past the largest: the smallest free ones
  };
  for (const auto& c : cases) {
    // Each case starts from an empty table and a new store.
    Sql("DELETE FROM [Schedule]");
    for (int32_t id : c.stored) Sql("INSERT INTO [Schedule] ([ID]) VALUES (?)", {id});
    ScheduleStore store(frame_, app_);
    store.LoadSchedules();
    const int32_t first = store.NewScheduleId();
    EXPECT_EQ((std::vector<int32_t>{first, store.NewScheduleId()}), c.expected) << testing::PrintToString(c.stored);
  }
  // An id handed out and then dropped from the list is not handed out again.
  ScheduleStore store(frame_, app_);
  // Even with nothing loaded or pushed, a handed-out ID counts as taken, so two calls in a row
  // differ.
  const int32_t first = store.NewScheduleId();
  EXPECT_NE(store.NewScheduleId(), first);
}

// The table is rebuilt without a key so two rows can share ID 4. Loading keeps the first row, with
// proc 1. Names are cut to 31 characters (30 'n' plus one é) and sound files to 63, counting
// characters rather than bytes.
TEST_F(ScheduleTest, RepeatedTriggerIdKeepsTheFirstAndNamesAreCut) {
  Sql("DROP TABLE [Trigger]");
  Sql("CREATE TABLE [Trigger] ([ID] INTEGER, [TriggerProc] INTEGER, [SoundType] INTEGER, [RingTime] INTEGER,"
      " [RecSpan] INTEGER, [SoundFile] TEXT, [Name] TEXT)");
  const std::string longName = std::string(30, 'n') + "\xC3\xA9\xC3\xA9";  // 32 characters
  Sql("INSERT INTO [Trigger] ([ID], [TriggerProc], [SoundFile], [Name]) VALUES (4, 1, ?, ?)",
      {std::string(70, 'f'), longName});
  Sql("INSERT INTO [Trigger] ([ID], [TriggerProc], [Name]) VALUES (4, 2, 'second')");
  ScheduleStore store(frame_, app_);
  store.LoadTriggers();
  ASSERT_EQ(store.Triggers().size(), 1u);
  const TriggerInfo& t = *store.Triggers().at(4);
  EXPECT_EQ(t.TriggerProc, 1);
  EXPECT_EQ(t.Name, std::string(30, 'n') + "\xC3\xA9");
  EXPECT_EQ(t.SoundFile, std::string(63, 'f'));
}

// Only the last path component survives, with both '\' and '/' treated as separators, so ".." or a
// trailing separator leaves an empty name.
TEST_F(ScheduleTest, StoredSoundFilesAreFileNamesOfTheSoundFolder) {
  const struct {
    const char* stored;
    const char* loaded;
  } cases[] = {
      {"door.wav", "door.wav"},
      {"..\\..\\evil.wav", "evil.wav"},
      {"/etc/x.wav", "x.wav"},
      {"Sound/../../a.wav", "a.wav"},
      {"..", ""},
      {"c:\\media\\", ""},
  };
  int32_t id = 1;
  for (const auto& c : cases) Sql("INSERT INTO [Trigger] ([ID], [SoundFile]) VALUES (?, ?)", {id++, c.stored});
  ScheduleStore store(frame_, app_);
  store.LoadTriggers();
  id = 1;
  for (const auto& c : cases) EXPECT_EQ(store.Triggers().at(id++)->SoundFile, c.loaded) << c.stored;
}

// The cell is hour * 4 + minute / 15 of local time, with day 0 for Sunday. For example, 23:59
// gives 92 + 3 = 95 and 12:14 gives 48. Only cells holding 3 record, and cell 96 is unreachable
// because 95 is the largest. TZ is set to UTC so that local time equals the epoch values below.
TEST_F(ScheduleTest, RecordScheduleFollowsTheLocalQuarterHour) {
  auto tz = std::make_unique<test::ScopedEnv>("TZ", "UTC");
  tzset();
  ScheduleStore store(frame_, app_);
  ScheduleInfo s;
  InitScheduleRecord(&s);
  s.ID = 12;
  s.Cells[6][95] = 3;  // Saturday 23:45
  s.Cells[0][0] = 3;   // Sunday 00:00
  s.Cells[3][48] = 3;  // Wednesday 12:00
  s.Cells[3][50] = 2;  // a damaged cell records nothing
  s.Cells[6][96] = 3;  // past the grid: never reached
  store.Schedules().push_back(s);

  const int64_t saturday = 1704499200;  // 2024-01-06 00:00 UTC, a Saturday
  // Three days before the Saturday is the preceding Wednesday.
  const int64_t wednesday = saturday - 3 * 86400;
  const struct {
    int64_t at;
    int32_t schedule;
    bool records;
  } cases[] = {
      {saturday + 23 * 3600 + 59 * 60, 12, true},   // cell 95 of day 6
      {saturday + 23 * 3600 + 44 * 60, 12, false},  // cell 94
      {saturday + 86400, 12, true},                 // Sunday 00:00, cell 0 of day 0
      {saturday + 86400 + 15 * 60, 12, false},
      {wednesday + 12 * 3600 + 14 * 60, 12, true},   // cell 48
      {wednesday + 12 * 3600 + 15 * 60, 12, false},  // cell 49
      {wednesday + 12 * 3600 + 30 * 60, 12, false},  // cell 50 holds 2
      {saturday + 23 * 3600 + 59 * 60, 13, false},   // no such schedule
  };
  for (const auto& c : cases) {
    // The lambda takes the place of the wall clock, so the check sees exactly c.at; an empty
    // function afterwards restores the real clock.
    SetWallClockForTest([&] { return c.at; });
    EXPECT_EQ(IsInRecordSchedule(c.schedule, store), c.records) << c.at;
  }
  SetWallClockForTest({});
  // TZ has to be restored before tzset re-reads it.
  tz.reset();
  tzset();
}
