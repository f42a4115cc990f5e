// One relayed source: the upstream to its device and the fan-out of its
// packets to the source's subscribers.
//
// The source thread looks the device up (mode 0 of the host's callback),
// plays it with libvidlink's RTSP session (Digest, RTP interleaved in the
// RTSP connection on the channels the device chose, handed on as video 0-1
// and audio 2-3; keep-alives while it plays), keeps the stream description
// for DESCRIBE, and hands every unit to every subscriber. It
// reconnects after a loss, at once when the stream had played a second or
// more since its attempt began (else when that second is over), and a
// second after a failed attempt, for as long as it is not asked to stop;
// the engine asks when the last client has left. Each attempt looks the
// device up again; so does each client that joins (Follow), and when the
// device is no longer where the upstream plays it (address, port, channel,
// login), the upstream starts again where it now is, its clients kept.
// A new stream (after a reconnection, a move, or a new SSRC that proved to
// be the device's video) starts every subscriber again at its first key picture,
// and its RTP numbers are moved on to follow those of the stream before
// (RtpContinuity), so that clients see one stream whatever happens
// upstream.
//
// The clients keep the description they were given for as long as the
// device's tracks keep their codecs: a device that comes back with a codec
// under another payload type is described, and its packets sent, with the
// type the clients know. One that comes back with another codec (or
// another set of tracks) can no longer be described the same way: each
// client given the description before is ended, so that it describes
// again.
//
// Threads: the source thread; the engine's and the connections' threads
// add and remove subscribers, wait for the description, have the upstream
// follow the device (with a look-up they made outside every lock here) and
// ask for the stop. mu_ guards the subscriber list and the description; it
// is taken before a subscriber's own lock and the RTSP session's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Castline.h"
#include "ClientContext.h"
#include "Fanout.h"
#include "JThread.h"
#include "RelayText.h"
#include "RtpContinuity.h"

namespace vimra::vidlink {
class CRtspSession;
}

namespace vimra::castline {

class StreamSource : public JThread {
 public:
  // Mode 0 of the host's callback: the device of a source id.
  using Lookup = std::function<bool(int32_t sourceId, TransmitQueryInfo* info)>;

  StreamSource(int32_t id, Lookup lookup);
  ~StreamSource() override;

  int32_t Id() const { return id_; }

  // False when the source already has `limit` subscribers.
  bool Add(const std::shared_ptr<Subscriber>& subscriber, int32_t limit);
  // The subscribers left; the count unchanged when it was not one of them.
  size_t Remove(const Subscriber* subscriber);
  size_t Count() const;

  // The stream's description: at once while the upstream plays. Otherwise
  // it waits for the connection attempt under way: false when that fails
  // (or one has failed since the upstream last played), the source stops,
  // or timeoutMs pass. So a client never joins a stream that is not there.
  // `describer`, one of the subscribers, is the client the description is
  // given to: it is ended should the stream no longer fit it.
  bool WaitDescription(SourceDescription* out, int timeoutMs, const Subscriber* describer = nullptr);
  // A client that joins has looked the source's device up (`device`):
  // when the upstream plays it somewhere else, the upstream is left
  // (TEARDOWN) and the device asked where it now is, at once. The
  // subscribers stay and see one stream; WaitDescription waits for the new
  // upstream. A source whose thread has not looked its device up yet finds
  // it itself. True when the upstream starts again.
  bool Follow(const TransmitQueryInfo& device);
  // The device's id of the upstream session (the event channel names it).
  std::string UpstreamSession() const;

  // Any thread, without blocking for long: TEARDOWN to the device, and the
  // source thread ends soon after.
  void RequestStop();

 protected:
  void* Thread() override;

 private:
  // One connection attempt and, when it plays, its stream until a loss,
  // a move or the stop; true when it played.
  bool PlayOnce();
  // A move was asked since the attempt's look-up (source thread).
  bool Moved() const { return moves_.load() != movesSeen_; }
  // The clients' view of a new upstream's description, whose tracks
  // (video, audio) are described as `now` (under mu_): the payload types
  // the upstream's tracks go out with (-1: their own), and `description`
  // renumbered to match; a new generation, its describers before ended,
  // when it no longer fits them.
  void AdoptLocked(const TrackFormat now[2], SourceDescription* description, int clientTypes[2]);
  void Dispatch(uint8_t channel, const uint8_t* data, size_t length);
  // One packet the clients can take, to every subscriber; `restart`: they
  // start again at their next key picture first.
  void Fan(const PacketPtr& packet, bool restart);

  const int32_t id_;
  const Lookup lookup_;
  vidlink::ClientContext ctx_;
  std::unique_ptr<vidlink::CRtspSession> session_;
  std::atomic<bool> stop_{false};

  mutable std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;  // guarded by mu_
  SourceDescription description_;                         // guarded by mu_
  // The clients' tracks (video, audio) as the generation of descriptions
  // since the last change of codec tells them, from 1; and which
  // generation each subscriber was given. Guarded by mu_.
  TrackFormat told_[2];
  uint64_t generation_ = 0;
  std::map<const Subscriber*, uint64_t> described_;
  bool playing_ = false;        // guarded by mu_: from PLAY to a loss
  bool attemptFailed_ = false;  // guarded by mu_: since playing_ was last true
  // The device as the latest attempt looked it up. Guarded by mu_.
  TransmitQueryInfo target_{};
  bool haveTarget_ = false;
  // The restarts Follow asked for (changed under mu_, read by the source
  // thread while it receives), and how many of them the source thread's
  // latest look-up came after: while they differ, the attempt under way
  // plays where the device was.
  std::atomic<uint64_t> moves_{0};
  uint64_t movesSeen_ = 0;       // source thread
  std::string upstreamSession_;  // guarded by mu_

  // Source thread: the video picture being received, from its first packet.
  std::vector<PacketPtr> picture_;
  bool pictureKey_ = false;
  bool havePrevious_ = false;
  uint32_t previousTimestamp_ = 0;
  bool previousMarker_ = false;
  // Source thread: video (channels 0-1) and audio (2-3), for as long as
  // the source lives.
  TrackContinuity continuity_[2];
};

}  // namespace vimra::castline
