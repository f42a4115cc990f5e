// The player's downloads of records from a record file server: four slots,
// each a worker thread with its own connection that fetches one file into
// the download folder.
//
// A download is written as "<name>.part" and renamed to its name only when
// every byte has arrived; a failed or cancelled download leaves no file.
// The name is the base name of the server's path.
//
// The listener hears, on the worker threads: that the connection failed,
// that a download started (its size arrived), and that it ended (complete,
// failed, cancelled). It only copies and posts: the user-interface thread
// may be waiting for the worker (cancel, destruction). Progress is kept
// here; the downloading page asks for what changed once a second.
//
// Threads: Start, Cancel and the destructor on the owner's (user-interface)
// thread; the workers. The slot lock guards the slots and the progress; it
// is never held while a worker is joined or the listener called.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vimra::replayer {

struct DownloadTimeouts {
  uint32_t connectMs = 5000;
  uint32_t sizeMs = 10000;  // for the file size after the request
  uint32_t dataMs = 10000;  // for each chunk of the file
};

enum class DownloadEnd { Complete, Failed, Refused };

class IDownloadListener {
 public:
  // No connection to the server: the player says so.
  virtual void OnDownloadConnectFailed(std::string remotePath) = 0;
  // The server has sent the size: the downloading page lists the task.
  virtual void OnDownloadStarted(std::string remotePath) = 0;
  // Complete (the file is at `target`); Failed (data stopped, the
  // connection ended early or the disk took no more: the player says so);
  // Refused (the request could not be sent, the server sent size 0 or the
  // file could not be created: silent). A cancelled download is not told.
  virtual void OnDownloadEnded(std::string remotePath, DownloadEnd end, uint32_t size, std::string target) = 0;

 protected:
  ~IDownloadListener() = default;
};

enum class DownloadStart {
  Started,
  TooMany,       // four run: "the number of tasks has reached the maximum"
  Exists,        // the same path, or another with the same name, downloads now
  AlreadyThere,  // the file is in the download folder: it is played instead
  BadName,       // the server path names no file
  NoFolder,      // the download folder cannot be made
};

struct DownloadStartResult {
  DownloadStart start = DownloadStart::Started;
  std::string target;  // the local file
};

struct DownloadProgress {
  std::string remotePath;
  int percent = 0;
};

class DownloadManager {
 public:
  static constexpr int kSlots = 4;
  static constexpr uint32_t kChunk = 102400;

  explicit DownloadManager(IDownloadListener* listener, DownloadTimeouts timeouts = {});
  // Cancels every download and waits for its worker.
  ~DownloadManager();
  DownloadManager(const DownloadManager&) = delete;
  DownloadManager& operator=(const DownloadManager&) = delete;

  DownloadStartResult Start(const std::string& remotePath, const std::string& folder, const std::string& address,
                            uint16_t port, uint32_t clientTag);
  // Stops the download of that path and waits for its worker; false when
  // none runs.
  bool Cancel(const std::string& remotePath);
  void CancelAll();

  // The percentages that grew since the last call.
  std::vector<DownloadProgress> TakeProgress();
  int Running() const;

 private:
  struct Slot;
  struct Job;
  void Work(Slot* slot, const Job& job);
  void Release(Slot* slot);

  IDownloadListener* const listener_;
  const DownloadTimeouts timeouts_;
  mutable std::mutex mu_;  // the slot lock
  std::vector<std::unique_ptr<Slot>> slots_;
};

}  // namespace vimra::replayer
