#include "ServerLimits.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Trace.h"

namespace vimra::serving {

namespace {
// Descriptors kept for what the process opens besides its connections once
// the limits are set: its listening socket and wake-up, the relay's send
// pump, a log file, a database and its journal, name look-ups under way.
constexpr size_t kReserved = 64;
// Threads kept for what the process runs besides its connections: its
// window's and the toolkit's, the accept thread, the relay's send pump,
// name look-ups, the sanitizers' in a test build.
constexpr size_t kReservedThreads = 64;
// What a thread takes of the memory maps a process may hold: its stack and
// the guard page below it, and room for what the allocator maps for it.
constexpr size_t kMapsPerThread = 4;
constexpr size_t kFewest = 16;

// What busy addresses may take together: the overall room less the part
// kept for addresses that hold few.
size_t SharedRoom(const ConnectionLimits& limits) {
  return limits.overall - std::min(limits.keptForFew, limits.overall);
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

// The number a text begins with (after blanks); nothing for "max" and
// anything else that is not a number.
std::optional<uint64_t> LeadingNumber(const std::string& text, size_t from = 0) {
  while (from < text.size() && (text[from] == ' ' || text[from] == '\t')) ++from;
  if (from >= text.size() || !std::isdigit(static_cast<unsigned char>(text[from]))) return std::nullopt;
  return std::strtoull(text.c_str() + from, nullptr, 10);
}

std::optional<uint64_t> ReadCount(const std::string& path) {
  const auto text = ReadSmallFile(path);
  return text ? LeadingNumber(*text) : std::nullopt;
}

// The first number of a "Name:" line of a /proc status file.
std::optional<uint64_t> StatusField(const std::string& status, const char* name) {
  const std::string key = std::string("\n") + name;
  const size_t at = status.find(key);
  if (at == std::string::npos) return std::nullopt;
  return LeadingNumber(status, at + key.size());
}

// The threads (the kernel's tasks) of every process whose real user is `uid`:
// what the user's process limit counts.
uint64_t TasksOfUser(uid_t uid) {
  DIR* dir = opendir("/proc");
  if (!dir) return 0;
  uint64_t tasks = 0;
  while (const dirent* entry = readdir(dir)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    const auto status = ReadSmallFile(std::string("/proc/") + entry->d_name + "/status");
    if (!status) continue;  // ended meanwhile
    const auto realUser = StatusField(*status, "Uid:");
    if (realUser && *realUser == uid) tasks += StatusField(*status, "Threads:").value_or(1);
  }
  closedir(dir);
  return tasks;
}

// The threads of the whole system: the denominator of /proc/loadavg's
// fourth field.
std::optional<uint64_t> SystemTasks() {
  const auto text = ReadSmallFile("/proc/loadavg");
  if (!text) return std::nullopt;
  const size_t slash = text->find('/');
  return slash == std::string::npos ? std::nullopt : LeadingNumber(*text, slash + 1);
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// The folder names of a control group's path below the root of a mount of
// its hierarchy; nothing when the group lies outside that mount. The root
// is matched folder by folder: root /a/b does not hold group /a/bc, which
// is another group. A group outside the reader's namespace shows as a
// path through "..", which names no folder under the mount either.
std::optional<std::vector<std::string>> BelowRoot(const std::string& group, const std::string& root) {
  if (group.empty() || group[0] != '/' || root.empty() || root[0] != '/') return std::nullopt;
  const auto names = [](const std::string& path) {
    std::vector<std::string> parts;
    for (std::string& part : Split(path, '/'))
      if (!part.empty()) parts.push_back(std::move(part));
    return parts;
  };
  std::vector<std::string> below = names(group);
  const std::vector<std::string> above = names(root);
  for (const std::string& part : below)
    if (part == "." || part == "..") return std::nullopt;
  if (below.size() < above.size() || !std::equal(above.begin(), above.end(), below.begin())) return std::nullopt;
  below.erase(below.begin(), below.begin() + static_cast<std::ptrdiff_t>(above.size()));
  return below;
}

// The folders of the control groups that hold this process under the pids
// controller, its own first, up to the top of the hierarchy as mounted here
// (cgroup2, or the pids hierarchy of cgroup v1). `groups` is the text of
// /proc/self/cgroup, `mounts` that of /proc/self/mountinfo; a line that
// does not have their form is passed over.
std::vector<std::string> PidsGroupFolders(const std::string& groups, const std::string& mounts) {
  std::vector<std::string> folders;
  for (const std::string& mount : Split(mounts, '\n')) {
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const std::vector<std::string> fields = Split(mount, ' ');
    if (fields.size() < 10) continue;
    const auto dash = std::find(fields.begin() + 6, fields.end(), "-");
    if (fields.end() - dash < 4) continue;
    const std::string& type = dash[1];
    const std::vector<std::string> options = Split(dash[3], ',');
    const bool v2 = type == "cgroup2";
    if (!v2 && !(type == "cgroup" && std::find(options.begin(), options.end(), "pids") != options.end())) continue;
    const std::string& root = fields[3];
    const std::string& point = fields[4];
    if (point.empty() || point[0] != '/') continue;
    for (const std::string& line : Split(groups, '\n')) {
      // hierarchy:controllers:path
      const size_t first = line.find(':');
      const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
      if (second == std::string::npos) continue;
      const std::vector<std::string> controllers = Split(line.substr(first + 1, second - first - 1), ',');
      const bool match = v2 ? line.compare(0, first, "0") == 0 && controllers.empty()
                            : std::find(controllers.begin(), controllers.end(), "pids") != controllers.end();
      if (!match) continue;
      const auto below = BelowRoot(line.substr(second + 1), root);
      if (!below) continue;
      std::vector<std::string> chain{point};
      for (const std::string& name : *below) chain.push_back((chain.back() == "/" ? "" : chain.back()) + "/" + name);
      folders.insert(folders.end(), chain.rbegin(), chain.rend());
    }
  }
  return folders;
}

// The threads the process may still start under its tightest limit, and
// that limit.
struct ThreadBudget {
  uint64_t threads = UINT64_MAX;
  std::string budget;
  void Take(uint64_t room, std::string what) {
    if (room < threads) {
      threads = room;
      budget = std::move(what);
    }
  }
};

uint64_t Left(uint64_t most, uint64_t used) { return most > used ? most - used : 0; }

ThreadBudget ThreadsLeft() {
  ThreadBudget b;
  // Counted for root too, though the kernel exempts it where it holds the
  // right capabilities: the limit is rarely low for root.
  rlimit nproc{};
  if (getrlimit(RLIMIT_NPROC, &nproc) == 0 && nproc.rlim_cur != RLIM_INFINITY) {
    const uint64_t running = TasksOfUser(getuid());
    b.Take(Left(nproc.rlim_cur, running), "the user's process limit (RLIMIT_NPROC " + std::to_string(nproc.rlim_cur) +
                                              ", " + std::to_string(running) + " running)");
  }
  const TaskRoom groups = GroupTaskRoom("/proc/self/cgroup", "/proc/self/mountinfo");
  b.Take(groups.threads, groups.budget);
  rlimit space{};
  const auto status = ReadSmallFile("/proc/self/status");
  pthread_attr_t attr;
  if (getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY && status &&
      pthread_getattr_default_np(&attr) == 0) {
    size_t stack = 0, guard = 0;
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    const uint64_t used = StatusField(*status, "VmSize:").value_or(0) * 1024;
    if (stack + guard > 0) {
      b.Take(Left(space.rlim_cur, used) / (stack + guard),
             "the address space limit (RLIMIT_AS " + std::to_string(space.rlim_cur >> 20) + " MiB)");
    }
  }
  const auto maps = ReadSmallFile("/proc/self/maps");
  if (const auto most = ReadCount("/proc/sys/vm/max_map_count"); most && maps) {
    const uint64_t held = static_cast<uint64_t>(std::count(maps->begin(), maps->end(), '\n'));
    b.Take(Left(*most, held) / kMapsPerThread,
           "the memory maps a process may hold (vm.max_map_count " + std::to_string(*most) + ")");
  }
  if (const auto tasks = SystemTasks()) {
    if (const auto most = ReadCount("/proc/sys/kernel/threads-max"))
      b.Take(Left(*most, *tasks) / 2, "the system's thread limit (kernel.threads-max " + std::to_string(*most) + ")");
    if (const auto most = ReadCount("/proc/sys/kernel/pid_max"))
      b.Take(Left(*most, *tasks) / 2, "the system's process ids (kernel.pid_max " + std::to_string(*most) + ")");
  }
  return b;
}

}  // namespace

TaskRoom GroupTaskRoom(const std::string& cgroupFile, const std::string& mountinfoFile) {
  TaskRoom room;
  const auto groups = ReadSmallFile(cgroupFile);
  const auto mounts = ReadSmallFile(mountinfoFile);
  if (!groups || !mounts) return room;
  for (const std::string& folder : PidsGroupFolders(*groups, *mounts)) {
    const auto most = ReadCount(folder + "/pids.max");
    const auto current = ReadCount(folder + "/pids.current");
    if (!most || !current) continue;  // "max", or no such limit here
    const uint64_t left = Left(*most, *current);
    if (left < room.threads) {
      room.threads = left;
      room.budget = "the task limit (pids.max " + std::to_string(*most) + " of " + folder + ")";
    }
  }
  return room;
}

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

Room DescriptorRoom(size_t descriptorsPerConnection) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return {kFewest, "the descriptor limit (unknown)"};
  const size_t per = std::max<size_t>(descriptorsPerConnection, 1);
  if (limit.rlim_cur == RLIM_INFINITY) return {SIZE_MAX / per, "the descriptor limit (none)"};
  const size_t descriptors = static_cast<size_t>(limit.rlim_cur);
  const size_t kept = OpenDescriptors() + kReserved;
  return {descriptors > kept ? (descriptors - kept) / per : 0,
          "the descriptor limit (RLIMIT_NOFILE " + std::to_string(descriptors) + ")"};
}

Room ThreadRoom(size_t threadsPerConnection) {
  const ThreadBudget b = ThreadsLeft();
  if (b.threads == UINT64_MAX) return {SIZE_MAX, "no thread limit"};
  const uint64_t room = b.threads > kReservedThreads ? b.threads - kReservedThreads : 0;
  return {static_cast<size_t>(std::min<uint64_t>(room / std::max<size_t>(threadsPerConnection, 1), SIZE_MAX)),
          b.budget};
}

ConnectionLimits LimitsFromBudgets(const ConnectionCost& cost, size_t perAddress, size_t few) {
  const Room descriptors = DescriptorRoom(cost.descriptors);
  const Room threads = ThreadRoom(cost.threads);
  const Room& least = threads.connections < descriptors.connections ? threads : descriptors;
  ConnectionLimits limits;
  limits.overall = std::max(least.connections, kFewest);
  limits.boundBy = least.budget;
  limits.perAddress = perAddress;
  limits.few = few;
  limits.keptForFew = limits.overall / 4;
  return limits;
}

void LogLimits(const char* module, const ConnectionLimits& limits) {
  const size_t shared = SharedRoom(limits);
  const std::string bound = limits.boundBy.empty() ? "set by hand" : "bound by " + limits.boundBy;
  if (shared >= limits.perAddress) {
    VTRACE_INFO(module,
                "connection caps: %zu from one address, %zu in all, %zu of them kept for addresses that hold fewer "
                "than %zu; %s",
                limits.perAddress, limits.overall, limits.keptForFew, limits.few, bound.c_str());
    return;
  }
  VTRACE_ERROR(module,
               "connection caps: %zu from one address, %zu in all, %zu of them kept for addresses that hold fewer "
               "than %zu; %s, so a busy address gets at most %zu of its %zu: raise that limit",
               limits.perAddress, limits.overall, limits.keptForFew, limits.few, bound.c_str(), shared,
               limits.perAddress);
}

bool Admission::Admit(const ConnectionLimits& limits, size_t held, size_t heldFromAddress, const std::string& address) {
  const bool crowded = held >= limits.overall;
  const bool perAddress = heldFromAddress >= limits.perAddress;
  const size_t shared = SharedRoom(limits);
  const bool sharedFull = heldFromAddress >= limits.few && held >= shared;
  if (!crowded && !perAddress && !sharedFull) return true;
  char line[512];
  if (crowded) {
    std::snprintf(line, sizeof line, "connection from %s refused: %zu connections held, the most at a time",
                  address.c_str(), held);
  } else if (perAddress) {
    std::snprintf(line, sizeof line,
                  "connection from %s refused: that address holds %zu connections, the most for one address",
                  address.c_str(), heldFromAddress);
  } else {
    std::snprintf(line, sizeof line,
                  "connection from %s refused: that address holds %zu connections and %zu are held, the rest is "
                  "kept for addresses that hold fewer than %zu",
                  address.c_str(), heldFromAddress, held, limits.few);
  }
  Refused(limits, line);
  return false;
}

void Admission::NoThread(const ConnectionLimits& limits, size_t held, const std::string& address) {
  char line[512];
  std::snprintf(line, sizeof line,
                "connection from %s refused: no thread could be started for it, %zu connections held", address.c_str(),
                held);
  Refused(limits, line);
}

void Admission::Refused(const ConnectionLimits& limits, const std::string& line) {
  std::lock_guard<std::mutex> lock(mu_);
  const auto now = std::chrono::steady_clock::now();
  if (logged_ && now - lastLine_ < std::chrono::milliseconds(limits.refusalLogMs)) {
    ++unlogged_;
    return;
  }
  const std::string since =
      unlogged_ > 0 ? " (" + std::to_string(unlogged_) + " more refused since the last line)" : "";
  VTRACE_ERROR(module_, "%s%s", line.c_str(), since.c_str());
  logged_ = true;
  lastLine_ = now;
  unlogged_ = 0;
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
