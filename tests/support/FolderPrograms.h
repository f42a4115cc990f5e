// The programs a test starts through the product's own launcher: detached,
// so the test cannot wait for them, but known by the program folder
// (VIMRA_HOME) they were started with, which is the test's own temporary
// one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace vimra::test {

// The processes (other than this one and zombies) started with `home` as
// their program folder; with `program`, only those running that file.
std::vector<pid_t> ProgramsOf(const std::string& home, const std::string& program = "");

// Ends every program of the folder `home` when it goes, whatever happened
// in the test meanwhile, so that none outlives the case: left running they
// would hold the test runner's output pipe, and the runner would report a
// time-out for a case that failed.
class FolderProgramsEnd {
 public:
  explicit FolderProgramsEnd(std::string home) : home_(std::move(home)) {}
  ~FolderProgramsEnd() { End(); }
  FolderProgramsEnd(const FolderProgramsEnd&) = delete;
  FolderProgramsEnd& operator=(const FolderProgramsEnd&) = delete;

  // Asks each to end (SIGTERM) and kills what still runs after `bound` (a
  // failure bound only); true when none had to be killed.
  bool End(std::chrono::milliseconds bound = std::chrono::seconds(20));

 private:
  std::string home_;
};

}  // namespace vimra::test
