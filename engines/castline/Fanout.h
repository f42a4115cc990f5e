// The way out to the relay's RTSP clients: one Subscriber per client
// connection, holding what could not be sent at once, and the SendPump
// that sends it when the connection can take more.
//
// A packet goes straight into the client's socket when nothing waits
// before it (a send that never blocks); otherwise it joins the client's
// queue, which the SendPump empties as the socket drains. When the queue
// would grow beyond its bound, every packet in it that has not started to
// go is dropped and the client waits for the next key picture: a slow
// client loses pictures, the others and the upstream never wait for it.
// RTSP replies share the way out, in order with the packets, and are never
// dropped.
//
// Threads: the source thread offers packets and may end a client; the
// client's connection thread sends replies, maps tracks, plays and closes;
// the SendPump thread sends queued data. A Subscriber's mutex guards its queue and socket writes
// (taken alone, never while another lock of the engine is taken except its
// source's subscriber list, which comes first). Sockets stay open until the
// connection is freed, after Close.
#pragma once

#include <sys/uio.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "JThread.h"

namespace vimra::castline {

// One interleaved unit of the upstream: its channel (0 video RTP, 1 video
// RTCP, 2 audio RTP, 3 audio RTCP) and the packet.
struct Packet {
  uint8_t channel = 0;
  std::vector<uint8_t> bytes;
};
using PacketPtr = std::shared_ptr<const Packet>;

class SendPump;

class Subscriber {
 public:
  // A client's queue holds at most this many bytes besides its socket's
  // own buffer (about two seconds of a 4 Mbit/s stream).
  static constexpr size_t kQueueLimit = 1024 * 1024;

  Subscriber(uint64_t id, int fd, SendPump& pump, size_t queueLimit = kQueueLimit);
  uint64_t Id() const { return id_; }
  int Fd() const { return fd_; }

  // --- connection thread
  // The client's interleaved channels of upstream track 1 (video) or 2.
  void MapTrack(int track, int rtpChannel, int rtcpChannel);
  // An RTSP reply, after what is queued; false when the connection is gone
  // or its replies pile up unread.
  bool SendText(const std::string& text);
  // Packets flow from the next key picture on.
  void Play();
  // Packets stop; those queued and not begun are dropped.
  void StopMedia();
  // Nothing more is sent.
  void Close();

  // --- source thread (or any)
  // The client's session ends: nothing more is sent and its connection is
  // shut down, which ends its connection thread.
  void End();

  // --- source thread
  void Offer(const PacketPtr& packet);
  // A key picture begins: a client waiting for one starts with the
  // packets of the picture so far.
  void OfferKeyStart(const std::vector<PacketPtr>& picture);
  // A new upstream stream: wait for its first key picture.
  void Restart();

  // --- SendPump thread
  void OnWritable();

  // Times the queue overflowed (packets were dropped).
  uint64_t Overflows() const { return overflows_.load(); }

 private:
  struct Unit {
    PacketPtr packet;  // or text
    std::string text;
    uint8_t header[4] = {};
    size_t size = 0;  // header and packet, or text
    size_t sent = 0;
  };
  int Channel(uint8_t upstreamChannel) const { return map_[upstreamChannel & 3]; }
  void EnqueueLocked(const PacketPtr& packet, int channel);
  // Sends from the head of the queue until it is empty or the socket full.
  void FlushLocked();
  void DropMediaLocked();
  size_t FillIov(iovec* iov, size_t max) const;

  const uint64_t id_;
  const int fd_;
  SendPump& pump_;
  const size_t limit_;

  std::mutex mu_;
  std::deque<Unit> queue_;         // guarded by mu_
  size_t queued_ = 0;              // bytes not yet sent; guarded by mu_
  size_t queuedText_ = 0;          // of which replies; guarded by mu_
  bool armed_ = false;             // waiting for the SendPump; guarded by mu_
  bool playing_ = false;           // guarded by mu_
  bool waitingKey_ = true;         // guarded by mu_
  bool closed_ = false;            // guarded by mu_
  int map_[4] = {-1, -1, -1, -1};  // guarded by mu_
  std::atomic<uint64_t> overflows_{0};
};

// Sends what the subscribers queued once their sockets can take it: one
// thread over epoll.
class SendPump {
 public:
  SendPump();
  ~SendPump();
  SendPump(const SendPump&) = delete;
  SendPump& operator=(const SendPump&) = delete;

  bool Start();
  void Stop();

  void Add(const std::shared_ptr<Subscriber>& subscriber);
  // Before the subscriber's socket is closed.
  void Remove(const Subscriber* subscriber);
  // The subscriber has data waiting: one wake-up when its socket drains.
  void Arm(const Subscriber* subscriber);

 private:
  class Worker : public JThread {
   public:
    explicit Worker(SendPump* owner) : owner_(owner) {}
    ~Worker() override { Join(); }

   protected:
    void* Thread() override;

   private:
    SendPump* const owner_;
  };

  int epoll_ = -1;
  int wake_ = -1;  // eventfd
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::map<uint64_t, std::shared_ptr<Subscriber>> subscribers_;  // guarded by mu_
  std::unique_ptr<Worker> worker_;
};

}  // namespace vimra::castline
