// A query listener for the tests: keeps what the worker reported and lets
// the test wait for it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RecordQuery.h"

namespace vimra::test {

class QueryRecorder : public replayer::IRecordQueryListener {
 public:
  static constexpr std::chrono::seconds kBound{10};  // failure bound of every wait

  void OnQueryStarted(int kind, std::string text) override {
    std::lock_guard<std::mutex> lock(mu_);
    startedKind = kind;
    startedText = std::move(text);
  }
  void OnQueryResult(records::RecFileEntry entry) override {
    if (onResult) onResult(entry);
    std::lock_guard<std::mutex> lock(mu_);
    results.push_back(std::move(entry));
    cv_.notify_all();
  }
  void OnQueryFinished(replayer::QueryEnd e) override {
    std::lock_guard<std::mutex> lock(mu_);
    end = e;
    cv_.notify_all();
  }

  bool WaitEnd() {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kBound, [this] { return end.has_value(); });
  }
  bool WaitResults(size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, kBound, [&] { return results.size() >= n; });
  }

  std::function<void(const records::RecFileEntry&)> onResult;  // runs on the worker
  // Read by the test once WaitEnd or WaitResults has returned.
  int startedKind = -1;
  std::string startedText;
  std::vector<records::RecFileEntry> results;
  std::optional<replayer::QueryEnd> end;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
};

}  // namespace vimra::test
