// Makes the first-run installation that test::CreateFreshDatabases copies:
// the Data folder of a fresh program folder, keyed with a raw SQLCipher key
// (64 hex digits, used as it is, without key derivation).
//
//   make_test_home <folder>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "Database.h"
#include "Schema.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_test_home <folder>\n");
    return 2;
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(argv[1], ec);
  fs::create_directories(argv[1], ec);
  setenv("VIMRA_HOME", argv[1], 1);

  std::random_device random;
  std::string key = "x'";
  for (int i = 0; i < 64; ++i) key += "0123456789ABCDEF"[random() % 16];
  key += "'";
  fs::create_directories(fs::path(argv[1]) / "Data", ec);
  if (!vimra::db::WriteDatabasePassword(key) || vimra::db::CreateMissingDatabases() != 1) {
    std::fprintf(stderr, "make_test_home: cannot create the databases in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
