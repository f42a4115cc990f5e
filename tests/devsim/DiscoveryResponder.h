// The device side of UDP discovery: the simulator waits for the 256-byte
// requests on its discovery port (6789 on a real network; a port the system
// picks in tests), answers a search with its 220-byte reply to the address
// and port the search came from, and carries out a set-IP order for its own
// address in its own state only (the machine's addresses never change).
//
// Threads: the responder's thread and the owner's thread; mutex_ guards the
// identity and the counters.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace vimra::devsim {

// Who the simulated device says it is, and how its replies misbehave.
struct DiscoveryIdentity {
  std::string kind = "IPCAMERA";  // "DVS", "IPCAMERA", "DECODER" or anything else
  std::string model = "IPC-720";
  std::string version = "V2.1.0";
  std::string name = "Simulated camera";  // bytes as sent (GBK allowed)
  std::string address = "127.0.0.1";      // the address text of the reply; set-IP orders name it
  std::array<uint8_t, 6> mac{0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  uint32_t httpPort = 80;
  uint32_t rtspPort = 554;
  uint8_t channels = 0;
  // Misbehaviour: a reply cut to this many bytes; each search answered
  // this many times.
  size_t replyBytes = 220;
  int repeat = 1;
  // A network of this many devices answering at once: the n-th (from 0) has
  // n added to the address and to the MAC's last byte.
  int devices = 1;
};

// The last set-IP order carried out.
struct SetIpApplied {
  int orders = 0;  // orders for this device's address
  bool dhcp = false;
  std::string mask;
  std::string gateway;
};

class DiscoveryResponder {
 public:
  explicit DiscoveryResponder(DiscoveryIdentity identity = {});
  ~DiscoveryResponder();
  DiscoveryResponder(const DiscoveryResponder&) = delete;
  DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

  // Listens on bindAddress:port (0: a port the system picks). With
  // joinGroup the socket also joins 224.111.111.1 on every interface
  // (failures there are ignored) and shares the port with other devices.
  bool Start(const std::string& bindAddress = "127.0.0.1", uint16_t port = 0, bool joinGroup = false);
  void Stop();
  uint16_t Port() const { return port_; }

  DiscoveryIdentity Identity() const;
  void SetIdentity(const DiscoveryIdentity& identity);
  SetIpApplied SetIp() const;

  // Requests received: searches, and set-IP orders for any address.
  int Searches() const;
  // Waits until this many searches have had all their replies sent.
  bool WaitForAnswered(int count, int timeoutMs) const;
  int SetIpRequests() const;
  // Wait until the counts are reached; false at the time-out.
  bool WaitForSearches(int count, int timeoutMs) const;
  bool WaitForSetIpRequests(int count, int timeoutMs) const;

 private:
  void Run();
  void Handle(const uint8_t* request, size_t size, const void* from, unsigned fromLength);

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  DiscoveryIdentity identity_;
  SetIpApplied setIp_;
  int searches_ = 0;
  int answered_ = 0;
  int setIpRequests_ = 0;

  int fd_ = -1;
  int wakeFd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace vimra::devsim
