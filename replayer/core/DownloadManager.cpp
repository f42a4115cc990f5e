// Threads: the owner's thread starts and cancels; one worker per running
// slot. mu_ (the slot lock) guards every Slot field but `active` and the
// socket's own calls. A slot goes Free -> Running (Start) -> Ended (its
// worker, which only returns afterwards) or Cancelling (Cancel, which closes
// the socket to wake the worker, joins it without the lock and frees the
// slot). An Ended slot's thread is joined when the slot is taken again or
// at destruction. Listener calls are made without the lock and only while
// the slot is active, so none follows a cancel or the destructor.
#include "DownloadManager.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "DownloadFiles.h"
#include "OVSocket.h"
#include "RecordDownload.h"

namespace vimra::replayer {

struct DownloadManager::Job {
  std::string remotePath;
  std::string target;
  std::string address;
  uint16_t port = 0;
  uint32_t clientTag = 0;
};

struct DownloadManager::Slot {
  enum class State { Free, Running, Cancelling, Ended };
  State state = State::Free;
  std::string remotePath;
  std::string target;
  int percent = 0;
  bool changed = false;
  std::atomic<bool> active{false};
  std::shared_ptr<COVSocket> socket;
  std::thread thread;
};

DownloadManager::DownloadManager(IDownloadListener* listener, DownloadTimeouts timeouts)
    : listener_(listener), timeouts_(timeouts) {
  for (int i = 0; i < kSlots; ++i) slots_.push_back(std::make_unique<Slot>());
}

DownloadManager::~DownloadManager() {
  CancelAll();
  for (auto& slot : slots_)
    if (slot->thread.joinable()) slot->thread.join();
}

DownloadStartResult DownloadManager::Start(const std::string& remotePath, const std::string& folder,
                                           const std::string& address, uint16_t port, uint32_t clientTag) {
  DownloadStartResult result;
  std::lock_guard<std::mutex> lock(mu_);
  Slot* free = nullptr;
  for (auto& slot : slots_)
    if (!free && (slot->state == Slot::State::Free || slot->state == Slot::State::Ended)) free = slot.get();
  if (!free) {
    result.start = DownloadStart::TooMany;
    return result;
  }
  const std::optional<std::string> name = DownloadName(remotePath);
  if (!name) {
    result.start = DownloadStart::BadName;
    return result;
  }
  result.target = JoinFolder(folder, *name);
  for (auto& slot : slots_) {
    // Two server paths with one base name would write the same file.
    if (slot->state == Slot::State::Running && (slot->remotePath == remotePath || slot->target == result.target)) {
      result.start = DownloadStart::Exists;
      return result;
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    result.start = DownloadStart::NoFolder;
    return result;
  }
  struct stat st {};
  if (lstat(result.target.c_str(), &st) == 0) {
    result.start = DownloadStart::AlreadyThere;
    return result;
  }

  if (free->thread.joinable()) free->thread.join();  // an ended worker only returns
  free->state = Slot::State::Running;
  free->remotePath = remotePath;
  free->target = result.target;
  free->percent = 0;
  free->changed = false;
  free->active = true;
  free->socket = std::make_shared<COVSocket>();
  Job job{remotePath, result.target, address, port, clientTag};
  try {
    free->thread = std::thread([this, free, job] { Work(free, job); });
  } catch (const std::system_error&) {
    free->state = Slot::State::Free;
    free->active = false;
    free->remotePath.clear();
    free->target.clear();
    result.start = DownloadStart::TooMany;
  }
  return result;
}

bool DownloadManager::Cancel(const std::string& remotePath) {
  Slot* found = nullptr;
  std::shared_ptr<COVSocket> socket;
  std::thread thread;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& slot : slots_)
      if (!found && slot->state == Slot::State::Running && slot->remotePath == remotePath) found = slot.get();
    if (!found) return false;
    found->state = Slot::State::Cancelling;
    found->active = false;
    socket = found->socket;
    thread = std::move(found->thread);
  }
  socket->Close();  // wakes the worker at once
  if (thread.joinable()) thread.join();
  std::lock_guard<std::mutex> lock(mu_);
  found->state = Slot::State::Free;
  found->remotePath.clear();
  found->target.clear();
  found->socket.reset();
  return true;
}

void DownloadManager::CancelAll() {
  std::vector<std::string> running;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& slot : slots_)
      if (slot->state == Slot::State::Running) running.push_back(slot->remotePath);
  }
  for (const std::string& path : running) Cancel(path);
}

std::vector<DownloadProgress> DownloadManager::TakeProgress() {
  std::vector<DownloadProgress> out;
  std::lock_guard<std::mutex> lock(mu_);
  for (auto& slot : slots_) {
    if (slot->state != Slot::State::Running || !slot->changed) continue;
    slot->changed = false;
    out.push_back({slot->remotePath, slot->percent});
  }
  return out;
}

int DownloadManager::Running() const {
  std::lock_guard<std::mutex> lock(mu_);
  int n = 0;
  for (const auto& slot : slots_)
    if (slot->state == Slot::State::Running) ++n;
  return n;
}

void DownloadManager::Release(Slot* slot) {
  std::lock_guard<std::mutex> lock(mu_);
  if (slot->state != Slot::State::Running) return;  // a canceller frees it
  slot->state = Slot::State::Ended;
  slot->active = false;
  slot->remotePath.clear();
  slot->target.clear();
}

void DownloadManager::Work(Slot* slot, const Job& job) {
  pthread_setname_np(pthread_self(), "RecDownload");
  COVSocket& socket = *slot->socket;
  const auto ended = [&](DownloadEnd end, uint32_t size, const std::string& target) {
    socket.Close();
    if (slot->active && listener_) listener_->OnDownloadEnded(job.remotePath, end, size, target);
    Release(slot);
  };

  if (socket.Connect(job.address.c_str(), job.port, timeouts_.connectMs) != 0) {
    if (slot->active && listener_) listener_->OnDownloadConnectFailed(job.remotePath);
    Release(slot);
    return;
  }
  // A cancel that came while the connection was being made found nothing
  // to close yet.
  if (!slot->active) return ended(DownloadEnd::Refused, 0, {});
  const std::optional<uint32_t> size = RequestRecordDownload(socket, job.clientTag, job.remotePath, timeouts_.sizeMs);
  if (!size || *size == 0) return ended(DownloadEnd::Refused, 0, {});
  if (slot->active && listener_) listener_->OnDownloadStarted(job.remotePath);

  const std::string partial = job.target + kPartialSuffix;
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return ended(DownloadEnd::Refused, 0, {});
  flock(fd, LOCK_EX | LOCK_NB);  // a file being written is in use

  std::vector<uint8_t> buffer(kChunk);
  uint32_t received = 0;
  int reported = 0;
  bool writeFailed = false;  // a full disk ends the download like a lost connection
  while (slot->active && received < *size) {
    const int want = static_cast<int>(std::min<uint32_t>(*size - received, kChunk));
    const int n = socket.BlockRecv(buffer.data(), want, timeouts_.dataMs);
    if (n <= 0) break;
    for (int done = 0; done < n && !writeFailed;) {
      const ssize_t w = ::write(fd, buffer.data() + done, static_cast<size_t>(n - done));
      if (w <= 0)
        writeFailed = true;
      else
        done += static_cast<int>(w);
    }
    if (writeFailed) break;
    received += static_cast<uint32_t>(n);
    const int percent = static_cast<int>(static_cast<uint64_t>(received) * 100 / *size);
    if (percent > reported) {
      std::lock_guard<std::mutex> lock(mu_);
      if (!slot->active) break;
      slot->percent = percent;
      slot->changed = true;
      reported = percent;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const bool complete = received == *size && !writeFailed && ::fsync(fd) == 0;
  ::close(fd);
  if (complete && slot->active && ::rename(partial.c_str(), job.target.c_str()) == 0)
    return ended(DownloadEnd::Complete, *size, job.target);
  ::unlink(partial.c_str());
  ended(DownloadEnd::Failed, 0, {});  // untold when cancelled
}

}  // namespace vimra::replayer
