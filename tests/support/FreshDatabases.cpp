/*
 * Copies the build-time template's Data files when the program folder has none, then lets
 * db::CreateMissingDatabases run the real first-run step.
 */
#include "FreshDatabases.h"

#include <filesystem>
#include <system_error>

#include "Schema.h"
#include "Util.h"

namespace vimra::test {

int CreateFreshDatabases() {
  namespace fs = std::filesystem;
  const fs::path from = fs::path(VIMRA_TEST_HOME_TEMPLATE) / "Data";
  const fs::path to = fs::path(GetAppDir()) / "Data";
  std::error_code ec;
  // An existing db-password marks an installation already there, so nothing is copied over it.
  if (!fs::exists(to / "db-password", ec)) {
    fs::create_directories(to, ec);
    for (const char* name : {"db-password", "system data.mdb", "Alarm.mdb"}) {
      fs::copy_file(from / name, to / name, fs::copy_options::skip_existing, ec);
      fs::permissions(to / name, fs::perms::owner_read | fs::perms::owner_write, ec);
    }
  }
  return db::CreateMissingDatabases();
}

}  // namespace vimra::test
