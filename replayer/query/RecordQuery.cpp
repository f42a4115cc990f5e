// Threads: the owner's thread starts, cancels and destroys; one worker at a
// time reads results or walks folders. busy_ is set by a start and cleared
// by the worker once it has closed the socket, before its last listener
// call, so a start that follows the end message is not refused; that start
// joins the finished worker first, so listener calls never overlap.
// abandoned_ is set only by the destructor, which then wakes the worker
// (socket shut down, stop event) and joins it.
#include "RecordQuery.h"

#include <functional>
#include <utility>

#include "RecordText.h"

namespace vimra::replayer {

using records::RecFileEntry;
using records::RecMsgHeader;
using records::RecQueryRequest;

class RecordQueryClient::Worker : public JThread {
 public:
  explicit Worker(std::function<void()> body) : body_(std::move(body)) {}
  ~Worker() override { Join(); }

 protected:
  void* Thread() override {
    body_();
    return nullptr;
  }

 private:
  std::function<void()> body_;
};

int QueryTitleKind(uint32_t mode, const std::string& text) {
  if (text.empty()) return 0;
  if (mode == records::kSearchByName) return 2;
  return mode == records::kSearchByAddress ? 1 : 0;
}

RecordQueryClient::RecordQueryClient(IRecordQueryListener* listener, QueryTimeouts timeouts)
    : listener_(listener), timeouts_(timeouts) {}

RecordQueryClient::~RecordQueryClient() {
  abandoned_ = true;
  socket_.Close();
  stop_.Set();
  worker_.reset();  // joins
}

QueryStart RecordQueryClient::StartRemoteQuery(const std::string& address, const RecQueryRequest& request,
                                               uint16_t port) {
  if (address.empty() || busy_) return QueryStart::Refused;
  worker_.reset();  // a finished worker may still be returning from its last call
  RecQueryRequest query = request;
  query.clientTag = clientTag_;
  serverAddress_ = address;
  serverPort_ = port;

  socket_.Close();
  if (socket_.Connect(address.c_str(), port, timeouts_.connectMs) != 0) return QueryStart::ConnectFailed;
  const std::vector<uint8_t> message = records::BuildQueryMessage(query);
  // The socket stays connected after a short send; the next query closes it.
  if (socket_.BlockSend(message.data(), static_cast<int>(message.size())) != static_cast<int>(message.size()))
    return QueryStart::SendFailed;

  lastQuery_ = query;
  if (!StartWorker(true, [this, query] { ReceiveQueryResults(query); })) {
    socket_.Close();
    return QueryStart::Refused;
  }
  return QueryStart::Started;
}

bool RecordQueryClient::StartLocalSearch(const records::LocalSearchRequest& request) {
  if (busy_) return false;
  worker_.reset();
  // A stop that came after the last search had ended must not end this one.
  stop_.Reset();
  return StartWorker(false, [this, request] { SearchLocalRecords(request); });
}

bool RecordQueryClient::StartWorker(bool remote, std::function<void()> body) {
  remoteKind_ = remote;
  busy_ = true;
  worker_ = std::make_unique<Worker>(std::move(body));
  if (worker_->Start(remote ? "RecQuery" : "RecSearch") == 0) return true;
  busy_ = false;
  worker_.reset();
  return false;
}

void RecordQueryClient::CancelQuery() {
  if (!remoteKind_) {
    stop_.Set();
    return;
  }
  const auto cancel = records::EncodeRecMsgHeader({0, records::REC_CMD_CANCEL});
  socket_.BlockSend(cancel.data(), static_cast<int>(cancel.size()));  // a failed send changes nothing
}

bool RecordQueryClient::Skip(uint32_t length, uint32_t timeoutMs) {
  uint8_t scrap[4096];
  while (length > 0) {
    const int want = static_cast<int>(std::min<uint32_t>(length, sizeof scrap));
    if (socket_.BlockRecv(scrap, want, timeoutMs) != want) return false;
    length -= static_cast<uint32_t>(want);
  }
  return true;
}

void RecordQueryClient::ReceiveQueryResults(RecQueryRequest query) {
  Begin(query.mode, query.text);
  QueryEnd end;
  end.remote = true;
  const auto lost = [&end] {
    end.reason = QueryEndReason::Lost;
    end.systemError = COVSocket::LastError();
  };
  for (;;) {
    uint8_t headerBytes[records::kRecMsgHeaderSize];
    if (socket_.BlockRecv(headerBytes, sizeof headerBytes, timeouts_.headerMs) != sizeof headerBytes) {
      lost();
      break;
    }
    const RecMsgHeader header = records::DecodeRecMsgHeader(headerBytes);
    if (header.length > records::kRecMaxPayload) {  // out of step: nothing after it can be trusted
      end.reason = QueryEndReason::Lost;
      end.systemError = 0;
      break;
    }
    if (header.command == records::REC_CMD_RESULT) {
      uint8_t entryBytes[records::kRecFileEntrySize];
      if (header.length < sizeof entryBytes ||
          socket_.BlockRecv(entryBytes, sizeof entryBytes, timeouts_.entryMs) != sizeof entryBytes) {
        end.reason = QueryEndReason::ShortEntry;
        break;
      }
      RecFileEntry entry = records::DecodeRecFileEntry(entryBytes);
      entry.remote = 1;  // whatever the server sent
      // A bad entry is left out; the stream stays in step for the next one.
      if (!abandoned_ && records::HasValidRecordTimes(entry)) listener_->OnQueryResult(std::move(entry));
      if (!Skip(header.length - static_cast<uint32_t>(sizeof entryBytes), timeouts_.entryMs)) {
        lost();
        break;
      }
    } else if (header.command == records::REC_CMD_END) {
      break;
    } else if (!Skip(header.length, timeouts_.headerMs)) {  // keeps the stream in step
      lost();
      break;
    }
  }
  socket_.Close();
  Finish(end);
}

void RecordQueryClient::SearchLocalRecords(records::LocalSearchRequest request) {
  const records::RecordSearchFilter& filter = request.filter;
  Begin(filter.mode, filter.text);
  const bool complete = records::SearchRecordRoots(
      filter, records::RootsOfLetters(request.firstLetter, request.lastLetter), [this] { return stop_.Wait(0); },
      [this](records::FoundRecord& found) {
        // A path the entry's field cannot hold whole is not listed.
        if (records::Utf16Length(found.localPath) >= records::kRecEntryPathUnits) return true;
        found.entry.path = std::move(found.localPath);
        if (!abandoned_) listener_->OnQueryResult(std::move(found.entry));
        return true;
      });
  QueryEnd end;
  end.reason = complete ? QueryEndReason::Completed : QueryEndReason::Stopped;
  Finish(end);
}

void RecordQueryClient::Begin(uint32_t mode, const std::string& text) {
  const int kind = QueryTitleKind(mode, text);
  if (!abandoned_) listener_->OnQueryStarted(kind, kind ? text : std::string());
}

void RecordQueryClient::Finish(QueryEnd end) {
  busy_ = false;
  if (!abandoned_) listener_->OnQueryFinished(end);
}

}  // namespace vimra::replayer
