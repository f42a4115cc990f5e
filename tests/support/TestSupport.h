// Helpers shared by the test programs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vimra::test {

// A fresh folder under $TMPDIR, removed with everything in it on
// destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A TempDir that is also the program folder (VIMRA_HOME) while it lives.
class TempHome : public TempDir {
 public:
  TempHome();
  ~TempHome();

 private:
  std::string previous_;
  bool hadPrevious_ = false;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// A file of tests/data.
std::string DataFile(const std::string& name);

// Puts the files that the build ships into the program folder (config.ini,
// language files: vimra_program_files target `target`, such as
// "client_files") into `dir`, as the build does. True when that worked.
bool ShipProgramFiles(const std::string& dir, const std::string& target);

// Sets (or, with nullptr, removes) an environment variable while it lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string previous_;
  bool hadPrevious_ = false;
};

// A loopback port that refuses connections: bound, never listening, and
// held so that nobody else takes it.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Polls `done` until it holds or `bound` has passed; true when it holds.
// The bound is a failure bound only: a test waits on state that the code
// under test changes, never on a time that should be long enough.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(20));

// Drives the millisecond tick (TickMs) from the test while it lives: it
// stands still until the test moves it. One at a time.
class FakeTicks {
 public:
  explicit FakeTicks(uint64_t startMs = 1000000);
  ~FakeTicks();
  FakeTicks(const FakeTicks&) = delete;
  FakeTicks& operator=(const FakeTicks&) = delete;
  void Set(uint64_t ms);
  void Advance(uint64_t ms);
};

// Runs a program (looked up in PATH, no shell) and collects its standard
// output. Returns its exit status, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& argv, std::string* output);

// A program started without a shell, its standard input and output on
// pipes, for tests that talk to a second process. The destructor kills it
// (SIGKILL) when it still runs and reaps it.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // `env` entries ("NAME=value") are added to this process's environment.
  // With mergeStderr its error output joins its standard output.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, bool mergeStderr = false);
  // The next line of its standard output without the newline; false at the
  // end of the output or when none came within timeoutMs (a failure bound).
  bool ReadLine(std::string* line, int timeoutMs = 10000);
  // Closes its standard input.
  void CloseInput();
  void Signal(int sig);
  // Waits up to timeoutMs for the end; the exit status, 128 + signal number
  // when a signal ended it, or -1 when it still runs.
  int Wait(int timeoutMs = 10000);
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// A forked child process of another user (uid 65534), for tests of what a
// program of another user may and may not do; it needs root. The child
// becomes that user, runs `body` (which may report numbers to the parent)
// and stays until the object is destroyed, so that what it opened stays
// open meanwhile.
class OtherUserProcess {
 public:
  static constexpr uid_t kUid = 65534;
  using Report = std::function<void(uint32_t)>;
  explicit OtherUserProcess(const std::function<void(const Report&)>& body);
  ~OtherUserProcess();
  OtherUserProcess(const OtherUserProcess&) = delete;
  OtherUserProcess& operator=(const OtherUserProcess&) = delete;
  // The next number the child reported; nothing when it ended without one
  // (or could not become the other user).
  std::optional<uint32_t> Next();

 private:
  pid_t pid_ = -1;
  int report_ = -1;
  int hold_ = -1;
};

}  // namespace vimra::test
