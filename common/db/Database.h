// The one way every program of the suite reaches the shared databases:
// "Data/system data.mdb" (users, logs, settings, devices, groups, schedules,
// triggers, maps, the hosts' settings) and "Data/Alarm.mdb" (alarm history),
// both SQLCipher files keyed with the installation's database password.
//
// Statements carry values only as bound parameters ("?" placeholders), never
// pasted into the text; table and column names are bracket-quoted.
// A record set is the materialised result of one query: the caller walks its
// rows and reads fields by column name; changes go through ExecSql.
//
// Results follow the suite's convention: 1 success, 0 failure. Engine errors
// go to the debugger output ("[db]"), never as exceptions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct sqlite3;

namespace vimra::db {

// One typed statement parameter: null, integer, real or text.
class SqlParam {
 public:
  enum class Kind { Null, Integer, Real, Text };

  SqlParam(std::nullptr_t) {}
  template <typename T>
  requires std::is_integral_v<T> SqlParam(T v) : kind_(Kind::Integer), int_(static_cast<int64_t>(v)) {}
  SqlParam(double v) : kind_(Kind::Real), real_(v) {}
  SqlParam(const char* v) : kind_(v ? Kind::Text : Kind::Null), text_(v ? v : "") {}
  SqlParam(std::string v) : kind_(Kind::Text), text_(std::move(v)) {}
  SqlParam(std::string_view v) : kind_(Kind::Text), text_(v) {}

  Kind kind() const { return kind_; }
  int64_t integer() const { return int_; }
  double real() const { return real_; }
  const std::string& text() const { return text_; }

 private:
  Kind kind_ = Kind::Null;
  int64_t int_ = 0;
  double real_ = 0;
  std::string text_;
};
using SqlParams = std::vector<SqlParam>;

// The value of one field of a record set row.
class FieldValue {
 public:
  enum class Kind { Null, Integer, Real, Text, Blob };

  FieldValue() = default;
  static FieldValue Integer(int64_t v);
  static FieldValue Real(double v);
  static FieldValue Text(std::string v);
  static FieldValue Blob(std::string bytes);

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  // Integer view: reals are truncated, texts give their leading decimal
  // integer, null (and a text without digits) gives `def`.
  int64_t AsInt64(int64_t def = 0) const;
  // The low 32 bits of AsInt64, as the 32-bit columns are read.
  int32_t AsInt32(int32_t def = 0) const { return static_cast<int32_t>(static_cast<uint32_t>(AsInt64(def))); }
  uint32_t AsUInt32(uint32_t def = 0) const { return static_cast<uint32_t>(AsInt64(def)); }
  double AsDouble(double def = 0) const;
  // Text and blob content; empty for the other kinds.
  const std::string& RawText() const { return text_; }

 private:
  Kind kind_ = Kind::Null;
  int64_t int_ = 0;
  double real_ = 0;
  std::string text_;
};

// The value as text: null gives the empty text, numbers their decimal text.
std::string GetFieldText(const FieldValue& value);

// A database connection. Move-only; closed on destruction.
class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool IsOpen() const { return db_ != nullptr; }
  // The engine handle, for the layer's own use; null while closed.
  sqlite3* handle() const { return db_; }
  // Path the connection was opened on (empty while closed).
  const std::string& path() const { return path_; }

 private:
  friend int OpenConnection(Connection&, const std::string&, const std::string&, bool*);
  friend int CloseConnection(Connection&);
  sqlite3* db_ = nullptr;
  std::string path_;
};

// The materialised rows of one query.
class Recordset {
 public:
  bool IsOpen() const { return open_; }
  void Close();

  size_t RecordCount() const { return rows_.size(); }
  bool IsEOF() const { return !open_ || pos_ >= rows_.size(); }
  void MoveFirst() { pos_ = 0; }
  void MoveNext() {
    if (pos_ < rows_.size()) ++pos_;
  }
  size_t Position() const { return pos_; }

  const std::vector<std::string>& Columns() const { return columns_; }
  // Column names match regardless of ASCII case, as the engine's do.
  bool HasColumn(std::string_view column) const;
  // The field of the current row; a null value at EOF or for a column that
  // the query did not return (the latter also goes to the debugger output).
  const FieldValue& Field(std::string_view column) const;
  std::string Text(std::string_view column) const { return GetFieldText(Field(column)); }
  int32_t Int(std::string_view column, int32_t def = 0) const { return Field(column).AsInt32(def); }

 private:
  friend int OpenRecordset(Recordset&, Connection&, std::string_view, const SqlParams&);
  int ColumnIndex(std::string_view column) const;

  bool open_ = false;
  std::vector<std::string> columns_;
  std::vector<std::vector<FieldValue>> rows_;
  size_t pos_ = 0;
};

// Opens an existing database file with the password. A missing file, a wrong
// password or a file that is not a database fails with 0; the file is never
// created here. An open connection is closed first. On a failure `held`
// (when given) tells whether another connection held the file, the one
// failure that a later try may not meet.
int OpenConnection(Connection& connection, const std::string& file, const std::string& password, bool* held = nullptr);
// Runs exactly one statement that returns no rows (rows it does return are
// dropped). Text holding more than one statement, or a parameter count that
// does not match the placeholders, fails with 0.
int ExecSql(Connection& connection, std::string_view sql, const SqlParams& params = {});
// Closes the record set when open, then fills it with the rows of one query.
// On failure the record set stays closed.
int OpenRecordset(Recordset& rs, Connection& connection, std::string_view sql, const SqlParams& params = {});
// Closes an open connection. Always 1.
int CloseConnection(Connection& connection);
// Compacts the database file in place. 0 when the file cannot be opened
// with the password or another connection holds a transaction on it; the
// file then stays as it was.
int CompactDatabase(const std::string& file, const std::string& password);
// Writes a consistent copy of the open database into `targetFile` (replaced
// when it exists), keyed with `password`, through the engine's online
// backup, so a file in use is never copied half-written. 1 on success; on
// failure 0 and no target file.
int BackupDatabase(Connection& source, const std::string& targetFile, const std::string& password);

// ---- Installation paths and the database password setting -----------------

// GetAppDir() + "Data/system data.mdb" and + "Data/Alarm.mdb".
std::string SystemDbPath();
std::string AlarmDbPath();
// GetAppDir() + "Data/db-password": the database password, the file's first
// line. Only the suite's user may read it (mode 0600); wider rights are
// taken back when it is read. A missing file means the default "mpqe".
std::string DbPasswordPath();
std::string DatabasePassword();
inline constexpr char kDefaultDbPassword[] = "mpqe";
// Writes the setting file (mode 0600). Returns false when it cannot.
bool WriteDatabasePassword(const std::string& password);
// The text (at most about 4 KiB) of a setting file that only the suite's
// user may read, such as the one above; wider rights are taken back when it
// is read. nullopt when the file is missing or unreadable.
std::optional<std::string> ReadPrivateSetting(const std::string& path);

// ---- System database (one connection per process) --------------------------
// Users: the client's user-interface thread; a tool that reaches it from
// another thread serialises its calls with a lock of its own.

// Opens the system connection; when that fails tries once more at once and
// returns the second result.
int OpenSystemDb();
// A tool's start: opens the system connection up to `attempts` times,
// trying again only while another connection holds the file (a missing
// file, a wrong password or a damaged file stay as they are, and each try
// of a password costs its key derivation). When it fails, `show` gets the
// tool's own `failure` text with the reason below it (no database in the
// program folder yet, or one that does not open), and the result is false.
bool OpenSystemDbForTool(int attempts, const std::string& failure, const std::function<void(const std::string&)>& show);
// The system connection for ExecSql and OpenRecordset.
Connection& SystemDb();
// Compacts the system database; start-up only, before OpenSystemDb.
int CompactSystemDb();
int CloseSystemDb();
// A copy of the system database (BackupDatabase), from the system connection
// when it is open, else from the file. 0 when that fails (also for a
// missing file).
int BackupSystemDb(const std::string& targetFile);

// ---- Alarm database (client only) ------------------------------------------
// Every call takes the alarm database lock for its whole run: the alarm
// worker inserts rows while the user-interface thread queries, purges and
// compacts.

int OpenAlarmDb();
int ExecAlarmSql(std::string_view sql, const SqlParams& params = {});
// The rows are materialised under the lock and read by the caller outside it.
int OpenAlarmRecordset(Recordset& rs, std::string_view sql, const SqlParams& params = {});
// reopen 0: compact the file only (start-up, before the connection exists).
// reopen != 0: close the connection, compact, open it again whether or not
// the compaction ran; 0 when the compaction failed, else the open's result.
int CompactAlarmDb(int reopen);
int CloseAlarmDb();
bool IsAlarmDbOpen();
// A copy of the alarm database taken under the alarm database lock, from the
// alarm connection when it is open, else from the file; as BackupSystemDb.
int BackupAlarmDb(const std::string& targetFile);

}  // namespace vimra::db
