// The thread and mutex classes every worker of the stream library derives
// from. A JThread runs its virtual Thread() once; the owner asks it to end
// in its own way (a stop flag, an event, shutdown() of a socket) and then
// calls Join(), which waits without limit. Destroying a JThread that was
// started but not joined is a programming error: the derived object would
// be gone while Thread() still runs, so the destructor joins as a last resort.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace vimra {

class JThread {
 public:
  JThread() = default;
  virtual ~JThread();
  JThread(const JThread&) = delete;
  JThread& operator=(const JThread&) = delete;

  // Starts Thread() on a new thread named `name` (at most 15 characters are
  // shown by the system). Returns 0, or -1 when the thread is already
  // running or cannot be created.
  int Start(const char* name = nullptr);

  // Waits until Thread() has returned; does nothing when not started.
  // Not to be called from the thread itself.
  void Join();

  // True from Start until Thread() has returned.
  bool IsRunning() const { return running_.load(); }

  // True when the calling thread is this object's thread.
  bool IsCurrentThread() const;

 protected:
  virtual void* Thread() = 0;

 private:
  void Run();

  std::mutex startMutex_;  // serialises Start and Join
  std::thread thread_;     // guarded by startMutex_
  std::atomic<bool> running_{false};
  std::string name_;
};

// jthread's mutex: Lock/Unlock, and the standard names so that
// std::lock_guard and std::unique_lock work with it.
class JMutex {
 public:
  int Init() { return 0; }
  bool IsInitialized() const { return true; }
  int Lock() {
    m_.lock();
    return 0;
  }
  int Unlock() {
    m_.unlock();
    return 0;
  }
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  bool try_lock() { return m_.try_lock(); }

 private:
  std::mutex m_;
};

}  // namespace vimra
