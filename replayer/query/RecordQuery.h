// The record player's queries: a query to a record file server over the
// record-server protocol, or a search of the local record folders. At most
// one runs at a time, on a worker thread of this object.
//
// The view owns one RecordQueryClient and gives it a listener. The listener
// hears, on the worker thread and in this order: OnQueryStarted (the view's
// message 1327: empty the result list, title the calendar), OnQueryResult
// once per record found (an owned copy: post it to the window as it is),
// OnQueryFinished (message 1328). A listener only copies and posts; it never
// waits for the user-interface thread, which may be waiting for the worker.
//
//   class PlayerView : public QWidget, public IRecordQueryListener {
//     void OnQueryResult(records::RecFileEntry e) override {
//       QMetaObject::invokeMethod(this, [this, e = std::move(e)] { AddResultRow(e, true); });
//     }
//     ...
//     RecordQueryClient query_{this};  // declared last: goes first, joined
//   };
//
// Destroying the client cancels a running query or search and waits for
// its worker; no listener call comes after the destructor has returned.
//
// Threads: every member but the listener calls runs on the owner's
// (user-interface) thread. CancelQuery may send on the socket while the
// worker receives on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "JThread.h"
#include "LocalRecordSearch.h"
#include "OVSocket.h"
#include "RecordProtocol.h"
#include "Event.h"

namespace vimra::replayer {

// Why a query or search ended.
enum class QueryEndReason {
  Completed,   // the server's end message, or every folder searched
  Stopped,     // a local search stopped by CancelQuery
  Lost,        // no header within the time-out, or the connection ended
  ShortEntry,  // a result arrived incomplete; the rows before it stand
};

struct QueryEnd {
  QueryEndReason reason = QueryEndReason::Completed;
  bool remote = false;
  int systemError = 0;  // of the failed read when Lost
  // The player tells the user that the connection to the record server
  // failed when a read ended without a system error (deadline, peer closed).
  bool ShowConnectionFailure() const { return reason == QueryEndReason::Lost && systemError == 0; }
};

class IRecordQueryListener {
 public:
  // titleKind: 2 a search by name with a text, 1 by address with a text,
  // else 0 (and the text is empty).
  virtual void OnQueryStarted(int titleKind, std::string text) = 0;
  virtual void OnQueryResult(records::RecFileEntry entry) = 0;
  virtual void OnQueryFinished(QueryEnd end) = 0;

 protected:
  ~IRecordQueryListener() = default;
};

enum class QueryStart {
  Started,
  Refused,        // another query or search runs, or there is no address
  ConnectFailed,  // the player says: connecting to the record server failed
  SendFailed,     // the player says: sending the query conditions failed
};

struct QueryTimeouts {
  uint32_t connectMs = 5000;
  uint32_t headerMs = 5000;
  uint32_t entryMs = 5000;
};

// The title kind of message 1327 for a mode and a text.
int QueryTitleKind(uint32_t mode, const std::string& text);

class RecordQueryClient {
 public:
  explicit RecordQueryClient(IRecordQueryListener* listener, QueryTimeouts timeouts = {});
  ~RecordQueryClient();
  RecordQueryClient(const RecordQueryClient&) = delete;
  RecordQueryClient& operator=(const RecordQueryClient&) = delete;

  // The tag sent in every query and download; 2 until set.
  void SetClientTag(uint32_t tag) { clientTag_ = tag; }
  uint32_t ClientTag() const { return clientTag_; }

  // Connects, sends the request with this client's tag and starts the
  // worker that reads the results.
  QueryStart StartRemoteQuery(const std::string& address, const records::RecQueryRequest& request, uint16_t port);
  // Starts the worker that searches the record roots of the request's drive
  // letters. False when a query or search runs.
  bool StartLocalSearch(const records::LocalSearchRequest& request);
  // A query: asks the server to stop (its end message still ends the
  // worker). A local search: stops it at the next folder entry.
  void CancelQuery();

  bool IsRunning() const { return busy_.load(); }

  // Of the last query started; downloads connect there.
  const std::string& ServerAddress() const { return serverAddress_; }
  uint16_t ServerPort() const { return serverPort_; }
  const records::RecQueryRequest& LastQuery() const { return lastQuery_; }

 private:
  class Worker;
  bool StartWorker(bool remote, std::function<void()> body);
  void ReceiveQueryResults(records::RecQueryRequest query);
  void SearchLocalRecords(records::LocalSearchRequest request);
  void Begin(uint32_t mode, const std::string& text);
  void Finish(QueryEnd end);
  bool Skip(uint32_t length, uint32_t timeoutMs);

  IRecordQueryListener* const listener_;
  const QueryTimeouts timeouts_;
  uint32_t clientTag_ = 2;
  std::string serverAddress_;
  uint16_t serverPort_ = 0;
  records::RecQueryRequest lastQuery_;
  bool remoteKind_ = false;  // which kind the running or last worker serves

  COVSocket socket_;
  Event stop_{false, false};  // auto-reset: stops a local search
  std::atomic<bool> busy_{false};
  std::atomic<bool> abandoned_{false};  // the owner is going: no more listener calls
  std::unique_ptr<Worker> worker_;
};

}  // namespace vimra::replayer
