// Generic operations of the database layer: connections, statements, record
// sets, compaction, the installation paths and the password setting.
// Any thread may call these on a connection that it alone uses at the time;
// the engine is opened in serialised mode, so a connection shared under a
// caller's lock is safe as well.
#define SQLITE_HAS_CODEC 1
#include "Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Profile.h"
#include "Trace.h"
#include "Util.h"

namespace vimra::db {

namespace {

constexpr char kMod[] = "db";
// Other programs of the suite open the same files; a statement that meets
// their lock waits this long before it fails.
constexpr int kBusyTimeoutMs = 3000;
// A compaction gives up at once when someone else is inside a transaction.
constexpr int kCompactBusyTimeoutMs = 200;

// The cipher settings every database file of the suite is written with:
// SQLCipher 3's own (AES-256-CBC pages of 1024 bytes, PBKDF2-HMAC-SHA1 key
// derivation with 64000 rounds, an HMAC-SHA1 per page). Named here, not left
// to the engine, because later engines default to others and would then
// neither open the existing files nor write new ones that older programs of
// the suite can read. An engine that does not know a setting ignores it
// (SQLCipher 3 has no choice of algorithms: it uses these).
const char kCipherSettings[] =
    "PRAGMA cipher_page_size = 1024;"
    "PRAGMA kdf_iter = 64000;"
    "PRAGMA cipher_hmac_algorithm = HMAC_SHA1;"
    "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;";

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Prepares exactly one statement and binds the parameters. Returns null and
// reports the reason when the text, the placeholders or a value is refused.
sqlite3_stmt* Prepare(sqlite3* db, std::string_view sql, const SqlParams& params) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK || !stmt) {
    VTRACE_WARN(kMod, "prepare failed: %s", sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    return nullptr;
  }
  const char* end = sql.data() + sql.size();
  for (const char* p = tail; p && p < end; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n' && *p != ';') {
      VTRACE_WARN(kMod, "refused: more than one statement in one call");
      sqlite3_finalize(stmt);
      return nullptr;
    }
  }
  if (sqlite3_bind_parameter_count(stmt) != static_cast<int>(params.size())) {
    VTRACE_WARN(kMod, "refused: %d placeholders, %zu parameters", sqlite3_bind_parameter_count(stmt), params.size());
    sqlite3_finalize(stmt);
    return nullptr;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    const SqlParam& p = params[i];
    int idx = static_cast<int>(i) + 1;
    switch (p.kind()) {
      case SqlParam::Kind::Null: rc = sqlite3_bind_null(stmt, idx); break;
      case SqlParam::Kind::Integer: rc = sqlite3_bind_int64(stmt, idx, p.integer()); break;
      case SqlParam::Kind::Real: rc = sqlite3_bind_double(stmt, idx, p.real()); break;
      case SqlParam::Kind::Text:
        rc = sqlite3_bind_text(stmt, idx, p.text().data(), static_cast<int>(p.text().size()), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) {
      VTRACE_WARN(kMod, "bind failed: %s", sqlite3_errmsg(db));
      sqlite3_finalize(stmt);
      return nullptr;
    }
  }
  return stmt;
}

FieldValue ColumnValue(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER: return FieldValue::Integer(sqlite3_column_int64(stmt, col));
    case SQLITE_FLOAT: return FieldValue::Real(sqlite3_column_double(stmt, col));
    case SQLITE_TEXT: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      return FieldValue::Text(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col))));
    }
    case SQLITE_BLOB: {
      const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, col));
      return FieldValue::Blob(std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt, col))));
    }
    default: return FieldValue();
  }
}

const FieldValue& NullValue() {
  static const FieldValue null;
  return null;
}

}  // namespace

// ---- FieldValue --------------------------------------------------------------

FieldValue FieldValue::Integer(int64_t v) {
  FieldValue f;
  f.kind_ = Kind::Integer;
  f.int_ = v;
  return f;
}

FieldValue FieldValue::Real(double v) {
  FieldValue f;
  f.kind_ = Kind::Real;
  f.real_ = v;
  return f;
}

FieldValue FieldValue::Text(std::string v) {
  FieldValue f;
  f.kind_ = Kind::Text;
  f.text_ = std::move(v);
  return f;
}

FieldValue FieldValue::Blob(std::string bytes) {
  FieldValue f;
  f.kind_ = Kind::Blob;
  f.text_ = std::move(bytes);
  return f;
}

int64_t FieldValue::AsInt64(int64_t def) const {
  switch (kind_) {
    case Kind::Integer: return int_;
    case Kind::Real:
      // Out-of-range reals would be undefined as a cast; clamp them.
      if (!(real_ > -9.2e18 && real_ < 9.2e18)) return def;
      return static_cast<int64_t>(real_);
    case Kind::Text: {
      const char* s = text_.c_str();
      char* end = nullptr;
      errno = 0;
      long long v = std::strtoll(s, &end, 10);
      if (end == s || errno == ERANGE) return def;
      return v;
    }
    default: return def;
  }
}

double FieldValue::AsDouble(double def) const {
  switch (kind_) {
    case Kind::Integer: return static_cast<double>(int_);
    case Kind::Real: return real_;
    case Kind::Text: {
      const char* s = text_.c_str();
      char* end = nullptr;
      double v = std::strtod(s, &end);
      return end == s ? def : v;
    }
    default: return def;
  }
}

std::string GetFieldText(const FieldValue& value) {
  switch (value.kind()) {
    case FieldValue::Kind::Integer: return std::to_string(value.AsInt64());
    case FieldValue::Kind::Real: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", value.AsDouble());
      return buf;
    }
    case FieldValue::Kind::Text:
    case FieldValue::Kind::Blob: return value.RawText();
    default: return std::string();
  }
}

// ---- Connection ----------------------------------------------------------------

Connection::~Connection() { CloseConnection(*this); }

Connection::Connection(Connection&& other) noexcept : db_(other.db_), path_(std::move(other.path_)) {
  other.db_ = nullptr;
  other.path_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    CloseConnection(*this);
    db_ = other.db_;
    path_ = std::move(other.path_);
    other.db_ = nullptr;
    other.path_.clear();
  }
  return *this;
}

int OpenConnection(Connection& connection, const std::string& file, const std::string& password, bool* held) {
  CloseConnection(connection);
  if (held) *held = false;
  sqlite3* db = nullptr;
  // No SQLITE_OPEN_CREATE: a missing file is an error, never a new database.
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // An empty password setting means files without a key.
  if (rc == SQLITE_OK && !password.empty()) {
    rc = sqlite3_key(db, password.data(), static_cast<int>(password.size()));
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kCipherSettings, nullptr, nullptr, nullptr);
  }
  // The key is only tried on the first read: a wrong password shows here.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    VTRACE_INFO(kMod, "cannot open %s: %s", file.c_str(),
                db && sqlite3_errcode(db) != SQLITE_OK ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    const int primary = rc & 0xff;
    if (held) *held = primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
    sqlite3_close_v2(db);
    return 0;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  connection.db_ = db;
  connection.path_ = file;
  return 1;
}

int CloseConnection(Connection& connection) {
  if (connection.db_) {
    // close_v2 defers the close until statements are finalised; we keep none.
    sqlite3_close_v2(connection.db_);
    connection.db_ = nullptr;
    connection.path_.clear();
  }
  return 1;
}

int ExecSql(Connection& connection, std::string_view sql, const SqlParams& params) {
  if (!connection.IsOpen()) {
    VTRACE_WARN(kMod, "statement on a connection that is not open");
    return 0;
  }
  sqlite3_stmt* stmt = Prepare(connection.handle(), sql, params);
  if (!stmt) return 0;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {}
  if (rc != SQLITE_DONE) VTRACE_WARN(kMod, "statement failed: %s", sqlite3_errmsg(connection.handle()));
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? 1 : 0;
}

// ---- Recordset ------------------------------------------------------------------

void Recordset::Close() {
  open_ = false;
  columns_.clear();
  rows_.clear();
  pos_ = 0;
}

int Recordset::ColumnIndex(std::string_view column) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (EqualsNoCase(columns_[i], column)) return static_cast<int>(i);
  }
  return -1;
}

bool Recordset::HasColumn(std::string_view column) const { return ColumnIndex(column) >= 0; }

const FieldValue& Recordset::Field(std::string_view column) const {
  int idx = ColumnIndex(column);
  if (idx < 0) {
    if (open_) VTRACE_WARN(kMod, "no column %.*s in the record set", static_cast<int>(column.size()), column.data());
    return NullValue();
  }
  if (IsEOF()) return NullValue();
  return rows_[pos_][static_cast<size_t>(idx)];
}

int OpenRecordset(Recordset& rs, Connection& connection, std::string_view sql, const SqlParams& params) {
  rs.Close();
  if (!connection.IsOpen()) {
    VTRACE_WARN(kMod, "query on a connection that is not open");
    return 0;
  }
  sqlite3_stmt* stmt = Prepare(connection.handle(), sql, params);
  if (!stmt) return 0;
  int cols = sqlite3_column_count(stmt);
  for (int c = 0; c < cols; ++c) {
    const char* name = sqlite3_column_name(stmt, c);
    rs.columns_.emplace_back(name ? name : "");
  }
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<FieldValue> row;
    row.reserve(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) row.push_back(ColumnValue(stmt, c));
    rs.rows_.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) {
    VTRACE_WARN(kMod, "query failed: %s", sqlite3_errmsg(connection.handle()));
    rs.Close();
    return 0;
  }
  rs.open_ = true;
  return 1;
}

int CompactDatabase(const std::string& file, const std::string& password) {
  // VACUUM rebuilds the file in place inside one journaled transaction: a
  // crash or an error leaves the old content, and no second copy of the data
  // ever stands beside the file. It needs the file to itself, so another
  // connection inside a transaction makes it fail, as the suite expects of
  // a database in use.
  Connection c;
  if (!OpenConnection(c, file, password)) return 0;
  sqlite3_busy_timeout(c.handle(), kCompactBusyTimeoutMs);
  int rc = sqlite3_exec(c.handle(), "VACUUM", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    VTRACE_INFO(kMod, "compaction of %s refused: %s", file.c_str(), sqlite3_errmsg(c.handle()));
    return 0;
  }
  return 1;
}

// ---- Paths and the password setting ---------------------------------------------

std::string SystemDbPath() { return GetAppDir() + "Data/system data.mdb"; }
std::string AlarmDbPath() { return GetAppDir() + "Data/Alarm.mdb"; }
int BackupDatabase(Connection& source, const std::string& targetFile, const std::string& password) {
  if (!source.IsOpen()) return 0;
  unlink(targetFile.c_str());
  sqlite3* target = nullptr;
  int rc = sqlite3_open_v2(targetFile.c_str(), &target,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // The copy carries the same key: the engine copies pages as they are.
  if (rc == SQLITE_OK && !password.empty())
    rc = sqlite3_key(target, password.data(), static_cast<int>(password.size()));
  if (rc == SQLITE_OK) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source.handle(), "main");
    if (!backup) {
      rc = sqlite3_errcode(target);
    } else {
      // Another process's write lock on the source: try again for a while,
      // as a statement would wait.
      for (int waited = 0;; waited += 20) {
        rc = sqlite3_backup_step(backup, -1);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= kBusyTimeoutMs) break;
        sqlite3_sleep(20);
      }
      const int finished = sqlite3_backup_finish(backup);
      rc = rc == SQLITE_DONE ? finished : rc;
    }
  }
  if (rc != SQLITE_OK)
    VTRACE_WARN(kMod, "cannot copy %s: %s", source.path().c_str(),
                target && sqlite3_errcode(target) != SQLITE_OK ? sqlite3_errmsg(target) : sqlite3_errstr(rc));
  sqlite3_close_v2(target);
  if (rc != SQLITE_OK) {
    unlink(targetFile.c_str());
    return 0;
  }
  return 1;
}

std::string DbPasswordPath() { return GetAppDir() + "Data/db-password"; }

std::optional<std::string> ReadPrivateSetting(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) {
    VTRACE_WARN(kMod, "%s was readable by others; restricting it to its owner", path.c_str());
    if (fchmod(fd, 0600) != 0) VTRACE_WARN(kMod, "cannot restrict %s", path.c_str());
  }
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() < 4096) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

std::string DatabasePassword() {
  std::optional<std::string> text = ReadPrivateSetting(DbPasswordPath());
  if (!text) return kDefaultDbPassword;
  size_t eol = text->find_first_of("\r\n");
  if (eol != std::string::npos) text->resize(eol);
  return *text;
}

bool WriteDatabasePassword(const std::string& password) {
  return SaveFileAtomically(DbPasswordPath(), password + "\n", 0600, false);
}

}  // namespace vimra::db
