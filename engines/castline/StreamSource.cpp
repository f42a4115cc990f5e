#include "StreamSource.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "CRtspSession.h"
#include "KeyPicture.h"
#include "SocketReader.h"
#include "Trace.h"

namespace vimra::castline {

namespace {
constexpr char kSourceModule[] = "castline";
constexpr auto kRetryWait = std::chrono::seconds(1);
// A picture of more packets than this is not kept for late starters; they
// wait for the next one.
constexpr size_t kLongestPicture = 4096;

// Cut to what fits, always NUL-terminated.
template <size_t N>
void CopyText(char (&to)[N], const char* from) {
  const size_t n = strnlen(from, N - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

// The same upstream: the device at the same address, port and channel
// (the stream's path), with the same login.
bool SameUpstream(const TransmitQueryInfo& a, const TransmitQueryInfo& b) {
  return strncmp(a.host, b.host, sizeof a.host) == 0 && a.rtspPort == b.rtspPort && a.channel == b.channel &&
         strncmp(a.user, b.user, sizeof a.user) == 0 && strncmp(a.password, b.password, sizeof a.password) == 0;
}
}  // namespace

StreamSource::StreamSource(int32_t id, Lookup lookup)
    : id_(id), lookup_(std::move(lookup)), session_(std::make_unique<vidlink::CRtspSession>(&ctx_)) {
  ctx_.self = &ctx_;
  ctx_.info.transport = 1;
}

StreamSource::~StreamSource() {
  RequestStop();
  Join();
}

bool StreamSource::Add(const std::shared_ptr<Subscriber>& subscriber, int32_t limit) {
  std::lock_guard<std::mutex> lock(mu_);
  if (static_cast<int64_t>(subscribers_.size()) >= limit) return false;
  subscribers_.push_back(subscriber);
  return true;
}

size_t StreamSource::Remove(const Subscriber* subscriber) {
  std::lock_guard<std::mutex> lock(mu_);
  described_.erase(subscriber);
  subscribers_.erase(std::remove_if(subscribers_.begin(), subscribers_.end(),
                                    [&](const std::shared_ptr<Subscriber>& s) { return s.get() == subscriber; }),
                     subscribers_.end());
  return subscribers_.size();
}

size_t StreamSource::Count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return subscribers_.size();
}

bool StreamSource::WaitDescription(SourceDescription* out, int timeoutMs, const Subscriber* describer) {
  std::unique_lock<std::mutex> lock(mu_);
  changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                    [this] { return playing_ || attemptFailed_ || stop_.load(); });
  if (!playing_ || stop_) return false;
  *out = description_;
  if (describer) described_[describer] = generation_;
  return true;
}

bool StreamSource::Follow(const TransmitQueryInfo& device) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stop_ || !haveTarget_ || SameUpstream(target_, device)) return false;
    moves_.fetch_add(1);
    // The device where it was is told that we leave, so the stream the
    // source thread reads ends now even when it sends nothing more. Under
    // mu_: while playing_ holds, the session's connection is that stream's,
    // never a new attempt's.
    if (playing_) session_->TearDownNoReply();
    // The clients that come from now on get the stream of where the
    // device is now, not the one still coming from where it was.
    playing_ = false;
    attemptFailed_ = false;
    changed_.notify_all();
  }
  VTRACE_INFO(kSourceModule, "source %d: the device is now at %.255s:%u channel %d: its upstream starts again there",
              id_, device.host, static_cast<unsigned>(device.rtspPort), device.channel);
  return true;
}

std::string StreamSource::UpstreamSession() const {
  std::lock_guard<std::mutex> lock(mu_);
  return upstreamSession_;
}

void StreamSource::RequestStop() {
  if (stop_.exchange(true)) return;
  session_->TearDownNoReply();
  session_->WakeRtspSocket();
  std::lock_guard<std::mutex> lock(mu_);
  changed_.notify_all();
}

void* StreamSource::Thread() {
  while (!stop_) {
    const auto began = std::chrono::steady_clock::now();
    const bool played = PlayOnce();
    std::unique_lock<std::mutex> lock(mu_);
    // A device that moved is asked at once where it now is; an attempt
    // where it was says nothing of that.
    auto wake = [this] { return stop_.load() || Moved(); };
    if (wake()) continue;
    if (played) {
      // A loss: at once again, unless the stream ended as soon as it
      // began, which a device may do again and again.
      changed_.wait_until(lock, began + kRetryWait, wake);
      continue;
    }
    attemptFailed_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, kRetryWait, wake);
  }
  session_->CloseAll();
  return nullptr;
}

bool StreamSource::PlayOnce() {
  // A move asked from here on may be one this look-up does not know.
  movesSeen_ = moves_.load();
  TransmitQueryInfo device;
  if (!lookup_(id_, &device)) {
    VTRACE_WARN(kSourceModule, "source %d: no such device", id_);
    return false;
  }
  device.host[sizeof device.host - 1] = '\0';
  device.user[sizeof device.user - 1] = '\0';
  device.password[sizeof device.password - 1] = '\0';
  {
    std::lock_guard<std::mutex> lock(mu_);
    target_ = device;
    haveTarget_ = true;
  }
  CopyText(ctx_.host, device.host);
  ctx_.port = device.rtspPort;
  ctx_.SetChannel(device.channel);
  CopyText(ctx_.info.user, device.user);
  CopyText(ctx_.info.password, device.password);
  if (session_->OpenSockets() != 0) return false;
  const int result = session_->Connect();
  if (result != 1 || stop_) {
    VTRACE_WARN(kSourceModule, "source %d: %s:%u refused or did not answer (%d)", id_, ctx_.host,
                static_cast<unsigned>(ctx_.port), result);
    return false;
  }
  SourceDescription description;
  if (!DescriptionFromReply(session_->DescribeReply(), &description)) return false;
  const TrackFormat formats[2] = {DescribedFormat(description.sdp, "video"), DescribedFormat(description.sdp, "audio")};
  const uint32_t videoRate = TrackClockRate(description.sdp, "video", 90000);
  const uint32_t audioRate = TrackClockRate(description.sdp, "audio", 8000);
  int clientTypes[2] = {-1, -1};
  {
    std::unique_lock<std::mutex> lock(mu_);
    if (Moved()) {
      // Connected where the device was: its clients never see this stream.
      lock.unlock();
      session_->TearDownNoReply();
      return false;
    }
    AdoptLocked(formats, &description, clientTypes);
    description_ = description;
    playing_ = true;
    attemptFailed_ = false;
    upstreamSession_ = session_->SessionId();
    // A new stream: everyone starts at its first key picture.
    for (const auto& s : subscribers_) s->Restart();
    changed_.notify_all();
  }
  VTRACE_INFO(kSourceModule, "source %d: playing %s", id_, session_->Uri());
  picture_.clear();
  pictureKey_ = false;
  havePrevious_ = false;
  continuity_[0].BeginUpstream(videoRate, formats[0].payloadType, clientTypes[0]);
  continuity_[1].BeginUpstream(audioRate, formats[1].payloadType, clientTypes[1]);

  // The bytes a reply brought beyond its end come first.
  InterleavedReader reader([this](uint8_t* buffer, size_t length) {
    for (;;) {
      const ssize_t n = session_->Receive(buffer, length);
      if (n >= 0 || errno != EINTR) return n;
    }
  });
  // The device's channels, whichever it chose, become the relay's: video
  // RTP and RTCP 0 and 1, audio 2 and 3.
  const vidlink::CRtspSession::Track video = session_->VideoTrack();
  const vidlink::CRtspSession::Track audio = session_->AudioTrack();
  auto relayChannel = [&](uint8_t c) {
    if (c == video.rtpChannel) return 0;
    if (c == video.rtcpChannel) return 1;
    if (c == audio.rtpChannel) return 2;
    if (c == audio.rtcpChannel) return 3;
    return -1;
  };
  // The device keeps the session while it hears from us; the replies come
  // among the media and the reader skips them.
  const auto keepAliveEvery = std::chrono::milliseconds(session_->KeepAliveIntervalMs());
  auto keepAliveDue = std::chrono::steady_clock::now() + keepAliveEvery;
  uint8_t channel = 0;
  const uint8_t* data = nullptr;
  size_t length = 0;
  while (reader.Next(&channel, &data, &length) && !stop_ && !Moved()) {
    const int mapped = relayChannel(channel);
    if (mapped >= 0) Dispatch(static_cast<uint8_t>(mapped), data, length);
    if (std::chrono::steady_clock::now() >= keepAliveDue) {
      session_->SendKeepAlive();
      keepAliveDue = std::chrono::steady_clock::now() + keepAliveEvery;
    }
  }
  if (!stop_ && !Moved()) VTRACE_WARN(kSourceModule, "source %d: stream lost", id_);
  std::lock_guard<std::mutex> lock(mu_);
  playing_ = false;
  return true;
}

void StreamSource::AdoptLocked(const TrackFormat now[2], SourceDescription* description, int clientTypes[2]) {
  static constexpr const char* kMedia[2] = {"video", "audio"};
  bool fits = generation_ > 0;
  std::string sdp = description->sdp;
  for (int t = 0; t < 2 && fits; ++t) {
    if (!SameCodec(told_[t], now[t])) {
      fits = false;
    } else if (now[t].payloadType != told_[t].payloadType) {
      fits = RenumberPayloadType(&sdp, kMedia[t], now[t].payloadType, told_[t].payloadType);
      clientTypes[t] = told_[t].payloadType;
    }
  }
  if (fits) {
    description->sdp = std::move(sdp);
    return;
  }
  clientTypes[0] = clientTypes[1] = -1;
  told_[0] = now[0];
  told_[1] = now[1];
  ++generation_;
  size_t ended = 0;
  for (const auto& s : subscribers_) {
    const auto given = described_.find(s.get());
    if (given == described_.end() || given->second == generation_) continue;
    s->End();
    ++ended;
  }
  if (ended > 0)
    VTRACE_WARN(kSourceModule, "source %d: the stream comes in another form; %zu client(s) ended to describe it again",
                id_, ended);
}

void StreamSource::Dispatch(uint8_t channel, const uint8_t* data, size_t length) {
  auto packet = std::make_shared<Packet>();
  packet->channel = channel;
  packet->bytes.assign(data, data + length);
  uint8_t* bytes = packet->bytes.data();
  // One numbering per track for the clients, whichever upstream it came
  // from; a report that cannot be moved yet is left out.
  TrackContinuity& track = continuity_[channel / 2];
  if (channel % 2 == 1) {
    const size_t kept = track.Rtcp(bytes, length);
    if (kept == 0) return;
    packet->bytes.resize(kept);
    Fan(packet, false);
    return;
  }
  const TrackContinuity::Outcome outcome = track.Rtp(bytes, length, TrackContinuity::Clock::now());
  if (outcome == TrackContinuity::Outcome::kLeftOut || outcome == TrackContinuity::Outcome::kHeld) return;
  if (outcome == TrackContinuity::Outcome::kNewSource) {
    // The device's encoder began again: its pictures before the next key
    // picture refer to ones the clients never had. Its packets that came
    // while it proved to be the stream go first, so a key picture at its
    // start is not missed.
    bool restart = channel == 0;
    for (std::vector<uint8_t>& bytesHeld : track.TakeHeld()) {
      auto held = std::make_shared<Packet>();
      held->channel = channel;
      held->bytes = std::move(bytesHeld);
      Fan(held, restart);
      restart = false;
    }
    Fan(packet, restart);
    return;
  }
  Fan(packet, false);
}

void StreamSource::Fan(const PacketPtr& packet, bool restart) {
  const uint8_t* bytes = packet->bytes.data();
  const size_t length = packet->bytes.size();
  bool keyStarts = false;
  RtpHeader rtp;
  if (packet->channel == 0 && ParseRtpHeader(bytes, length, &rtp)) {
    const bool first = !havePrevious_ || rtp.timestamp != previousTimestamp_ || previousMarker_;
    havePrevious_ = true;
    previousTimestamp_ = rtp.timestamp;
    previousMarker_ = rtp.marker;
    if (first || picture_.size() >= kLongestPicture) {
      picture_.clear();
      pictureKey_ = false;
    }
    picture_.push_back(packet);
    if (!pictureKey_ && StartsKeyPicture(ctx_.videoPayloadType, bytes + rtp.payloadOffset, rtp.payloadLength, first)) {
      pictureKey_ = keyStarts = true;
    }
  }

  std::lock_guard<std::mutex> lock(mu_);
  if (restart)
    for (const auto& s : subscribers_) s->Restart();
  for (const auto& s : subscribers_) s->Offer(packet);
  if (keyStarts)
    for (const auto& s : subscribers_) s->OfferKeyStart(picture_);
}

}  // namespace vimra::castline
