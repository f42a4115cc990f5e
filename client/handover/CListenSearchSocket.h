// The client's end of the search tool's hand-over: a TCP listener on
// 127.0.0.1 (port 5150) that accepts one connection at a time, reads the
// records the tool sends and hands them to the main window.
//
// A hand-over is read until the sender closes, 33,600 bytes (300 records)
// have arrived or the read bound (3 s) has passed; a hand-over split over
// several writes loses nothing. It is taken only from a local connection of
// this same user: the sender's socket must be found open and owned by this
// user when the connection is accepted. A sender therefore keeps its end
// open until the client has closed the connection (send, shutdown for
// writing, wait for the close); one that has already closed cannot be told
// from another user's and is refused.
//
// Threads: the listener thread accepts, checks, reads and decodes; it
// queues the records and posts WM_SEARCH_HANDOVER to the main window, whose
// user-interface thread takes them (TakeRecords) and adds the devices.
// mutex_ guards the queue, the open sockets and the stop flag; Stop wakes a
// blocked accept or read by shutdown() under it, joins, then closes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "JThread.h"
#include "SearchDeviceRecord.h"
#include "Window.h"

namespace vimra {

// Posted to the main window when handed-over records wait in the queue.
inline constexpr uint32_t WM_SEARCH_HANDOVER = WM_USER + 5150;

class CListenSearchSocket : private JThread {
 public:
  static constexpr uint16_t kPort = 5150;
  struct Options {
    uint16_t port = kPort;  // 0: any free port (tests)
    uint32_t readBoundMs = 3000;
  };
  // `showMessage` shows a start failure to the user (user-interface thread).
  CListenSearchSocket(WindowHandle mainWindow, std::function<void(const std::string&)> showMessage);
  CListenSearchSocket(WindowHandle mainWindow, std::function<void(const std::string&)> showMessage, Options options);
  ~CListenSearchSocket() override;

  // Opens the listening socket and starts the listener thread. A failure is
  // logged and shown; the client then runs without the hand-over. 1 when
  // listening.
  int Start();
  void Stop();
  // The port listened on (the one chosen for port 0).
  uint16_t Port() const { return boundPort_; }

  // The records received since the last call, in the order they came.
  std::vector<SearchDeviceRecord> TakeRecords();

  // Connections handled so far (read, refused or failed), and a wait for
  // them: observable state for tests.
  size_t HandledCount() const;
  bool WaitForHandled(size_t count, uint32_t timeoutMs) const;

 private:
  void* Thread() override;
  void HandleConnection(int fd);
  // Reads one hand-over; false when the read failed before any record came.
  bool ReadHandover(int fd, std::vector<uint8_t>* data);

  const WindowHandle mainWindow_;
  const std::function<void(const std::string&)> showMessage_;
  const Options options_;
  uint16_t boundPort_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable handledCv_;
  // --- guarded by mutex_
  int listenFd_ = -1;
  int connectionFd_ = -1;
  bool stopping_ = false;
  std::vector<SearchDeviceRecord> queue_;
  size_t handled_ = 0;
};

}  // namespace vimra
