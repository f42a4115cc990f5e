// What keeps a server of the engines open to every client, whatever one
// client or a crowd of them does: how many connections it holds (overall,
// and per client address, with a part kept for addresses that hold few),
// how long a connection may wait between requests or hold half a request,
// a log line for each refusal that a flood of refusals cannot turn into a
// flood of lines, and the wake-up by which an ended connection is freed at
// once.
//
// Threads: Admission and ReaperWake may be used from any thread; the rest
// reads only the process's limits and the system's counts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace vimra::serving {

using Deadline = std::chrono::steady_clock::time_point;

struct ConnectionLimits {
  // Connections held at a time, in all and from one address; a new one
  // beyond either is closed at once.
  size_t overall = 0;
  size_t perAddress = 0;
  // Between requests (and, for a server's sending, without progress), and
  // from the first byte of a request to its last.
  int idleMs = 60 * 1000;
  int requestMs = 10 * 1000;
  // The part of `overall` kept for addresses that hold fewer than `few`
  // connections: an address holding `few` or more is taken only while the
  // server holds fewer than overall - keptForFew, so addresses that fill
  // the rest still leave every new address its first connections.
  size_t few = 0;
  size_t keptForFew = 0;
  // Refusals: the first is logged at once, then at most one line in this
  // time, and the number refused meanwhile once it has passed.
  int refusalLogMs = 10 * 1000;
  // The budget of the process that set `overall`, as the log names it;
  // empty for numbers set by hand.
  std::string boundBy = {};
};

// What one connection of a server holds at most while it lives.
struct ConnectionCost {
  size_t descriptors = 1;
  size_t threads = 1;
};

// The connections one budget of the process leaves room for, and the
// budget as the log names it (the limit and its number).
struct Room {
  size_t connections = 0;
  std::string budget;
};

// Raises the process's soft descriptor limit to its hard limit. The
// servers' hosts call it first thing: the connection limits follow from it.
void RaiseDescriptorLimit();

// The descriptors the process holds now.
size_t OpenDescriptors();

// The connections the descriptor limit leaves room for, when each holds at
// most `descriptorsPerConnection` descriptors: the soft limit, less what
// the process holds now and a reserve for what it opens besides its
// connections (its listening socket, logs, databases), shared out.
Room DescriptorRoom(size_t descriptorsPerConnection);

// What the task limits (pids.max, a service's TasksMax) of the control
// groups that hold the process leave it to start: the least over its own
// group and each above it up to the top of the hierarchy as mounted, and
// that limit as the log names it. The groups are read from `cgroupFile`,
// the mounts from `mountinfoFile` (/proc/self/cgroup and
// /proc/self/mountinfo of the process); a line of either, or a limits
// file, that does not have the form the kernel writes is passed over.
struct TaskRoom {
  uint64_t threads = UINT64_MAX;  // UINT64_MAX: no group limits its tasks
  std::string budget = {};
};
TaskRoom GroupTaskRoom(const std::string& cgroupFile, const std::string& mountinfoFile);

// The connections the thread budget leaves room for, when each runs at
// most `threadsPerConnection` threads: the least of what the process may
// still start under each limit that applies to it (its user's process
// limit, the task limit of its control groups, its address space, the
// memory maps a process may hold, and half of what the system's thread and
// process id limits leave free, since every other program shares those),
// less a reserve for the threads it runs besides its connections, shared
// out.
Room ThreadRoom(size_t threadsPerConnection);

// The limits of a server whose connections each hold at most `cost`,
// `perAddress` from one address: overall the least that the descriptor and
// the thread budgets leave room for (at least 16), a quarter of it kept for
// addresses that hold fewer than `few`.
ConnectionLimits LimitsFromBudgets(const ConnectionCost& cost, size_t perAddress, size_t few);

// The limits in force, as one log line (without the module): what one
// address, all addresses and the addresses that hold few may hold, and the
// budget that bounds them. At error level when the room left to busy
// addresses is less than one address may hold, since that address will be
// refused connections it is meant to have; at info level otherwise.
void LogLimits(const char* module, const ConnectionLimits& limits);

// Decides on each accepted connection.
class Admission {
 public:
  explicit Admission(const char* module) : module_(module) {}

  // True when a connection from `address` may be taken while the server
  // holds `held` connections, `heldFromAddress` of them from that address.
  // A refusal is logged: the first at once, then one line each
  // limits.refusalLogMs at most, with the number refused since the last.
  bool Admit(const ConnectionLimits& limits, size_t held, size_t heldFromAddress, const std::string& address);
  // An admitted connection whose thread could not be started: it is closed
  // and logged as a refusal.
  void NoThread(const ConnectionLimits& limits, size_t held, const std::string& address);

  // Once a line is due, writes the number refused since the last line, so
  // the end of a burst is counted too. The accept loops call it each time
  // round and wait for connections no longer than MillisecondsToCount.
  void WriteCount(const ConnectionLimits& limits);
  // The milliseconds until WriteCount has a line to write; -1 (no limit
  // for poll) when no refusal waits to be counted.
  int MillisecondsToCount(const ConnectionLimits& limits);

 private:
  // Writes the line, or counts it when one was written less than
  // limits.refusalLogMs ago. `line` is the refusal without the count.
  void Refused(const ConnectionLimits& limits, const std::string& line);

  const char* const module_;
  std::mutex mu_;
  std::chrono::steady_clock::time_point lastLine_;  // guarded by mu_
  bool logged_ = false;                             // guarded by mu_
  size_t unlogged_ = 0;                             // guarded by mu_
};

// Wakes an accept loop when a connection has ended, so that its thread is
// joined and its socket closed at once rather than when the next client
// comes. The descriptor is polled with the listening socket.
class ReaperWake {
 public:
  ReaperWake();
  ~ReaperWake();
  ReaperWake(const ReaperWake&) = delete;
  ReaperWake& operator=(const ReaperWake&) = delete;

  // -1 when the system gave no descriptor for it (then nothing wakes).
  int Fd() const { return fd_; }
  // Any thread.
  void Wake();
  // The accept loop, after poll said Fd() can be read.
  void Clear();

 private:
  const int fd_;
};

// What woke an accept loop: the listening socket has a connection, the
// reaper was woken (and is cleared), or poll failed (the loop waits a
// little before it tries again).
struct AcceptWake {
  bool connection = false;
  bool reap = false;
  bool failed = false;
};

// One turn of an accept loop's wait: writes the count of a burst of
// refusals once it is due, even when no connection comes after the burst,
// then waits for a connection on `listenFd` or a wake of `reaper`, no
// longer than until the next count is due.
AcceptWake WaitForConnection(Admission& admission, const ConnectionLimits& limits, int listenFd, ReaperWake& reaper);

inline Deadline DeadlineIn(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

// Waits until `fd` can be read (data, its peer's close, a shutdown) or the
// deadline passes; false in the second case and on an error.
bool WaitReadable(int fd, Deadline deadline);

// The milliseconds left until the deadline, for poll(): 0 once it passed.
int MillisecondsLeft(Deadline deadline);

}  // namespace vimra::serving
