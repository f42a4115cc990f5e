// Helpers of the search tool's tests: a loopback TCP port that refuses, a
// fake client that takes one hand-over, a prompter that records, and a
// counter of the receive thread's notifications.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "WifiSetup.h"

namespace vimra::search::testkit {

inline sockaddr_in Loopback(uint16_t port = 0) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

inline uint16_t BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// A loopback port that refuses connections: bound, never listening, and
// held so that nobody else takes it.
class RefusingPort {
 public:
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = Loopback();
    bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    port_ = BoundPort(fd_);
  }
  ~RefusingPort() { close(fd_); }
  uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Takes hand-over connections on a loopback port and keeps what each sent,
// up to the sender's close.
class FakeClient {
 public:
  FakeClient() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = Loopback();
    bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    listen(fd_, 4);
    port_ = BoundPort(fd_);
    thread_ = std::thread([this] { Run(); });
  }
  ~FakeClient() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  uint16_t Port() const { return port_; }
  // The bytes of the next finished connection; false at the time-out.
  bool Next(std::string* bytes, int timeoutMs = 10000) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !done_.empty(); })) return false;
    *bytes = done_.front();
    done_.pop_front();
    return true;
  }

 private:
  void Run() {
    for (;;) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string all;
      char buffer[4096];
      ssize_t n;
      while ((n = recv(c, buffer, sizeof buffer, 0)) > 0) all.append(buffer, static_cast<size_t>(n));
      close(c);
      std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back(all);
      cv_.notify_all();
    }
  }
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> done_;
};

// Records messages; answers questions with `answer`, and login questions
// with the next of `logins` (a cancel once they are used up).
class RecordingPrompter : public Prompter {
 public:
  void Message(const std::string& text) override { messages.push_back(text); }
  bool Confirm(const std::string& text) override {
    questions.push_back(text);
    return answer;
  }
  std::optional<DeviceLogin> AskLogin(const std::string& address) override {
    loginQuestions.push_back(address);
    if (logins.empty()) return std::nullopt;
    DeviceLogin login = logins.front();
    logins.erase(logins.begin());
    return login;
  }
  std::vector<std::string> messages;
  std::vector<std::string> questions;
  std::vector<std::string> loginQuestions;
  std::vector<DeviceLogin> logins;
  bool answer = true;
};

// Counts the receive thread's notifications.
class NotifyCounter {
 public:
  void operator()(uintptr_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++count_;
    cv_.notify_all();
  }
  bool WaitFor(int count, int timeoutMs = 10000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return count_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int count_ = 0;
};

}  // namespace vimra::search::testkit
