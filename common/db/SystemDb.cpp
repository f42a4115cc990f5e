// The process's one connection to the system database. The client uses it
// from its user-interface thread only; a tool that reaches it from engine
// threads serialises those calls with a lock of its own. The connection
// closes when the process ends.
#include <sys/stat.h>

#include "Database.h"
#include "LangPack.h"
#include "Util.h"

namespace vimra::db {

namespace {
Connection g_system;
}  // namespace

int OpenSystemDb() {
  const std::string path = SystemDbPath();
  const std::string password = DatabasePassword();
  if (OpenConnection(g_system, path, password)) return 1;
  return OpenConnection(g_system, path, password);
}

bool OpenSystemDbForTool(int attempts, const std::string& failure,
                         const std::function<void(const std::string&)>& show) {
  const std::string path = SystemDbPath();
  const std::string password = DatabasePassword();
  // Only another connection's hold on the file may be gone at the next try.
  bool held = true;
  for (int i = 0; i < attempts && held; ++i)
    if (OpenConnection(g_system, path, password, &held)) return true;
  // The client creates the databases at its first start; a tool started
  // before that finds none.
  struct stat st {};
  const std::string reason = stat(path.c_str(), &st) != 0
                                 ? lang::LangFormat(lang::kTextNoSystemDb, "%s", GetAppDir().c_str())
                                 : lang::LangFormat(lang::kTextSystemDbUnopenable, "%s", path.c_str());
  if (show) show(failure + "\n\n" + reason);
  return false;
}

Connection& SystemDb() { return g_system; }

int CompactSystemDb() { return CompactDatabase(SystemDbPath(), DatabasePassword()); }

int CloseSystemDb() { return CloseConnection(g_system); }

int BackupSystemDb(const std::string& targetFile) {
  if (g_system.IsOpen()) return BackupDatabase(g_system, targetFile, DatabasePassword());
  Connection own;
  if (!OpenConnection(own, SystemDbPath(), DatabasePassword())) return 0;
  return BackupDatabase(own, targetFile, DatabasePassword());
}

}  // namespace vimra::db
