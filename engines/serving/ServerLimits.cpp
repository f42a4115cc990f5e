#include "ServerLimits.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "Trace.h"

namespace vimra::serving {

namespace {
// Descriptors kept for what the process opens besides its connections once
// the limits are set: its listening socket and wake-up, the relay's send
// pump, a log file, a database and its journal, name look-ups under way.
constexpr size_t kReserved = 64;
constexpr size_t kFewest = 16;
}  // namespace

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  const rlim_t was = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    VTRACE_WARN("serving", "the descriptor limit stays at %llu: %s", static_cast<unsigned long long>(was),
                std::strerror(errno));
  }
}

size_t OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return 0;
  size_t count = 0;
  while (const dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
  closedir(dir);
  return count > 0 ? count - 1 : 0;  // the listing's own
}

size_t OverallConnectionLimit(size_t descriptorsPerConnection) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return kFewest;
  const size_t per = std::max<size_t>(descriptorsPerConnection, 1);
  if (limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX / per;
  const size_t descriptors = static_cast<size_t>(limit.rlim_cur);
  const size_t kept = OpenDescriptors() + kReserved;
  const size_t room = descriptors > kept ? (descriptors - kept) / per : 0;
  return std::max(room, kFewest);
}

ConnectionLimits LimitsFromDescriptors(size_t descriptorsPerConnection, size_t perAddress, size_t few) {
  ConnectionLimits limits;
  limits.overall = OverallConnectionLimit(descriptorsPerConnection);
  limits.perAddress = perAddress;
  limits.few = few;
  limits.keptForFew = limits.overall / 4;
  return limits;
}

bool Admission::Admit(const ConnectionLimits& limits, size_t held, size_t heldFromAddress, const std::string& address) {
  const bool crowded = held >= limits.overall;
  const bool perAddress = heldFromAddress >= limits.perAddress;
  const size_t shared = limits.overall - std::min(limits.keptForFew, limits.overall);
  const bool sharedFull = heldFromAddress >= limits.few && held >= shared;
  if (!crowded && !perAddress && !sharedFull) return true;
  std::lock_guard<std::mutex> lock(mu_);
  const auto now = std::chrono::steady_clock::now();
  if (logged_ && now - lastLine_ < std::chrono::milliseconds(limits.refusalLogMs)) {
    ++unlogged_;
    return false;
  }
  const std::string since =
      unlogged_ > 0 ? " (" + std::to_string(unlogged_) + " more refused since the last line)" : "";
  if (crowded) {
    VTRACE_ERROR(module_, "connection from %s refused: %zu connections held, the most at a time%s", address.c_str(),
                 held, since.c_str());
  } else if (perAddress) {
    VTRACE_ERROR(module_, "connection from %s refused: that address holds %zu connections, the most for one address%s",
                 address.c_str(), heldFromAddress, since.c_str());
  } else {
    VTRACE_ERROR(module_,
                 "connection from %s refused: that address holds %zu connections and %zu are held, the rest is kept "
                 "for addresses that hold fewer than %zu%s",
                 address.c_str(), heldFromAddress, held, limits.few, since.c_str());
  }
  logged_ = true;
  lastLine_ = now;
  unlogged_ = 0;
  return false;
}

void Admission::WriteCount(const ConnectionLimits& limits) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto now = std::chrono::steady_clock::now();
  if (unlogged_ == 0 || now - lastLine_ < std::chrono::milliseconds(limits.refusalLogMs)) return;
  VTRACE_ERROR(module_, "%zu more connections refused since the last line", unlogged_);
  lastLine_ = now;
  unlogged_ = 0;
}

int Admission::MillisecondsToCount(const ConnectionLimits& limits) {
  std::lock_guard<std::mutex> lock(mu_);
  if (unlogged_ == 0) return -1;
  return MillisecondsLeft(lastLine_ + std::chrono::milliseconds(limits.refusalLogMs));
}

ReaperWake::ReaperWake() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ReaperWake::~ReaperWake() {
  if (fd_ >= 0) close(fd_);
}

void ReaperWake::Wake() {
  if (fd_ < 0) return;
  const uint64_t one = 1;
  // A full counter already wakes the loop.
  while (write(fd_, &one, sizeof one) < 0 && errno == EINTR) {}
}

void ReaperWake::Clear() {
  if (fd_ < 0) return;
  uint64_t count = 0;
  while (read(fd_, &count, sizeof count) < 0 && errno == EINTR) {}
}

AcceptWake WaitForConnection(Admission& admission, const ConnectionLimits& limits, int listenFd, ReaperWake& reaper) {
  admission.WriteCount(limits);
  pollfd fds[2] = {{listenFd, POLLIN, 0}, {reaper.Fd(), POLLIN, 0}};
  const int n = poll(fds, 2, admission.MillisecondsToCount(limits));
  AcceptWake woken;
  if (n < 0) {
    woken.failed = errno != EINTR;
    return woken;
  }
  if (n == 0) return woken;
  woken.connection = fds[0].revents != 0;
  woken.reap = fds[1].revents != 0;
  if (woken.reap) reaper.Clear();
  return woken;
}

int MillisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT32_MAX));
}

bool WaitReadable(int fd, Deadline deadline) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, MillisecondsLeft(deadline));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace vimra::serving
