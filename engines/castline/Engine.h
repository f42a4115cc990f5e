// The relay engine behind Castline: the listening socket and its accept
// thread, one thread per connection (the first line chooses the service:
// relay query, RTSP or "CMD:"), the open sources, who may play what, and
// the messages to the host's window.
//
// Threads: the host's thread runs the calls of Castline; the accept thread
// takes connections and frees ended ones (woken by each connection that
// ends without a message to the host); connection threads run the
// services; source threads run the upstreams; the SendPump thread sends
// queued data. mu_ guards the tables below. It is taken before a source's
// lock and never while a thread is joined, a socket call blocks or the
// host's callback runs (the callback has its own mutex, so the host sees
// one look-up at a time).
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Castline.h"
#include "Fanout.h"
#include "JThread.h"
#include "StreamSource.h"

namespace vimra::castline {

class Connection;

class Engine {
 public:
  Engine();
  ~Engine();

  // --- Castline's calls (host thread)
  void SetQueryCallback(QueryFunction callback);
  int32_t Run(const TransmitRunConfig& config);
  void Stop();
  uint16_t Port() const;
  int32_t SetLimit(int32_t sourceId, int32_t most);
  int32_t StopSource(int32_t sourceId);
  int32_t StopClient(uintptr_t wParam, intptr_t lParam);
  int32_t ClientCount(int32_t sourceId, int32_t* count);

  // --- for the services (connection threads)
  // Mode 0: the device of a source id.
  bool Lookup(int32_t sourceId, TransmitQueryInfo* info);
  // Mode 1: the source id of a device's host, RTSP port and channel.
  bool FindSource(const std::string& host, int32_t rtspPort, int32_t channel, int32_t* sourceId);

  // The address passed the relay query for the source; it may play it for
  // a minute.
  void Grant(const sockaddr_storage& peer, int32_t sourceId);
  bool IsGranted(const sockaddr_storage& peer, int32_t sourceId);
  // Control requests for a source: from an address granted it, or one that
  // holds an RTSP session of it.
  bool MayControl(const sockaddr_storage& peer, int32_t sourceId);

  enum class Join { kJoined, kFull, kStopping };
  Join JoinSource(int32_t sourceId, const std::shared_ptr<Subscriber>& subscriber,
                  std::shared_ptr<StreamSource>* source);
  void LeaveSource(const std::shared_ptr<StreamSource>& source, const Subscriber* subscriber);

  // RTSP session ids (decimal) of a connection that plays a source.
  std::string OpenSession(const sockaddr_storage& peer, int32_t sourceId);
  void CloseSession(const std::string& id);
  // The source and its upstream's session id, for a session of this
  // address; false otherwise.
  bool SessionSource(const std::string& id, const sockaddr_storage& peer, int32_t* sourceId,
                     std::string* upstreamSession);

  SendPump& Pump() { return pump_; }
  void SetConnectionLimits(const serving::ConnectionLimits& limits);
  void SetQueueLimit(size_t bytes) { queueLimit_ = bytes; }
  size_t QueueLimit() const { return queueLimit_.load(); }
  uint64_t NewSubscriberId() { return nextSubscriberId_.fetch_add(1); }
  // An RTSP connection that played a source is ending: the host is told,
  // and frees it with StopClient.
  void PostStopClient(int32_t sourceId, Connection& connection);
  // A connection has ended (its thread is about to return).
  void ConnectionEnded(const Connection& connection);

 private:
  class Acceptor : public JThread {
   public:
    explicit Acceptor(Engine* owner) : owner_(owner) {}
    ~Acceptor() override { Join(); }

   protected:
    void* Thread() override;

   private:
    Engine* const owner_;
  };
  struct GrantEntry {
    sockaddr_storage host{};
    int32_t sourceId = 0;
    uint32_t tick = 0;
  };
  struct Session {
    sockaddr_storage host{};
    int32_t sourceId = 0;
  };

  void AcceptLoop();
  // Takes the connection waiting on the listening socket, if any.
  void AcceptOne(int listenFd);
  // Frees ended connections and the sources whose threads have ended;
  // kUnclaimed leaves the connections whose end the host was told of to
  // StopClient.
  enum class Reaping { kUnclaimed, kAll };
  void Reap(Reaping which);
  void Post(uint32_t msg, uintptr_t wParam, intptr_t lParam);

  std::mutex callbackMu_;
  QueryFunction callback_;  // guarded by callbackMu_

  std::mutex runMu_;  // serialises Run and Stop
  std::unique_ptr<Acceptor> acceptor_;
  SendPump pump_;
  serving::Admission admission_{"castline"};
  serving::ReaperWake reaperWake_;

  mutable std::mutex mu_;
  std::condition_variable stopped_;  // wakes the accept thread's back-off
  int listenFd_ = -1;                // guarded by mu_
  uint16_t port_ = 0;                // guarded by mu_
  WindowHandle window_ = 0;          // guarded by mu_
  bool stopping_ = false;            // guarded by mu_
  serving::ConnectionLimits connectionLimits_ = Castline::DefaultConnectionLimits();  // guarded by mu_
  uint64_t nextConnectionId_ = 1;
  std::vector<std::shared_ptr<Connection>> connections_;      // guarded by mu_
  std::map<int32_t, std::shared_ptr<StreamSource>> sources_;  // guarded by mu_
  std::vector<std::shared_ptr<StreamSource>> closing_;        // guarded by mu_
  std::map<int32_t, int32_t> limits_;                         // guarded by mu_
  std::vector<GrantEntry> grants_;                            // guarded by mu_
  std::map<std::string, Session> sessions_;                   // guarded by mu_
  std::atomic<uint64_t> nextSubscriberId_{1};
  std::atomic<size_t> queueLimit_{Subscriber::kQueueLimit};
};

// One accepted connection and its thread.
class Connection : public JThread {
 public:
  Connection(Engine& engine, uint64_t id, int fd, const sockaddr_storage& peer,
             const serving::ConnectionLimits& limits);
  ~Connection() override;  // joins, then closes

  uint64_t Id() const { return id_; }
  int Fd() const { return fd_; }
  const sockaddr_storage& Peer() const { return peer_; }
  // The limits in force when the connection came.
  const serving::ConnectionLimits& Limits() const { return limits_; }
  bool Finished() const { return finished_.load(); }
  // The host was told of its end and frees it with StopClient.
  bool HandedToHost() const { return handedToHost_.load(); }
  void SetHandedToHost() { handedToHost_ = true; }

  // Wakes every blocked call of the connection (its own socket and the
  // device's); any thread.
  void Shutdown();
  // A socket to the device that Shutdown wakes too; false once shut down.
  bool AddDeviceSocket(int fd);
  void RemoveDeviceSocket(int fd);

 protected:
  void* Thread() override;

 private:
  Engine& engine_;
  const uint64_t id_;
  const int fd_;
  const sockaddr_storage peer_;
  const serving::ConnectionLimits limits_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> handedToHost_{false};
  std::mutex mu_;
  bool shut_ = false;           // guarded by mu_
  std::vector<int> deviceFds_;  // guarded by mu_
};

// The services, run on a connection's thread with what the first line
// began (still unread in `reader`, whose deadline for the whole first
// request runs).
class SocketReader;
void ServeRelayQuery(Engine& engine, Connection& connection, SocketReader& reader);
void ServeRtsp(Engine& engine, Connection& connection, SocketReader& reader);
void ServeControl(Engine& engine, Connection& connection, SocketReader& reader);

}  // namespace vimra::castline
