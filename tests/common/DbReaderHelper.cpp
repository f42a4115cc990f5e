// Holds a read transaction on a database file for the database layer's
// tests, as another program of the suite would while it reads.
// Usage: db_reader_helper <file>; the password comes as the first line of
// stdin. Prints "ready" once the transaction holds its lock, ends the
// transaction when the next line (or end of input) arrives, and exits.
#include <cstdio>
#include <iostream>
#include <string>

#include "Database.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string password;
  std::getline(std::cin, password);
  vimra::db::Connection c;
  if (!vimra::db::OpenConnection(c, argv[1], password)) return 3;
  vimra::db::Recordset rs;
  if (!vimra::db::ExecSql(c, "BEGIN") || !vimra::db::OpenRecordset(rs, c, "SELECT count(*) FROM sqlite_master")) {
    return 4;
  }
  std::cout << "ready" << std::endl;
  std::string line;
  std::getline(std::cin, line);
  return vimra::db::ExecSql(c, "COMMIT") ? 0 : 5;
}
