// The record file server engine: serves the record files of this machine to
// record players over the record-server protocol (common/records), and tells
// its host of every client request and logout.
//
// What a client gets:
//  - a query (99, 812 bytes): one result (102) per record found in the
//    record roots of config.ini [RECORD ROOTS], then the end (103); a cancel
//    (87) that arrives meanwhile stops the search, which still ends with 103.
//    Paths go out with their drive letter ("D:\Record\Normal\...").
//  - a download (100, 516 bytes): the u32 size, then exactly that many bytes
//    of the file; size 0 when the path is not one the server hands out: after
//    resolving links the file must be a regular file ending in ".h264" under
//    Record/Normal or Record/Alarm of a configured root, and under 4 GiB.
//  - any other command: its payload is skipped. A payload longer than the
//    protocol's largest message ends the connection.
// The protocol has no login: whoever reaches the port may search and
// download, so the host binds the address it is configured to.
//
// No client, and no crowd of clients, can take the server from the others:
// it holds at most DefaultConnectionLimits() connections at a time (in all,
// from one address, and from busy addresses together, so that a new
// address is still served; one beyond is closed at once and the refusal
// logged, as is one whose thread cannot be started; StartService logs the
// caps), ends a connection that sends no request for 60 s, leaves one
// half sent for 10 s or whose client acknowledges nothing of what it is
// sent for 60 s, and frees an ended connection at once.
//
// Threads: one accept thread and one thread per connected client. The
// callbacks run on the client threads; they must return quickly (the host
// posts to its window). GetClientAddr may be called from a callback.
// StopService wakes every thread and waits for all of them, so no callback
// runs after it has returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ServerLimits.h"

namespace vimra {

namespace depot {
struct Engine;
}

inline constexpr uint32_t kRecRequestSearch = 0;
inline constexpr uint32_t kRecRequestDownload = 1;
inline constexpr size_t kRecClientRequestTextUnits = 260;

// A client's request as the engine hands it to the host (528 bytes).
struct RecClientRequest {
  uint32_t kind = kRecRequestSearch;
  uint32_t reserved = 0;
  // UTF-16, NUL-terminated: the searched device text, or the requested path.
  char16_t text[kRecClientRequestTextUnits] = {};
};
static_assert(sizeof(RecClientRequest) == 528);

// Implemented by the host. `client` is the engine's handle of the
// connection: only GetClientAddr reads anything from it.
class IRecClientLoginCallback {
 public:
  virtual int32_t OnClientRequest(void* client, const RecClientRequest* request) = 0;
  virtual int32_t OnClientLogout(void* client) = 0;

 protected:
  ~IRecClientLoginCallback() = default;
};

class COVDepot {
 public:
  COVDepot();
  ~COVDepot();  // stops the service
  COVDepot(const COVDepot&) = delete;
  COVDepot& operator=(const COVDepot&) = delete;

  // Before StartService; the callback must outlive the service.
  void SetClientLoginCB(IRecClientLoginCallback* callback);
  // Before StartService (tests, or a host with other needs); the defaults
  // otherwise.
  void SetConnectionLimits(const serving::ConnectionLimits& limits);
  // Overall the least that the descriptor and thread budgets of the
  // process leave room for (three descriptors and one thread a session), a
  // quarter of it kept for addresses that hold fewer than 4; 32 from one
  // address (a record player holds one connection for its queries and one
  // per download).
  static serving::ConnectionLimits DefaultConnectionLimits();

  // Listens on the IPv4 address (empty or null: every address) and port
  // (0: one the system picks, see ServicePort). Non-zero when running; 0
  // when the address or port cannot be used, or the service already runs.
  int StartService(uint16_t port, const char* listenAddress);
  void StopService();
  // The port listened on; 0 while stopped.
  uint16_t ServicePort() const;

  // The dotted address (at most 127 bytes and a NUL, in a 128-byte buffer)
  // and port of a connected client. Non-zero when the client is known; a
  // client is known until its logout callback has returned.
  int GetClientAddr(void* client, char* address, uint16_t* port);

 private:
  std::unique_ptr<depot::Engine> d_;
};

}  // namespace vimra
