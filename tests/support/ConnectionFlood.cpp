/*
 * Forks child processes that load a server under test from outside. ConnectionFlood's child opens
 * many loopback connections from a chosen source address and holds them, optionally sending one
 * byte each round, until the parent closes a control pipe. It first reports its connected count
 * over another pipe. ThreadLimitedServer copies a program and its non-system libraries into a
 * folder and runs it as a fresh user under a thread limit. Setup failures come back over a
 * close-on-exec pipe, and the port comes back as the first stdout line. Close and End reap the
 * children and can each be called more than once.
 */
#include "ConnectionFlood.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace vimra::test {

namespace {

// The child's bound on waiting for its parent, and the parent's on its
// child's report: failure bounds only.
constexpr int kBoundMs = 20000;

// Builds an IPv4 address from dotted text and a host-order port, converted to network order here.
sockaddr_in Loopback(const char* address, uint16_t port) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  inet_pton(AF_INET, address, &at.sin_addr);
  return at;
}

// The child's whole life: only calls that are safe after fork() in a
// process with threads, into memory that was allocated before it.
[[noreturn]] void RunFlood(int report, int control, uint16_t port, int* fds, size_t count, const char* from,
                           const std::string& opening, int trickleMs) {
  // Copies of the parent's sockets would keep them open after the server
  // closed them.
  rlimit limit{};
  // Closes every descriptor from 3 up to the soft limit, capped at 65536, except the two pipe
  // ends.
  getrlimit(RLIMIT_NOFILE, &limit);
  for (int fd = 3; fd < static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536)); ++fd)
    if (fd != report && fd != control) close(fd);
  // Raises the soft limit to count + 64, capped by the hard limit. For example, 1000 connections
  // get 1064, room for every socket plus the pipes and standard streams.
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(count) + 64);
  setrlimit(RLIMIT_NOFILE, &limit);
  const sockaddr_in source = Loopback(from, 0);
  const sockaddr_in server = Loopback("127.0.0.1", port);
  size_t connected = 0;
  for (size_t i = 0; i < count; ++i) {
    fds[i] = socket(AF_INET, SOCK_STREAM, 0);
    // A socket that fails to bind or connect is not counted, but its descriptor stays in fds and
    // is closed at the end.
    if (fds[i] < 0 || bind(fds[i], reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
        connect(fds[i], reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
      continue;
    ++connected;
    // The opening text is sent without blocking, and a short or failed send is not retried.
    if (!opening.empty()) send(fds[i], opening.data(), opening.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  // Reported once, and the parent's constructor waits for this before it returns.
  if (write(report, &connected, sizeof connected) != sizeof connected) _exit(1);
  for (;;) {
    pollfd p{control, POLLIN, 0};
    // Without a trickle, each round waits 60 s and simply loops. Any event on the control pipe
    // ends the loop, whether data or the hang-up when the parent closes its end.
    const int n = poll(&p, 1, trickleMs > 0 ? trickleMs : kBoundMs * 3);
    if (n != 0) break;  // the parent closed its end, or went
    if (trickleMs <= 0) continue;
    for (size_t i = 0; i < count; ++i)
      if (fds[i] >= 0) send(fds[i], "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  for (size_t i = 0; i < count; ++i)
    if (fds[i] >= 0) close(fds[i]);
  // _exit skips the atexit handlers and flushes copied from the parent.
  _exit(0);
}

}  // namespace

// Lowers only the soft limit, never above the hard one; the destructor puts the old limits back.
ScopedDescriptorLimit::ScopedDescriptorLimit(rlim_t most) {
  getrlimit(RLIMIT_NOFILE, &previous_);
  rlimit lower = previous_;
  lower.rlim_cur = std::min(most, previous_.rlim_max);
  setrlimit(RLIMIT_NOFILE, &lower);
}

ScopedDescriptorLimit::~ScopedDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &previous_); }

size_t OpenDescriptors() {
  // The directory stream is opened once and rewound on each call. Its own descriptor is among the
  // entries counted.
  static DIR* const dir = opendir("/proc/self/fd");
  if (!dir) return 0;
  rewinddir(dir);
  size_t count = 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  return count;
}

ConnectionFlood::ConnectionFlood(uint16_t port, size_t count, const char* from, const std::string& opening,
                                 int trickleMs) {
  int report[2], control[2];
  // On a pipe failure no child is forked, and Close has nothing to wait for.
  if (pipe2(report, O_CLOEXEC) != 0) return;
  if (pipe2(control, O_CLOEXEC) != 0) {
    close(report[0]);
    close(report[1]);
    return;
  }
  std::vector<int> fds(count, -1);  // the child's table, allocated before the fork
  child_ = fork();
  // A failed fork gives -1, and then the parent path skips the read.
  if (child_ == 0) {
    close(report[0]);
    close(control[1]);
    RunFlood(report[1], control[0], port, fds.data(), count, from, opening, trickleMs);
  }
  close(report[1]);
  close(control[0]);
  // Kept open while the flood runs; closing it in Close() is what tells the child to stop.
  control_ = control[1];
  pollfd p{report[0], POLLIN, 0};
  // Waits up to 20 s for the count. A short read sets it to 0, and a time-out leaves it as it was.
  if (child_ > 0 && poll(&p, 1, kBoundMs) == 1 && read(report[0], &connected_, sizeof connected_) != sizeof connected_)
    connected_ = 0;
  close(report[0]);
}

ConnectionFlood::~ConnectionFlood() { Close(); }

void ConnectionFlood::Close() {
  if (control_ >= 0) close(control_);
  control_ = -1;
  if (child_ > 0) {
    int status = 0;
    // Retried on EINTR so that the child is always reaped.
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
  }
  child_ = -1;
}

namespace {

// Sets `key` in the sanitizer options of the environment entry `entry`
// ("NAME=key=value:key=value") to `value`; the value it had, empty when it
// had none (and then the entry is left as it was).
std::string SwapOption(std::string* entry, const std::string& key, const std::string& value) {
  // '=' is among the separators so that a key right after "NAME=" is found.
  const std::string separators = ": ,\t=";
  size_t at = entry->find('=');
  // The search starts after the variable name. For "ASAN_OPTIONS=log_path=/tmp/a:halt=1" and key
  // log_path, the value found is "/tmp/a", ending at ':', and it is replaced by `value`.
  while (at != std::string::npos) {
    at = entry->find(key + "=", at + 1);
    // The previous character must be a separator, so "xlog_path=" does not match "log_path".
    if (at != std::string::npos && separators.find((*entry)[at - 1]) != std::string::npos) break;
  }
  if (at == std::string::npos) return {};
  const size_t begin = at + key.size() + 1;
  const size_t end = std::min(entry->find_first_of(": ,\t", begin), entry->size());
  std::string old = entry->substr(begin, end - begin);
  entry->replace(begin, end - begin, value);
  return old;
}

}  // namespace

// Folder, copies and environment are prepared first. Any failure there sets notRun_ and returns
// before forking.
ThreadLimitedServer::ThreadLimitedServer(rlim_t threads, const std::vector<std::string>& program) {
  if (program.empty()) {
    notRun_ = "no program was named";
    return;
  }
  // A user nothing else runs as, so that the limit counts the server alone.
  const uid_t user = 0x60000000u + static_cast<uid_t>(getpid());
  const std::string who = "user " + std::to_string(user);
  // The program and the libraries of our own it loads (it finds them
  // beside itself); the system's are open to every user.
  const std::string copy = folder_.file(std::filesystem::path(program[0]).filename().string());
  std::error_code error;
  std::filesystem::copy_file(program[0], copy, error);
  std::string libraries;
  // ldd lists the libraries that the copied program will need beside it.
  if (!error && RunProgram({"ldd", program[0]}, &libraries) != 0) error = std::make_error_code(std::errc::io_error);
  std::istringstream lines(libraries);
  for (std::string line; !error && std::getline(lines, line);) {
    // "\tlibname.so => /path/libname.so (0x...)"
    const size_t arrow = line.find(" => /");
    if (arrow == std::string::npos) continue;
    // The path runs from after " => " to the next blank.
    const std::string path = line.substr(arrow + 4, line.find(' ', arrow + 4) - arrow - 4);
    if (path.rfind("/lib/", 0) == 0 || path.rfind("/lib64/", 0) == 0 || path.rfind("/usr/", 0) == 0) continue;
    std::filesystem::copy_file(path, folder_.file(std::filesystem::path(path).filename().string()), error);
  }
  // The folder goes to the new user, who must enter it and write its logs there.
  if (!error && chown(folder_.path().c_str(), user, user) != 0) error.assign(errno, std::generic_category());
  if (error) {
    notRun_ = "could not copy " + program[0] + " and its libraries into a folder of " + who + ": " + error.message();
    return;
  }
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (std::string& e : env) {
    for (const char* sanitizer : {"asan", "ubsan"}) {
      std::string name = sanitizer;
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // For ASAN_OPTIONS and UBSAN_OPTIONS that set log_path, the child logs into the folder
      // instead. Each pair is kept so that End can copy the logs back under the old path.
      if (e.rfind(name + "_OPTIONS=", 0) != 0) continue;
      const std::string theirs = folder_.file(sanitizer);
      const std::string ours = SwapOption(&e, "log_path", theirs);
      if (!ours.empty()) reports_.emplace_back(theirs, ours);
    }
    if (e.rfind("LSAN_OPTIONS=", 0) == 0) {
      const std::string suppressions = folder_.file("lsan.supp");
      const std::string ours = SwapOption(&e, "suppressions", suppressions);
      // The suppressions file is copied into the child's folder, and the child's entry points at
      // that copy.
      if (!ours.empty()) std::filesystem::copy_file(ours, suppressions, error);
      if (error) {
        notRun_ = "could not copy the leak suppressions " + ours + ": " + error.message();
        return;
      }
    }
  }
  int output[2], input[2], failed[2];
  if (pipe2(output, O_CLOEXEC) != 0) return;
  if (pipe2(input, O_CLOEXEC) != 0) {
    close(output[0]);
    close(output[1]);
    return;
  }
  if (pipe2(failed, O_CLOEXEC) != 0) {
    for (int fd : {output[0], output[1], input[0], input[1]}) close(fd);
    return;
  }
  // RLIMIT_NPROC counts every process and thread of the user. With a user nothing else runs as,
  // only the server's own threads count.
  const rlimit most{threads, threads};
  // Built before the fork: the child only calls what is safe after it.
  std::vector<char*> argv{const_cast<char*>(copy.c_str())};
  for (size_t i = 1; i < program.size(); ++i) argv.push_back(const_cast<char*>(program[i].c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Taken before the fork, like argv and envp, so the child allocates nothing.
  const char* home = folder_.path().c_str();
  child_ = fork();
  if (child_ == 0) {
    // What failed, and errno, to the parent (the pipe closes unread when
    // the program starts).
    int report[2] = {1, 0};
    // setgroups and setgid must come before setuid, because after setuid the process can no longer
    // change its groups.
    if (dup2(input[0], STDIN_FILENO) >= 0 && dup2(output[1], STDOUT_FILENO) >= 0 &&
        setrlimit(RLIMIT_NPROC, &most) == 0 && setgroups(0, nullptr) == 0 && setgid(user) == 0 && setuid(user) == 0) {
      report[0] = 2;
      if (chdir(home) == 0) {
        // Copies of this process's sockets would keep them open after it
        // closed them.
        if (failed[1] > 3) close_range(3, static_cast<unsigned>(failed[1]) - 1, 0);
        close_range(static_cast<unsigned>(failed[1]) + 1, ~0u, 0);
        execve(argv[0], argv.data(), envp.data());
        report[0] = 3;
      }
    }
    report[1] = errno;
    if (write(failed[1], report, sizeof report) < 0) _exit(126);
    _exit(127);
  }
  close(output[1]);
  close(input[0]);
  close(failed[1]);
  input_ = input[1];
  int report[2] = {0, 0};
  ssize_t n;
  // Returns 0 at end of file after a successful exec, or the full report after a failure.
  while ((n = read(failed[0], report, sizeof report)) < 0 && errno == EINTR) {}
  close(failed[0]);
  if (child_ < 0 || n == sizeof report) {
    notRun_ = child_ < 0 ? std::string("could not fork")
              : report[0] == 1
                  ? "could not become " + who + " with a limit of " + std::to_string(threads) + " threads: "
              : report[0] == 2 ? who + " cannot enter " + folder_.path() + ": "
                               : who + " could not start " + copy + ": ";
    // errno is added only when a child ran and reported it.
    if (child_ > 0) notRun_ += std::strerror(report[1]);
    close(output[0]);
    // End reaps the child that reported the failure.
    End();
    return;
  }
  // The port as a line.
  char line[16] = {};
  size_t got = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  // Reads until a newline or 15 bytes have come, all under one 20 s deadline.
  while (got + 1 < sizeof line && (got == 0 || line[got - 1] != '\n')) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{output[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) break;
    const ssize_t r = read(output[0], line + got, sizeof line - 1 - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  close(output[0]);
  // Set only from a complete line: "41234\n" gives port 41234, while a time-out leaves port_ as it
  // was.
  if (got > 0 && line[got - 1] == '\n') port_ = static_cast<uint16_t>(std::strtoul(line, nullptr, 10));
}

ThreadLimitedServer::~ThreadLimitedServer() { End(); }

// Closes the child's stdin, waits for the child, then collects its sanitizer logs. It returns the
// exit code, or -1 when no child ran or the child did not exit normally.
int ThreadLimitedServer::End() {
  if (input_ >= 0) close(input_);
  input_ = -1;
  int status = -1;
  if (child_ > 0) {
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
  }
  child_ = -1;
  // Its sanitizer reports join this process's, so that they fail the run.
  std::error_code error;
  for (const auto& [theirs, ours] : reports_) {
    const std::string prefix = std::filesystem::path(theirs).filename().string() + ".";
    for (const auto& e : std::filesystem::directory_iterator(folder_.path(), error)) {
      const std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) == 0)
        std::filesystem::copy_file(e.path(), ours + name.substr(prefix.size() - 1), error);
    }
  }
  reports_.clear();
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns a connected socket from the given source address with a 10 s receive time-out, or -1
// after closing it.
int ConnectFrom(uint16_t port, const char* from) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in source = Loopback(from, 0);
  const sockaddr_in server = Loopback("127.0.0.1", port);
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
      connect(fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace vimra::test
