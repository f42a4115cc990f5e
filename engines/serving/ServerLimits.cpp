#include "ServerLimits.h"

#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "Trace.h"

namespace vimra::serving {

namespace {
// Descriptors kept for the server itself: its listening socket, logs,
// databases, the upstreams of the relay.
constexpr size_t kReserved = 64;
constexpr size_t kFewest = 16;
constexpr size_t kMost = 500;
constexpr auto kLogEvery = std::chrono::seconds(10);
}  // namespace

size_t OverallConnectionLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMost;
  const size_t descriptors = static_cast<size_t>(limit.rlim_cur);
  const size_t room = descriptors > kReserved ? (descriptors - kReserved) / 2 : 0;
  return std::clamp(room, kFewest, kMost);
}

bool Admission::Admit(const ConnectionLimits& limits, size_t held, size_t heldFromAddress, const std::string& address) {
  const bool crowded = held >= limits.overall;
  if (!crowded && heldFromAddress < limits.perAddress) return true;
  std::lock_guard<std::mutex> lock(mu_);
  const auto now = std::chrono::steady_clock::now();
  if (logged_ && now - lastLine_ < kLogEvery) {
    ++unlogged_;
    return false;
  }
  const std::string since =
      unlogged_ > 0 ? " (" + std::to_string(unlogged_) + " more refused since the last line)" : "";
  if (crowded) {
    VTRACE_ERROR(module_, "connection from %s refused: %zu connections held, the most at a time%s", address.c_str(),
                 held, since.c_str());
  } else {
    VTRACE_ERROR(module_, "connection from %s refused: that address holds %zu connections, the most for one address%s",
                 address.c_str(), heldFromAddress, since.c_str());
  }
  logged_ = true;
  lastLine_ = now;
  unlogged_ = 0;
  return false;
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
