// Threads: the owner's thread (Submit, ForgetClient, destruction) and one
// thread per device that ever had a request. mutex_ guards the lanes' queues,
// their in-flight marks and stopping_; work and posting run outside it.
#include "DeviceRequestQueue.h"

#include <algorithm>
#include <deque>
#include <thread>

#include "JThread.h"

namespace vimra {

struct DeviceRequestQueue::Lane : JThread {
  Lane(DeviceRequestQueue& q) : queue(q) {}
  ~Lane() override { Join(); }
  void* Thread() override {
    queue.Serve(*this);
    return nullptr;
  }
  DeviceRequestQueue& queue;
  std::deque<Request> waiting;
  uint64_t removed = 0;            // requests taken off the front or cancelled, so far
  const void* inFlight = nullptr;  // the running request's client
  bool running = false;            // a request runs
};

DeviceRequestQueue::DeviceRequestQueue(Poster post) : post_(std::move(post)) {}

DeviceRequestQueue::~DeviceRequestQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (auto& [id, lane] : lanes_) lane->waiting.clear();
  }
  changed_.notify_all();
  for (auto& [id, lane] : lanes_) lane->Join();
}

void DeviceRequestQueue::Submit(uint32_t deviceId, Request request) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopping_) return;
  std::unique_ptr<Lane>& lane = lanes_[deviceId];
  const bool start = !lane;
  if (start) lane = std::make_unique<Lane>(*this);
  if (request.kind == Kind::kStop)
    lane->removed += std::erase_if(lane->waiting, [](const Request& r) { return r.kind == Kind::kMotion; });
  lane->waiting.push_back(std::move(request));
  Lane* l = lane.get();
  lock.unlock();
  changed_.notify_all();
  if (start) l->Start("devrequests");
}

void DeviceRequestQueue::ForgetClient(const void* client) {
  if (!client) return;
  std::unique_lock<std::mutex> lock(mutex_);
  // A stop still goes: once the client is gone, nothing could stop the
  // movement any more.
  for (auto& [id, lane] : lanes_)
    lane->removed += std::erase_if(lane->waiting,
                                   [client](const Request& r) { return r.client == client && r.kind != Kind::kStop; });
  changed_.notify_all();
  changed_.wait(lock, [&] {
    return stopping_ || std::none_of(lanes_.begin(), lanes_.end(), [client](const auto& l) {
             return l.second->inFlight == client ||
                    std::any_of(l.second->waiting.begin(), l.second->waiting.end(),
                                [client](const Request& r) { return r.client == client; });
           });
  });
}

size_t DeviceRequestQueue::Outstanding(uint32_t deviceId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = lanes_.find(deviceId);
  if (it == lanes_.end()) return 0;
  return it->second->waiting.size() + (it->second->running ? 1 : 0);
}

bool DeviceRequestQueue::WaitIdle(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] {
    return std::all_of(lanes_.begin(), lanes_.end(),
                       [](const auto& l) { return l.second->waiting.empty() && !l.second->running; });
  });
}

void DeviceRequestQueue::Post(std::function<void()> fn) const {
  if (post_) post_(std::move(fn));
}

void DeviceRequestQueue::Serve(Lane& lane) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !lane.waiting.empty(); });
    if (stopping_) return;
    if (lane.waiting.front().pauseBefore.count() > 0) {
      // The pause counts from the end of the request before. A cancel
      // removes at least one request, which is how a change of the front is
      // seen: a stop cancels a pausing motion.
      const uint64_t removed = lane.removed;
      const auto until = std::chrono::steady_clock::now() + lane.waiting.front().pauseBefore;
      const bool changed = changed_.wait_until(lock, until, [&] { return stopping_ || lane.removed != removed; });
      if (stopping_) return;
      if (changed) continue;
      lane.waiting.front().pauseBefore = std::chrono::milliseconds(0);
    }
    Request request = std::move(lane.waiting.front());
    lane.waiting.pop_front();
    ++lane.removed;
    lane.inFlight = request.client;
    lane.running = true;
    lock.unlock();
    const int32_t result = request.work ? request.work() : 0;
    if (request.done) Post([done = std::move(request.done), result] { done(result); });
    lock.lock();
    lane.inFlight = nullptr;
    lane.running = false;
    changed_.notify_all();
  }
}

}  // namespace vimra
