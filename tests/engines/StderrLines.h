// The error output of this process, taken while the object lives, for the
// servers' cases that wait for a log line. The lines still reach the real
// error output as they come.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vimra::test {

class StderrLines {
 public:
  StderrLines() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    saved_ = dup(STDERR_FILENO);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    read_ = ends[0];
    reader_ = std::thread([this] { Read(); });
  }
  ~StderrLines() {
    if (read_ < 0) return;
    // The reader ends when the last copy of the pipe's write end goes.
    dup2(saved_, STDERR_FILENO);
    reader_.join();
    close(read_);
    close(saved_);
  }
  StderrLines(const StderrLines&) = delete;
  StderrLines& operator=(const StderrLines&) = delete;

  // True once `text` has been written; false when the bound passes first.
  bool WaitFor(const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, bound, [&] { return taken_.find(text) != std::string::npos; });
  }
  std::string Taken() {
    std::lock_guard<std::mutex> lock(mu_);
    return taken_;
  }

 private:
  void Read() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(read_, buffer, sizeof buffer);
      if (n <= 0) return;
      if (write(saved_, buffer, static_cast<size_t>(n)) < 0) {}
      std::lock_guard<std::mutex> lock(mu_);
      taken_.append(buffer, static_cast<size_t>(n));
      changed_.notify_all();
    }
  }

  int read_ = -1;
  int saved_ = -1;
  std::thread reader_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::string taken_;  // guarded by mu_
};

}  // namespace vimra::test
