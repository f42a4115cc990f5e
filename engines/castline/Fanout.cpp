/*
 * Fans upstream packets and RTSP replies out to relay clients so that a slow client's socket does
 * not block the source thread. A Subscriber writes straight into its socket with a non-blocking
 * send while nothing is queued. What the socket refuses becomes a queued Unit and arms the
 * SendPump, whose one epoll thread calls OnWritable when the socket drains. All of a Subscriber's
 * queue state and socket writes are handled under its mutex. Start the pump before Add, and call
 * Remove before the socket closes.
 */
#include "Fanout.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vimra::castline {

namespace {
// Replies a client leaves unread beyond this end its connection.
constexpr size_t kTextLimit = 64 * 1024;
constexpr size_t kIovBatch = 64;
// MSG_DONTWAIT keeps sends from blocking while the mutex is held; MSG_NOSIGNAL gives EPIPE instead
// of SIGPIPE on a closed peer.
constexpr int kSendFlags = MSG_DONTWAIT | MSG_NOSIGNAL;

ssize_t SendVector(int fd, iovec* iov, size_t count) {
  msghdr m{};
  m.msg_iov = iov;
  m.msg_iovlen = count;
  for (;;) {
    const ssize_t n = sendmsg(fd, &m, kSendFlags);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

// Interleaved header: '$', the channel, then the length big-endian; channel 2 with 1400 bytes
// gives hex 24 02 05 78.
void FillHeader(uint8_t (&header)[4], int channel, size_t length) {
  header[0] = '$';
  header[1] = static_cast<uint8_t>(channel);
  header[2] = static_cast<uint8_t>(length >> 8);
  header[3] = static_cast<uint8_t>(length);
}

}  // namespace

Subscriber::Subscriber(uint64_t id, int fd, SendPump& pump, size_t queueLimit)
    : id_(id), fd_(fd), pump_(pump), limit_(queueLimit) {}

// Slots are indexed by upstream channel, so Channel() maps a packet directly; unmapped slots stay
// -1 and Offer skips those packets.
void Subscriber::MapTrack(int track, int rtpChannel, int rtcpChannel) {
  if (track < 1 || track > 2) return;
  std::lock_guard<std::mutex> lock(mu_);
  map_[(track - 1) * 2] = rtpChannel;
  map_[(track - 1) * 2 + 1] = rtcpChannel;
}

// Replies also count in queuedText_, and unread replies past kTextLimit close the connection. The
// reply is flushed at once only when it is the sole unit, because an earlier unit has already
// armed the pump.
bool Subscriber::SendText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return false;
  if (queuedText_ + text.size() > kTextLimit) {
    closed_ = true;
    queue_.clear();
    return false;
  }
  Unit u;
  u.text = text;
  u.size = text.size();
  queue_.push_back(std::move(u));
  queued_ += text.size();
  queuedText_ += text.size();
  if (queue_.size() == 1) FlushLocked();
  return !closed_;
}

void Subscriber::Play() {
  std::lock_guard<std::mutex> lock(mu_);
  playing_ = true;
  waitingKey_ = true;
}

void Subscriber::StopMedia() {
  std::lock_guard<std::mutex> lock(mu_);
  playing_ = false;
  DropMediaLocked();
}

void Subscriber::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  queue_.clear();
  queued_ = queuedText_ = 0;
}

void Subscriber::End() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
  queue_.clear();
  queued_ = queuedText_ = 0;
  shutdown(fd_, SHUT_RDWR);
}

void Subscriber::Restart() {
  std::lock_guard<std::mutex> lock(mu_);
  waitingKey_ = true;
}

void Subscriber::Offer(const PacketPtr& packet) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_ || !playing_ || waitingKey_) return;
  const int channel = Channel(packet->channel);
  if (channel >= 0) EnqueueLocked(packet, channel);
}

// If a packet overflows, waitingKey_ is set again and the rest of the picture is left out.
void Subscriber::OfferKeyStart(const std::vector<PacketPtr>& picture) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_ || !playing_ || !waitingKey_) return;
  waitingKey_ = false;
  for (const PacketPtr& p : picture) {
    const int channel = Channel(p->channel);
    if (channel >= 0) EnqueueLocked(p, channel);
    if (waitingKey_ || closed_) return;  // overflowed at once
  }
}

// With an empty queue the packet is written directly, and only the unsent rest of a partial write
// is queued, with sent marking where to resume. For example, 1000 bytes sent of a 1404-byte unit
// adds 404 to queued_. This path skips the limit check.
void Subscriber::EnqueueLocked(const PacketPtr& packet, int channel) {
  const size_t length = packet->bytes.size();
  Unit u;
  FillHeader(u.header, channel, length);
  u.size = 4 + length;
  if (queue_.empty()) {
    // Nothing waits: straight into the socket, as long as it takes it.
    iovec iov[2] = {{u.header, 4}, {const_cast<uint8_t*>(packet->bytes.data()), length}};
    const ssize_t n = SendVector(fd_, iov, 2);
    if (n == static_cast<ssize_t>(u.size)) return;
    if (n < 0 && !WouldBlock()) {
      closed_ = true;
      return;
    }
    u.sent = n > 0 ? static_cast<size_t>(n) : 0;
    u.packet = packet;
    queued_ += u.size - u.sent;
    queue_.push_back(std::move(u));
    armed_ = true;
    pump_.Arm(this);
    return;
  }
  // Drops every media unit not yet begun, this one included, until the next key picture; with the
  // 1 MiB default, 1,048,000 queued plus 1404 overflows.
  if (queued_ + u.size > limit_) {
    DropMediaLocked();
    waitingKey_ = true;
    overflows_.fetch_add(1);
    return;
  }
  u.packet = packet;
  queued_ += u.size;
  queue_.push_back(std::move(u));
}

// A partly written packet is kept; queuedText_ is unchanged because no reply is removed.
void Subscriber::DropMediaLocked() {
  std::deque<Unit> keep;
  size_t queued = 0;
  for (Unit& u : queue_) {
    // A unit that has begun must end, or the client's stream is out of step.
    if (!u.packet || u.sent > 0) {
      queued += u.size - u.sent;
      keep.push_back(std::move(u));
    }
  }
  queue_.swap(keep);
  queued_ = queued;
}

// Resumes each unit at sent: with sent 2 the header yields bytes 2-3, and with sent 10 the payload
// starts at byte 6. A unit goes in only while two entries remain free.
size_t Subscriber::FillIov(iovec* iov, size_t max) const {
  size_t n = 0;
  for (const Unit& u : queue_) {
    if (n + 2 > max) break;
    size_t skip = u.sent;
    if (!u.packet) {
      iov[n++] = {const_cast<char*>(u.text.data()) + skip, u.size - skip};
      continue;
    }
    if (skip < 4) {
      iov[n++] = {const_cast<uint8_t*>(u.header) + skip, 4 - skip};
      skip = 4;
    }
    iov[n++] = {const_cast<uint8_t*>(u.packet->bytes.data()) + (skip - 4), u.size - skip};
  }
  return n;
}

// Fully sent units are popped, and a partly sent head records its progress. A full socket stops
// the loop, and any other error closes the subscriber. armed_ avoids arming twice.
void Subscriber::FlushLocked() {
  while (!queue_.empty()) {
    iovec iov[kIovBatch];
    const size_t count = FillIov(iov, kIovBatch);
    const ssize_t n = SendVector(fd_, iov, count);
    if (n < 0) {
      if (WouldBlock()) break;
      closed_ = true;
      queue_.clear();
      queued_ = queuedText_ = 0;
      return;
    }
    size_t left = static_cast<size_t>(n);
    while (left > 0 && !queue_.empty()) {
      Unit& head = queue_.front();
      const size_t rest = head.size - head.sent;
      if (left < rest) {
        head.sent += left;
        queued_ -= left;
        break;
      }
      left -= rest;
      queued_ -= rest;
      // A partly sent reply still counts in full toward kTextLimit.
      if (!head.packet) queuedText_ -= head.size;
      queue_.pop_front();
    }
  }
  if (!queue_.empty() && !armed_) {
    armed_ = true;
    pump_.Arm(this);
  }
}

// EPOLLONESHOT disables the socket after each event, so armed_ is cleared to let FlushLocked arm
// it again.
void Subscriber::OnWritable() {
  std::lock_guard<std::mutex> lock(mu_);
  armed_ = false;
  if (!closed_) FlushLocked();
}

SendPump::SendPump() = default;

SendPump::~SendPump() { Stop(); }

bool SendPump::Start() {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ < 0 || wake_ < 0) {
    Stop();
    return false;
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = 0;  // subscriber ids start at 1
  stopping_ = false;
  worker_ = std::make_unique<Worker>(this);
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev) != 0 || worker_->Start("castline-send") != 0) {
    Stop();
    return false;
  }
  return true;
}

// The eventfd write wakes epoll_wait so the worker sees the flag; the worker is joined before the
// descriptors close.
void SendPump::Stop() {
  stopping_ = true;
  if (wake_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
  }
  worker_.reset();  // joins
  if (epoll_ >= 0) close(epoll_);
  if (wake_ >= 0) close(wake_);
  epoll_ = wake_ = -1;
  std::lock_guard<std::mutex> lock(mu_);
  subscribers_.clear();
}

void SendPump::Add(const std::shared_ptr<Subscriber>& subscriber) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    subscribers_[subscriber->Id()] = subscriber;
  }
  epoll_event ev{};
  ev.events = EPOLLONESHOT;  // nothing until armed
  ev.data.u64 = subscriber->Id();
  epoll_ctl(epoll_, EPOLL_CTL_ADD, subscriber->Fd(), &ev);
}

// The worker may still hold a reference taken earlier and call OnWritable once more.
void SendPump::Remove(const Subscriber* subscriber) {
  epoll_ctl(epoll_, EPOLL_CTL_DEL, subscriber->Fd(), nullptr);
  std::lock_guard<std::mutex> lock(mu_);
  subscribers_.erase(subscriber->Id());
}

void SendPump::Arm(const Subscriber* subscriber) {
  epoll_event ev{};
  ev.events = EPOLLOUT | EPOLLONESHOT;
  ev.data.u64 = subscriber->Id();
  epoll_ctl(epoll_, EPOLL_CTL_MOD, subscriber->Fd(), &ev);
}

// An interrupted wait is retried, and any other error ends the thread. OnWritable runs after the
// pump's lock is released, and ids already removed are skipped.
void* SendPump::Worker::Thread() {
  epoll_event events[64];
  while (!owner_->stopping_) {
    const int n = epoll_wait(owner_->epoll_, events, 64, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      // epoll_event is packed: take the id by value, a reference to it would be misaligned.
      const uint64_t id = events[i].data.u64;
      if (id == 0) continue;  // the wake-up: the loop looks at the flag
      std::shared_ptr<Subscriber> s;
      {
        std::lock_guard<std::mutex> lock(owner_->mu_);
        auto it = owner_->subscribers_.find(id);
        if (it != owner_->subscribers_.end()) s = it->second;
      }
      if (s) s->OnWritable();
    }
  }
  return nullptr;
}

}  // namespace vimra::castline
