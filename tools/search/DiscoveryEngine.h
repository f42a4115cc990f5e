// The discovery side of the search dialog: one UDP socket per local IPv4
// address, the search and set-IP requests sent from each of them to the
// multicast group and to the limited broadcast address, and the receive
// thread that queues the replies and tells the dialog.
//
// Threads and locks: the user-interface thread opens sockets, sends, pops
// replies and stops; DiscoveryReceiveThread reads the sockets. socketsMutex_
// guards the socket list and each socket's state; queueMutex_ guards the
// reply queue. The receive thread takes queueMutex_ inside socketsMutex_; the
// user-interface thread never holds both. The receive thread waits with
// neither held; it keeps its own references to the sockets it waits on, so a
// socket dropped from the list meanwhile stays open until that wait is over.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "DiscoveryProtocol.h"
#include "JThread.h"

namespace vimra::search {

// An IPv4 address of this machine and the index of its interface (0: none
// known; the system's routing then picks where a broadcast goes).
struct LocalAddress {
  uint32_t address = 0;  // first octet in the most significant byte
  unsigned ifindex = 0;
};

// Every IPv4 address of the interfaces that are up (getifaddrs), loopback
// included so that a simulator on this machine is found too, each once.
std::vector<LocalAddress> LocalIpv4Addresses();

struct Destination {
  uint32_t address = 0;
  uint16_t port = 0;
};

// What the engine is pointed at; tests replace the addresses and the
// destinations with loopback ones.
struct DiscoveryConfig {
  std::function<std::vector<LocalAddress>()> localAddresses = LocalIpv4Addresses;
  // Each request goes to every destination in order, pauseMs apart.
  std::vector<Destination> destinations{{kMulticastGroup, kDiscoveryPort}, {kBroadcastAddress, kDiscoveryPort}};
  int pauseMs = 50;
  int waitMs = 1000;  // one wait of the receive thread
};

class DiscoveryEngine {
 public:
  // Called on the receive thread with the WM_SEARCH_REPLY wParam; it only
  // posts the message.
  using Notify = std::function<void(uintptr_t wParam)>;

  explicit DiscoveryEngine(Notify notify, DiscoveryConfig config = {});
  ~DiscoveryEngine();
  DiscoveryEngine(const DiscoveryEngine&) = delete;
  DiscoveryEngine& operator=(const DiscoveryEngine&) = delete;

  // Starts DiscoveryReceiveThread; false when it cannot start.
  bool Start();
  // Sets the stop flag, wakes and joins the thread, closes every socket and
  // drops every queued reply. Safe to call twice.
  void Stop();

  // Makes sure one live socket exists for every local address: failed
  // sockets are dropped, missing ones opened (broadcast on, bound to the
  // address with a port the system picks, multicast leaving through the
  // address's interface).
  void OpenDiscoverySockets();
  // A search from every live socket, each naming its own address.
  void SendSearch();
  // A set-IP order from every live socket. No answer comes.
  void SendSetIp(const SetIpOrder& order);

  // The oldest queued reply; nothing when the queue is empty.
  std::optional<DiscoveryReply> PopReply();
  size_t QueuedReplies() const;

  // The live sockets' bound addresses and ports, in list order.
  std::vector<std::pair<uint32_t, uint16_t>> SocketAddresses() const;

 private:
  struct Socket;
  class ReceiveThread;

  void SendFromEverySocket(const std::function<DiscoveryRequest(const Socket&)>& build);
  void Receive();  // the receive thread's loop
  void Wake();

  Notify notify_;
  const DiscoveryConfig config_;
  std::unique_ptr<ReceiveThread> thread_;
  std::atomic<bool> stop_{false};
  int wakeFd_ = -1;  // eventfd: stop, or the socket list changed

  mutable std::mutex socketsMutex_;
  std::vector<std::shared_ptr<Socket>> sockets_;  // guarded by socketsMutex_

  mutable std::mutex queueMutex_;
  std::deque<DiscoveryReply> queue_;  // guarded by queueMutex_
};

}  // namespace vimra::search
