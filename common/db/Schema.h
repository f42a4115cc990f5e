// First-run creation of the shared databases: the tables every program of
// the suite reads and writes, and the rows they expect to find.
#pragma once

#include <string>

namespace vimra::db {

// The super-user account put into a new system database. The client itself
// never creates a super user; the operator sets the password in the user
// manager after the first login.
struct FirstRunAccount {
  std::string name = "admin";
  std::string password;  // empty: the empty password
};

enum class DbFile { System, Alarm };

// Creates one database file keyed with `password`, holding the tables of
// `which` and their first-run rows. The file appears complete or not at
// all; an existing file is never touched (0).
int CreateDatabaseFile(const std::string& path, DbFile which, const std::string& password,
                       const FirstRunAccount& superUser = {});

// What a fresh installation lacks: the Data folder, the database password
// setting (the default, when missing), "Data/system data.mdb" and
// "Data/Alarm.mdb". Existing files stay as they are. 1 when all exist after.
int CreateMissingDatabases(const FirstRunAccount& superUser = {});

}  // namespace vimra::db
