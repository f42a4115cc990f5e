// The stand-in program (FakeCompanion.cpp) as the client's tests use it: put
// into the program folder under a name, told which window to register and
// where to log, read back, and ended when the test ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Ipc.h"
#include "TestSupport.h"

namespace vimra::test {

// Lines of a fake's log.
inline std::vector<std::string> FakeLog(const std::string& file) {
  std::vector<std::string> lines;
  std::istringstream in(FileExists(file) ? ReadFile(file) : std::string());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline int CountLines(const std::vector<std::string>& lines, const std::string& line) {
  int n = 0;
  for (const auto& l : lines) n += l == line;
  return n;
}

// Waits until the log holds `line` at least `times` times.
inline bool WaitForLine(const std::string& file, const std::string& line, int times = 1) {
  return WaitUntil([&] { return CountLines(FakeLog(file), line) >= times; });
}

// The fake as a file of the program folder `dir` named `name`.
inline void InstallFake(const std::string& dir, const std::string& name) {
  std::filesystem::create_symlink(FAKE_COMPANION, dir + "/" + name);
}

// Ends every fake started meanwhile (any registered window of another
// process) when it goes.
class FakeProgramsEnd {
 public:
  ~FakeProgramsEnd() {
    for (const ipc::WindowInfo& w : ipc::ListWindows())
      if (w.pid != getpid()) ipc::PostMessage(w, 0x0400 + 1, 0, 0);
  }
};

}  // namespace vimra::test
