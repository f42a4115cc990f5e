// Crowds of idle or slow clients for the servers' tests, and a lower
// descriptor or thread limit for the server under test.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"

namespace vimra::test {

// Lowers the process's soft descriptor limit while it lives.
class ScopedDescriptorLimit {
 public:
  explicit ScopedDescriptorLimit(rlim_t most);
  ~ScopedDescriptorLimit();
  ScopedDescriptorLimit(const ScopedDescriptorLimit&) = delete;
  ScopedDescriptorLimit& operator=(const ScopedDescriptorLimit&) = delete;

 private:
  rlimit previous_{};
};

// The descriptors this process holds now. It keeps one of its own open (a
// process out of descriptors could not open one to count them).
size_t OpenDescriptors();

// `count` TCP connections to 127.0.0.1:`port` from the loopback address
// `from`, held by a child process (so they take none of the server's
// descriptors) until the flood ends. Each sends `opening` once connected,
// then one more byte every `trickleMs` (0: nothing more), as a client that
// sends a request a byte at a time.
class ConnectionFlood {
 public:
  ConnectionFlood(uint16_t port, size_t count, const char* from = "127.0.0.1", const std::string& opening = "",
                  int trickleMs = 0);
  ~ConnectionFlood();  // Close
  ConnectionFlood(const ConnectionFlood&) = delete;
  ConnectionFlood& operator=(const ConnectionFlood&) = delete;

  // The connections made (the server accepted or queued them), once all
  // have been tried; 0 when the child failed.
  size_t Connected() const { return connected_; }
  // Closes every connection; returns when they are all closed.
  void Close();

 private:
  pid_t child_ = -1;
  int control_ = -1;  // closing it ends the flood
  size_t connected_ = 0;
};

// A server program run as a user of its own, which may run at most
// `threads` processes and threads (RLIMIT_NPROC counts them per user, so
// the user runs nothing else); it needs root. `program` (its path first)
// prints the server's port as a line, then serves until its standard input
// closes, which End or the destructor does. Its error output is this
// process's. The build tree may lie where that user cannot enter (a clone
// under /root), so the program runs from a copy in a temporary folder of
// that user's, beside copies of the libraries of our own it loads and of
// the leak suppressions, and writes its sanitizer reports there; End
// copies them to where this process's go.
class ThreadLimitedServer {
 public:
  ThreadLimitedServer(rlim_t threads, const std::vector<std::string>& program);
  ~ThreadLimitedServer();
  ThreadLimitedServer(const ThreadLimitedServer&) = delete;
  ThreadLimitedServer& operator=(const ThreadLimitedServer&) = delete;

  // Why the program could not be run as that user (its copy could not be
  // made, the user could not be taken, the copy could not be started);
  // empty when it was started.
  const std::string& NotRun() const { return notRun_; }
  // The server's port; 0 when the program could not start it.
  uint16_t Port() const { return port_; }
  // Ends the program; its exit status (0 for a clean stop; -1 when it
  // ended by a signal or was ended before).
  int End();

 private:
  TempDir folder_;  // the user's: the program's copy and its reports
  // Per sanitizer: where the program's reports go, and where this
  // process's go.
  std::vector<std::pair<std::string, std::string>> reports_;
  pid_t child_ = -1;
  int input_ = -1;  // closing it ends the program
  uint16_t port_ = 0;
  std::string notRun_;
};

// One connection from the loopback address `from` to 127.0.0.1:`port`
// (blocking, receive time-out 10 s); -1 on failure.
int ConnectFrom(uint16_t port, const char* from);

}  // namespace vimra::test
