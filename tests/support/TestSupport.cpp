/*
 * Test helpers built on POSIX calls. The folder and environment objects undo their changes in
 * their destructors. RunProgram, ChildProcess and OtherUserProcess each fork a child and talk to
 * it through pipes. RunProgram reads all output and then reaps the child. ChildProcess keeps its
 * pipes so a test can write input, read lines with a time-out and wait with a bound.
 * OtherUserProcess runs a body under another user id and streams its reports back until it is
 * destroyed.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Clock.h"

namespace vimra::test {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so tmpl becomes the
  // folder's path.
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/vimra-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Symlinks are skipped because chmod follows them to a target that may lie outside the folder.
    if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
  }
  // The iterator does not yield the root itself.
  chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
}

TempHome::TempHome() {
  if (const char* p = std::getenv("VIMRA_HOME")) {
    previous_ = p;
    hadPrevious_ = true;
  }
  // The previous value is kept so that the destructor restores it, or unsets the variable if there
  // was none.
  setenv("VIMRA_HOME", path().c_str(), 1);
}

TempHome::~TempHome() {
  if (hadPrevious_)
    setenv("VIMRA_HOME", previous_.c_str(), 1);
  else
    unsetenv("VIMRA_HOME");
}

// A missing or unreadable file gives an empty string, with no error reported.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Existing content is truncated; failures are not reported.
void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::string DataFile(const std::string& name) { return std::string(VIMRA_TEST_DATA_DIR) + "/" + name; }

bool ShipProgramFiles(const std::string& dir, const std::string& target) {
  std::string output;
  // Runs cmake in script mode on the target's script with DEST set to dir. The output is captured
  // only to keep it off the test's own output; success means a zero exit.
  return RunProgram({VIMRA_CMAKE_COMMAND, "-DDEST=" + dir, "-P", std::string(VIMRA_SHIP_DIR) + "/" + target + ".cmake"},
                    &output) == 0;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  if (const char* p = std::getenv(name)) {
    previous_ = p;
    hadPrevious_ = true;
  }
  // A null value removes the variable for the object's life.
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (hadPrevious_)
    setenv(name_.c_str(), previous_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

RefusingPort::RefusingPort() {
  // Binds port 0, so the kernel picks a free loopback port, but never listens. Connections are
  // then refused while the port stays reserved against reuse.
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd_, reinterpret_cast<sockaddr*>(&a), len);
  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

RefusingPort::~RefusingPort() { close(fd_); }

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    // Once time is up, done is tried once more, so a condition met during the last 2 ms sleep
    // still counts.
    if (std::chrono::steady_clock::now() >= end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

namespace {
std::atomic<uint64_t> g_fakeMs{0};
uint64_t FakeMs() { return g_fakeMs.load(); }
}  // namespace

FakeTicks::FakeTicks(uint64_t startMs) {
  g_fakeMs = startMs;
  // The destructor passes null to take the fake tick source out again.
  SetTickSourceForTest(&FakeMs);
}

FakeTicks::~FakeTicks() { SetTickSourceForTest(nullptr); }

void FakeTicks::Set(uint64_t ms) { g_fakeMs = ms; }

void FakeTicks::Advance(uint64_t ms) { g_fakeMs += ms; }

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) return -1;
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    // Only stdout goes to the pipe; stderr stays this process's. A failed exec exits with 127,
    // which the caller sees as an ordinary status.
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[65536];
  ssize_t n;
  // The pipe is drained before waitpid, so a child that fills it cannot block while the parent
  // waits.
  while ((n = read(fds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  if (output) *output = std::move(out);
  // Death by a signal gives -1, the same value as a setup failure.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    const pid_t pid = pid_;
    // Wait(0) reaps a child that has already ended. pid_ still being positive tells a running
    // child apart from a failed waitpid, and only a running child is killed and then waited for
    // without bound.
    if (Wait(0) == -1 && pid_ > 0) {
      kill(pid, SIGKILL);
      Wait(-1);
    }
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool mergeStderr) {
  if (argv.empty() || pid_ > 0) return false;
  int inPipe[2], outPipe[2];
  // Both pipes are close-on-exec. dup2 clears the flag on the copies at 0 and 1, so the exec'd
  // program keeps only those ends.
  if (pipe2(inPipe, O_CLOEXEC) != 0) return false;
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    close(inPipe[0]);
    close(inPipe[1]);
    return false;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // putenv keeps the pointer itself, so the child uses its own copy, which stays in its memory
  // until exec.
  std::vector<std::string> envCopy = env;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], STDIN_FILENO);
    dup2(outPipe[1], STDOUT_FILENO);
    if (mergeStderr) dup2(outPipe[1], STDERR_FILENO);
    for (auto& e : envCopy) putenv(e.data());
    execvp(args[0], args.data());
    _exit(127);
  }
  // Closing the child's ends here makes EOF on out_ arrive when the child and its descendants
  // close theirs.
  close(inPipe[0]);
  close(outPipe[1]);
  if (pid < 0) {
    close(inPipe[1]);
    close(outPipe[0]);
    return false;
  }
  pid_ = pid;
  in_ = inPipe[1];
  out_ = outPipe[0];
  return true;
}

bool ChildProcess::ReadLine(std::string* line, int timeoutMs) {
  // Buffered lines are returned before anything is read. Bytes after the newline stay in buffer_
  // for the next call. A last line without a newline is never returned.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const size_t nl = buffer_.find('\n');
    if (nl != std::string::npos) {
      *line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return true;
    }
    if (out_ < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    const int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    char buf[4096];
    const ssize_t r = read(out_, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    // EOF or an error closes out_, and the loop then returns any complete line still in the
    // buffer.
    if (r <= 0) {
      close(out_);
      out_ = -1;
      continue;
    }
    buffer_.append(buf, static_cast<size_t>(r));
  }
}

void ChildProcess::CloseInput() {
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
}

void ChildProcess::Signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

int ChildProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  // Waits on the pidfd for up to timeoutMs, or without bound when it is negative; waitpid below
  // then checks.
  if (timeoutMs != 0) {
    // The process's end is readable on its pidfd; without one the wait below
    // blocks (or checks once).
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      while (poll(&p, 1, timeoutMs) < 0 && errno == EINTR) {}
      close(pidfd);
    }
  }
  int status = 0;
  pid_t r;
  // With a non-negative time-out, WNOHANG returns 0 while the child still runs; that gives -1 and
  // keeps pid_.
  while ((r = waitpid(pid_, &status, timeoutMs < 0 ? 0 : WNOHANG)) < 0 && errno == EINTR) {}
  if (r == 0) return -1;
  pid_ = -1;
  if (r < 0) return -1;
  // Death by a signal is reported as a shell does: SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

OtherUserProcess::OtherUserProcess(const std::function<void(const Report&)>& body) {
  int report[2], hold[2];
  if (pipe2(report, O_CLOEXEC) != 0) return;
  if (pipe2(hold, O_CLOEXEC) != 0) {
    close(report[0]);
    close(report[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(report[0]);
    close(hold[1]);
    // Supplementary groups are dropped first, then the group, then the user, since after setuid
    // they could no longer be changed. Any failure exits with status 1.
    if (setgroups(0, nullptr) != 0 || setgid(kUid) != 0 || setuid(kUid) != 0) _exit(1);
    // Each report is one uint32_t in native byte order; a short write ends the child.
    body([fd = report[1]](uint32_t value) {
      if (write(fd, &value, sizeof value) != sizeof value) _exit(1);
    });
    char c;
    // The child lives on under the other identity until the parent closes hold_ and EOF lets it
    // exit.
    while (read(hold[0], &c, 1) > 0) {}
    _exit(0);
  }
  close(report[1]);
  close(hold[0]);
  report_ = report[0];
  hold_ = hold[1];
}

OtherUserProcess::~OtherUserProcess() {
  // hold_ is closed before waiting; otherwise the child would never exit and waitpid would block
  // forever.
  if (hold_ >= 0) close(hold_);
  if (report_ >= 0) close(report_);
  if (pid_ > 0) {
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
  }
}

std::optional<uint32_t> OtherUserProcess::Next() {
  uint32_t value = 0;
  // Gives nothing once the child has closed the report pipe, whether it finished or failed, and on
  // a short read.
  if (report_ < 0 || read(report_, &value, sizeof value) != sizeof value) return std::nullopt;
  return value;
}

}  // namespace vimra::test
