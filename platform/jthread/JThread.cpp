#include "JThread.h"

#include <pthread.h>

#include <cstdio>
#include <system_error>

namespace vimra {

JThread::~JThread() {
  // Normally the owner joined already; joining here keeps a forgotten thread
  // from running on while its members are destroyed under it.
  if (thread_.joinable() && !IsCurrentThread())
    thread_.join();
  else if (thread_.joinable())
    thread_.detach();
}

int JThread::Start(const char* name) {
  std::lock_guard<std::mutex> lock(startMutex_);
  if (running_.load()) return -1;
  if (thread_.joinable()) thread_.join();  // finished earlier, not yet joined
  name_ = name ? name : "";
  running_.store(true);
  try {
    thread_ = std::thread(&JThread::Run, this);
  } catch (const std::system_error&) {
    running_.store(false);
    return -1;
  }
  return 0;
}

void JThread::Run() {
  if (!name_.empty()) {
    char shortName[16];
    std::snprintf(shortName, sizeof shortName, "%s", name_.c_str());
    pthread_setname_np(pthread_self(), shortName);
  }
  Thread();
  running_.store(false);
}

void JThread::Join() {
  std::lock_guard<std::mutex> lock(startMutex_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool JThread::IsCurrentThread() const { return thread_.get_id() == std::this_thread::get_id(); }

}  // namespace vimra
