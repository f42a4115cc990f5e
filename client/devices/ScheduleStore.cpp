// Tables Schedule and Trigger and the main frame's schedule list and
// trigger map.
//
// Threads: user-interface thread only (see ScheduleStore.h for the locks
// that the editors and the alarm worker take around the containers).
#include "ScheduleStore.h"

#include <algorithm>

#include "Clock.h"
#include "Database.h"
#include "DeviceText.h"
#include "LangPack.h"
#include "Trace.h"

namespace vimra {

namespace {

constexpr char kScheduleModule[] = "devices";
const char* const kDayColumns[kScheduleDays] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};

// The next character of a UTF-8 text as its code; a byte that starts no
// valid sequence counts as a character of its own value.
int32_t NextCode(const std::string& text, size_t* pos) {
  const unsigned char c = static_cast<unsigned char>(text[*pos]);
  const int extra = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
  if (extra == 0 || *pos + extra >= text.size()) {
    ++*pos;
    return c;
  }
  int32_t code = c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const unsigned char d = static_cast<unsigned char>(text[*pos + i]);
    if ((d & 0xC0) != 0x80) {
      ++*pos;
      return c;
    }
    code = (code << 6) | (d & 0x3F);
  }
  *pos += extra + 1;
  return code;
}

void AppendCode(std::string& out, int32_t code) {
  if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = '0';
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A day text read one cell per character, at most 100; cells after a short
// text stay as they are (0 in a cleared record).
void ReadDay(const std::string& text, std::array<int32_t, kScheduleCells>& cells) {
  size_t pos = 0;
  for (int i = 0; i < kScheduleCells && pos < text.size(); ++i) cells[i] = NextCode(text, &pos) - '0';
}

// All 100 cells, each as the character '0' + value.
std::string DayText(const std::array<int32_t, kScheduleCells>& cells) {
  std::string text;
  for (int32_t cell : cells) AppendCode(text, cell + '0');
  return text;
}

// One record as a table row: its ID and the values of the non-key columns.
struct Row {
  int32_t id;
  db::SqlParams values;
};

// Makes `table` hold exactly `rows` (by ID; the first of a repeated ID
// wins): existing rows updated, missing ones inserted, the rest deleted.
// A failed statement goes to the debugger output and the next one follows.
void WriteTable(const char* table, const std::vector<const char*>& columns, const std::vector<Row>& rows) {
  db::Connection& c = db::SystemDb();
  const std::string tableName = std::string("[") + table + "]";
  db::Recordset rs;
  if (!db::OpenRecordset(rs, c, "SELECT [ID] FROM " + tableName)) {
    VTRACE_ERROR(kScheduleModule, "%s: stored rows not readable, nothing written", table);
    return;
  }
  std::set<int32_t> stored;
  for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) stored.insert(rs.Int("ID"));

  std::string assignments, names = "[ID]", marks = "?";
  for (const char* col : columns) {
    assignments += std::string(assignments.empty() ? "" : ", ") + "[" + col + "] = ?";
    names += std::string(", [") + col + "]";
    marks += ", ?";
  }
  const std::string update = "UPDATE " + tableName + " SET " + assignments + " WHERE [ID] = ?";
  const std::string insert = "INSERT INTO " + tableName + " (" + names + ") VALUES (" + marks + ")";

  std::set<int32_t> written;
  for (const Row& row : rows) {
    if (!written.insert(row.id).second) continue;
    db::SqlParams params;
    const std::string* sql;
    if (stored.count(row.id)) {
      params = row.values;
      params.push_back(row.id);
      sql = &update;
    } else {
      params.push_back(row.id);
      params.insert(params.end(), row.values.begin(), row.values.end());
      sql = &insert;
    }
    if (!db::ExecSql(c, *sql, params)) VTRACE_WARN(kScheduleModule, "failed (ID %d): %s", row.id, sql->c_str());
  }
  for (int32_t id : stored) {
    if (written.count(id)) continue;
    if (!db::ExecSql(c, "DELETE FROM " + tableName + " WHERE [ID] = ?", {id}))
      VTRACE_WARN(kScheduleModule, "%s: row %d not deleted", table, id);
  }
}

}  // namespace

std::string PlainSoundFileName(const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  std::string plain = cut == std::string::npos ? name : name.substr(cut + 1);
  if (plain == "." || plain == "..") plain.clear();
  return plain;
}

void InitScheduleRecord(ScheduleInfo* record) {
  if (record) *record = ScheduleInfo{};
}

ScheduleStore::ScheduleStore(IMainFrame& frame, COV_SentinelApp& app) : frame_(frame), app_(app) {}

void ScheduleStore::LoadSchedules() {
  db::Recordset rs;
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [Schedule] ORDER BY [ID] ASC")) {
    frame_.ShowMessage(lang::GetLangString(235));
    return;
  }
  for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
    ScheduleInfo record;
    InitScheduleRecord(&record);
    record.ID = rs.Int("ID");
    record.Name = Utf8Prefix(rs.Text("Name"), kScheduleNameChars);
    for (int day = 0; day < kScheduleDays; ++day) ReadDay(rs.Text(kDayColumns[day]), record.Cells[day]);
    usedScheduleIds_.insert(record.ID);
    schedules_.push_back(std::move(record));
  }
}

void ScheduleStore::SaveSchedule() {
  std::vector<Row> rows;
  for (const ScheduleInfo& s : schedules_) {
    Row row{s.ID, {s.Name}};
    for (int day = 0; day < kScheduleDays; ++day) row.values.push_back(DayText(s.Cells[day]));
    rows.push_back(std::move(row));
    usedScheduleIds_.insert(s.ID);
  }
  std::vector<const char*> columns{"Name"};
  columns.insert(columns.end(), std::begin(kDayColumns), std::end(kDayColumns));
  WriteTable("Schedule", columns, rows);
}

ScheduleInfo* ScheduleStore::FindSchedule(int32_t id) {
  for (ScheduleInfo& s : schedules_)
    if (s.ID == id) return &s;
  return nullptr;
}

int32_t ScheduleStore::NewScheduleId() {
  for (const ScheduleInfo& s : schedules_) usedScheduleIds_.insert(s.ID);
  int32_t id = 1;
  if (!usedScheduleIds_.empty() && *usedScheduleIds_.rbegin() >= 1) {
    id = *usedScheduleIds_.rbegin() < INT32_MAX ? *usedScheduleIds_.rbegin() + 1 : 1;
  }
  while (usedScheduleIds_.count(id)) ++id;  // only after the largest int32 was taken
  usedScheduleIds_.insert(id);
  return id;
}

void ScheduleStore::LoadTriggers() {
  db::Recordset rs;
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT * FROM [Trigger] ORDER BY [ID] ASC")) {
    frame_.ShowMessage(lang::GetLangString(235));
    return;
  }
  int64_t largest = 0;
  for (rs.MoveFirst(); !rs.IsEOF(); rs.MoveNext()) {
    auto t = std::make_unique<TriggerInfo>();
    t->ID = rs.Int("ID");
    t->TriggerProc = rs.Int("TriggerProc");
    t->SoundType = rs.Int("SoundType");
    t->RingTime = rs.Int("RingTime");
    t->SoundFile = Utf8Prefix(PlainSoundFileName(rs.Text("SoundFile")), kSoundFileChars);
    t->Name = Utf8Prefix(rs.Text("Name"), kTriggerNameChars);
    t->RecSpan = rs.Int("RecSpan");
    largest = std::max<int64_t>(largest, t->ID);
    triggers_.emplace(t->ID, std::move(t));  // keeps the first of a repeated ID
  }
  app_.m_nLinkageSeq = static_cast<int32_t>(std::min<int64_t>(largest + 1, INT32_MAX));
}

void ScheduleStore::SaveTrigger() {
  std::vector<Row> rows;
  for (const auto& [id, t] : triggers_) {
    if (!t) continue;
    rows.push_back({t->ID, {t->TriggerProc, t->SoundType, t->RingTime, t->RecSpan, t->SoundFile, t->Name}});
  }
  WriteTable("Trigger", {"TriggerProc", "SoundType", "RingTime", "RecSpan", "SoundFile", "Name"}, rows);
}

void ScheduleStore::ClearTriggers() { triggers_.clear(); }

bool IsInRecordSchedule(int32_t scheduleId, ScheduleStore& frame) {
  const ScheduleInfo* s = frame.FindSchedule(scheduleId);
  if (!s) return false;
  const LocalTime now = LocalNow();
  if (now.weekday < 0 || now.weekday >= kScheduleDays || now.hour < 0 || now.hour > 23 || now.minute < 0 ||
      now.minute > 59)
    return false;
  return s->Cells[now.weekday][now.hour * 4 + now.minute / 15] == kCellRecord;
}

}  // namespace vimra
