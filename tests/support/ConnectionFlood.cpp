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
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace vimra::test {

namespace {

// The child's bound on waiting for its parent, and the parent's on its
// child's report: failure bounds only.
constexpr int kBoundMs = 20000;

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
  getrlimit(RLIMIT_NOFILE, &limit);
  for (int fd = 3; fd < static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 65536)); ++fd)
    if (fd != report && fd != control) close(fd);
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(count) + 64);
  setrlimit(RLIMIT_NOFILE, &limit);
  const sockaddr_in source = Loopback(from, 0);
  const sockaddr_in server = Loopback("127.0.0.1", port);
  size_t connected = 0;
  for (size_t i = 0; i < count; ++i) {
    fds[i] = socket(AF_INET, SOCK_STREAM, 0);
    if (fds[i] < 0 || bind(fds[i], reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
        connect(fds[i], reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
      continue;
    ++connected;
    if (!opening.empty()) send(fds[i], opening.data(), opening.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  if (write(report, &connected, sizeof connected) != sizeof connected) _exit(1);
  for (;;) {
    pollfd p{control, POLLIN, 0};
    const int n = poll(&p, 1, trickleMs > 0 ? trickleMs : kBoundMs * 3);
    if (n != 0) break;  // the parent closed its end, or went
    if (trickleMs <= 0) continue;
    for (size_t i = 0; i < count; ++i)
      if (fds[i] >= 0) send(fds[i], "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  for (size_t i = 0; i < count; ++i)
    if (fds[i] >= 0) close(fds[i]);
  _exit(0);
}

}  // namespace

ScopedDescriptorLimit::ScopedDescriptorLimit(rlim_t most) {
  getrlimit(RLIMIT_NOFILE, &previous_);
  rlimit lower = previous_;
  lower.rlim_cur = std::min(most, previous_.rlim_max);
  setrlimit(RLIMIT_NOFILE, &lower);
}

ScopedDescriptorLimit::~ScopedDescriptorLimit() { setrlimit(RLIMIT_NOFILE, &previous_); }

size_t OpenDescriptors() {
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
  if (pipe2(report, O_CLOEXEC) != 0) return;
  if (pipe2(control, O_CLOEXEC) != 0) {
    close(report[0]);
    close(report[1]);
    return;
  }
  std::vector<int> fds(count, -1);  // the child's table, allocated before the fork
  child_ = fork();
  if (child_ == 0) {
    close(report[0]);
    close(control[1]);
    RunFlood(report[1], control[0], port, fds.data(), count, from, opening, trickleMs);
  }
  close(report[1]);
  close(control[0]);
  control_ = control[1];
  pollfd p{report[0], POLLIN, 0};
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
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
  }
  child_ = -1;
}

ThreadLimitedServer::ThreadLimitedServer(rlim_t threads, const std::vector<std::string>& program) {
  int output[2], input[2];
  if (program.empty() || pipe2(output, O_CLOEXEC) != 0) return;
  if (pipe2(input, O_CLOEXEC) != 0) {
    close(output[0]);
    close(output[1]);
    return;
  }
  // A user nothing else runs as, so that the limit counts the server alone.
  const uid_t user = 0x60000000u + static_cast<uid_t>(getpid());
  const rlimit most{threads, threads};
  std::vector<char*> argv;  // built before the fork: the child only calls what is safe after it
  for (const std::string& arg : program) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  child_ = fork();
  if (child_ == 0) {
    if (dup2(input[0], STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0 || setrlimit(RLIMIT_NPROC, &most) != 0 ||
        setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)
      _exit(126);
    // Copies of this process's sockets would keep them open after it closed them.
    close_range(3, ~0u, 0);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(output[1]);
  close(input[0]);
  input_ = input[1];
  // The port as a line.
  char line[16] = {};
  size_t got = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (child_ > 0 && got + 1 < sizeof line && (got == 0 || line[got - 1] != '\n')) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{output[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) break;
    const ssize_t n = read(output[0], line + got, sizeof line - 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(output[0]);
  if (got > 0 && line[got - 1] == '\n') port_ = static_cast<uint16_t>(std::strtoul(line, nullptr, 10));
}

ThreadLimitedServer::~ThreadLimitedServer() { End(); }

int ThreadLimitedServer::End() {
  if (input_ >= 0) close(input_);
  input_ = -1;
  int status = -1;
  if (child_ > 0) {
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
  }
  child_ = -1;
  return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
