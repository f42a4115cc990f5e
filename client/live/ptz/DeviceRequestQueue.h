// Requests to devices (PTZ commands, picture values) leave the
// user-interface thread: each device has one ordered queue, served by a
// thread of its own, so a device that never answers holds up only its own
// requests, never the window nor another device.
//
// Order: a device's requests run one at a time in the order given, so a
// press is never overtaken by its release. A stop given while motions of
// the same device still wait removes those motions (they would start a
// movement that the user has already ended); the stop itself still goes.
//
// Threads: Submit, ForgetClient and the destructor on the owner's thread;
// a request's work on its device's thread; its `done` is handed to the
// owner's thread through the poster. mutex_ guards every lane's queue and
// in-flight mark; no other lock is taken under it and no work runs under it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vimra {

class DeviceRequestQueue {
 public:
  enum class Kind {
    kMotion,  // starts a movement that a later stop ends
    kStop,    // ends any movement
    kOther,   // presets, centre, picture values: never cancelled
  };
  struct Request {
    Kind kind = Kind::kOther;
    // The library client the work uses: ForgetClient(client) waits for it.
    const void* client = nullptr;
    // Pause after the device's previous request has ended, before this one
    // runs (a stop given meanwhile cancels a motion still pausing).
    std::chrono::milliseconds pauseBefore{0};
    std::function<int32_t()> work;      // on the device's thread
    std::function<void(int32_t)> done;  // on the owner's thread, with work's result; may be empty
  };
  // Hands a function to the owner's thread (e.g. a queued Qt call).
  using Poster = std::function<void(std::function<void()>)>;

  explicit DeviceRequestQueue(Poster post);
  // Drops what still waits and joins every device's thread; a request that
  // runs is waited for (the library ends each within its time-out).
  ~DeviceRequestQueue();
  DeviceRequestQueue(const DeviceRequestQueue&) = delete;
  DeviceRequestQueue& operator=(const DeviceRequestQueue&) = delete;

  void Submit(uint32_t deviceId, Request request);
  // Before a library client stops: its waiting requests are dropped except
  // stops, which are waited for with a running one, so no request outlives
  // its client and a moving camera still gets its stop.
  void ForgetClient(const void* client);
  // Requests of the device that wait or run (tests).
  size_t Outstanding(uint32_t deviceId) const;
  // Waits until no request of any device waits or runs (tests).
  bool WaitIdle(std::chrono::milliseconds timeout) const;

 private:
  struct Lane;
  void Serve(Lane& lane);
  void Post(std::function<void()> fn) const;

  Poster post_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // a lane's queue or in-flight mark changed, or stopping
  std::map<uint32_t, std::unique_ptr<Lane>> lanes_;
  bool stopping_ = false;
};

}  // namespace vimra
