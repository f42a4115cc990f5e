// Threads: the RTSP connection's thread makes and stops a streamer; the
// streamer's own sending thread (PacedSender) does everything else. The
// server sockets belong to the RTSP session, which closes them only after
// the streamer has stopped.
#include "MediaStreamer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>

#include "Connection.h"
#include "MediaSamples.h"
#include "PacedSender.h"
#include "RtpPackets.h"

namespace vimra::devsim {

namespace {

// StartAnew adds 0x100 per restart to these, so after the second restart video uses kVideoSsrc +
// 0x200.
constexpr uint32_t kVideoSsrc = 0x56494d52;
constexpr uint32_t kAudioSsrc = 0x56494d53;
constexpr uint32_t kStrangerSsrc = 0x0BADF00D;
// history_ is keyed by 16-bit sequence, and order_ evicts the oldest entry once more than 2048 are
// kept.
constexpr size_t kHistory = 2048;  // video packets kept for retransmission

// What a sender report counts of its source.
struct Counts {
  uint32_t packets = 0;
  uint32_t octets = 0;
  void Add(size_t payload) {
    ++packets;
    octets += static_cast<uint32_t>(payload);
  }
};

// Overrides the hooks its sending thread calls: SendVideo, SendAudio and WaitUntil.
class MediaStreamer : public Streamer, private PacedSender {
 public:
  // play and options are held as copies, so video_ and audio_, which point into play_, live
  // exactly as long as the streamer.
  MediaStreamer(DevSim& sim, const RtspPlay& play, Connection& conn)
      : sim_(sim), play_(play), conn_(conn), options_(play.options) {}
  // The sending thread is stopped before any member it uses is destroyed.
  ~MediaStreamer() override { StopSending(); }

  // Track 1 is video and track 2 audio. There is no stream without video, and an audio name with
  // no sample fails. Audio shorter than one 20 ms packet is dropped without failing. Sequence
  // numbers keep the low 16 bits of firstSequence, so 70000 starts at 4464.
  bool Load() {
    const std::string dir = options_.mediaDir.empty() ? DefaultMediaDir() : options_.mediaDir;
    for (const RtspTrack& t : play_.tracks) {
      if (t.trackId == 1) video_ = &t;
      if (t.trackId == 2) audio_ = &t;
    }
    if (!video_) return false;
    const std::string path = VideoSamplePath(dir, options_.video, options_.jpegType, options_.multiSlice);
    if (options_.video == "JPEG") {
      std::vector<JpegFrame> frames;
      if (!ReadJpegFrames(path, &frames)) return Fail(path);
      // Each frame is cut into payloads once here; sending only adds headers.
      for (const JpegFrame& f : frames) frames_.push_back(JpegPayloads(f));
      videoPayloadType_ = 26;
    } else {
      std::vector<AccessUnit> units;
      if (!ReadH264AccessUnits(path, &units)) return Fail(path);
      for (const AccessUnit& u : units) frames_.push_back(H264Payloads(u, kMaxRtpPayload, options_.stapA));
      videoPayloadType_ = static_cast<uint8_t>(options_.h264PayloadType);
    }
    if (audio_ && !ReadAudioSample(dir, options_.audio, &sound_)) return Fail("audio " + options_.audio);
    if (audio_ && sound_.coded.size() < static_cast<size_t>(sound_.bytesPer20Ms)) audio_ = nullptr;
    videoSequence_ = static_cast<uint16_t>(options_.firstSequence);
    audioSequence_ = static_cast<uint16_t>(options_.firstSequence);
    return true;
  }

  // audio_ may have been cleared by Load, in which case no audio is asked of the sender.
  void Begin() { StartSending(options_.frameRate, options_.fast, audio_ != nullptr); }
  void Stop() override { StopSending(); }

 private:
  bool Fail(const std::string& what) {
    std::fprintf(stderr, "devsim: cannot stream %s\n", what.c_str());
    return false;
  }

  bool SendVideo() override {
    // StartAnew resets frameIndex_ to 0, so with newSsrcEvery 50 it runs before every 50th frame:
    // frames 0 to 49, then a new source from 0 again.
    if (play_.interleaved && options_.newSsrcEvery > 0 && frameIndex_ == static_cast<uint64_t>(options_.newSsrcEvery) &&
        !StartAnew())
      return false;
    const std::vector<std::string>& payloads = frames_[frameIndex_ % frames_.size()];
    // 90 kHz clock: at 25 fps frame 3 is 3 × 90000 / 25 = 10800. A frame rate of 0 or less counts
    // as 1, and the cast wraps modulo 2^32.
    const uint32_t timestamp = static_cast<uint32_t>(frameIndex_ * 90000 / std::max(1, options_.frameRate));
    ++frameIndex_;
    // framesSent_ is never reset, so reports, empty units and version-1 packets keep their cadence
    // across restarts.
    ++framesSent_;
    for (size_t i = 0; i < payloads.size(); ++i) {
      const std::string packet =
          RtpPacket(videoPayloadType_, i + 1 == payloads.size(), videoSequence_++, timestamp, videoSsrc_, payloads[i]);
      if (!SendVideoPacket(packet)) return false;
      videoCounts_.Add(payloads[i].size());
      if (play_.interleaved && !SendStrays(timestamp, payloads[i])) return false;
    }
    if (!play_.interleaved) return true;
    auto every = [this](int n) { return n > 0 && framesSent_ % static_cast<uint64_t>(n) == 0; };
    if (options_.senderReports && every(10) && !SendReport(*video_, videoSsrc_, timestamp, videoCounts_)) return false;
    if (every(options_.emptyUnitEvery) && !Deliver(*video_, std::string())) return false;
    if (every(options_.version1Every)) {
      // The odd packet reuses the next sequence number without taking it, and 0x40 puts version 1
      // in the top two bits while keeping the rest of the byte.
      std::string odd = RtpPacket(videoPayloadType_, false, videoSequence_, timestamp, videoSsrc_, payloads.back());
      odd[0] = static_cast<char>(0x40 | (odd[0] & 0x3F));
      if (!Deliver(*video_, odd)) return false;
    }
    return true;
  }

  // After every so many video packets, a well-formed packet of another
  // SSRC (numbered on its own) and a packet whose header is longer than it.
  bool SendStrays(uint32_t timestamp, const std::string& payload) {
    // The stray counters advance only over TCP; the stranger source numbers its own packets from
    // 30000.
    ++videoPacketsSent_;
    auto every = [this](int n) { return n > 0 && videoPacketsSent_ % static_cast<uint64_t>(n) == 0; };
    if (every(options_.strangerSsrcEvery) &&
        !Deliver(*video_, RtpPacket(videoPayloadType_, false, strangerSequence_++, timestamp, kStrangerSsrc, payload)))
      return false;
    // Version 2, fifteen CSRCs claimed and none there.
    static const std::string kMalformed("\x8f\x60\x00\x01\0\0\0\0\0\0\0\0", 12);
    return !every(options_.malformedEvery) || Deliver(*video_, kMalformed);
  }

  // The encoder starts again: new sources, numbers and times from the
  // start. With reports on, the old sources say BYE first (RFC 3550, 8.2).
  bool StartAnew() {
    if (options_.senderReports) {
      if (!SendRtcp(*video_, Bye(videoSsrc_))) return false;
      if (audio_ && !SendRtcp(*audio_, Bye(audioSsrc_))) return false;
    }
    ++restarts_;
    // Sequences, times, sample offset and counts restart too, so the new sources' reports count
    // from zero.
    videoSsrc_ = kVideoSsrc + 0x100 * restarts_;
    audioSsrc_ = kAudioSsrc + 0x100 * restarts_;
    frameIndex_ = 0;
    videoSequence_ = audioSequence_ = static_cast<uint16_t>(options_.firstSequence);
    audioTimestamp_ = 0;
    audioOffset_ = 0;
    videoCounts_ = audioCounts_ = Counts{};
    return true;
  }

  static void Put32(std::string* to, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) *to += static_cast<char>((v >> shift) & 0xFF);
  }

  static std::string Bye(uint32_t ssrc) {
    // RTCP BYE: 0x81 is version 2 with one source, 203 the BYE type, and length 1 (words minus
    // one), 8 bytes in all.
    std::string bye = {'\x81', static_cast<char>(203), 0, 1};
    Put32(&bye, ssrc);
    return bye;
  }

  // An RTSP interleaved frame: "$", the channel, then the length in two big-endian bytes. Its
  // callers send only over TCP.
  bool SendRtcp(const RtspTrack& track, const std::string& packet) {
    std::string unit = "$";
    unit += static_cast<char>(track.rtcpChannel);
    unit += static_cast<char>((packet.size() >> 8) & 0xFF);
    unit += static_cast<char>(packet.size() & 0xFF);
    return conn_.Write(unit + packet);
  }

  // RFC 3550's sender report, alone in its compound, on the track's RTCP
  // channel: the wall-clock time now and the RTP time of the packet just sent.
  bool SendReport(const RtspTrack& track, uint32_t ssrc, uint32_t rtpTime, const Counts& counts) {
    const auto since1970 = std::chrono::system_clock::now().time_since_epoch();
    const uint64_t us = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since1970).count());
    const uint64_t seconds = us / 1000000 + 2208988800u;  // from 1900
    // The microseconds scaled to 1/2^32 of a second: 500000 µs becomes 2^31.
    const uint64_t fraction = (us % 1000000) * (uint64_t{1} << 32) / 1000000;
    // Version 2, no report blocks, type 200, length 6: 7 words, 28 bytes.
    std::string report = {'\x80', static_cast<char>(200), 0, 6};
    for (const uint32_t v : {ssrc, static_cast<uint32_t>(seconds), static_cast<uint32_t>(fraction), rtpTime,
                             counts.packets, counts.octets})
      Put32(&report, v);
    return SendRtcp(track, report);
  }

  bool SendAudio() override {
    const size_t step = static_cast<size_t>(sound_.bytesPer20Ms);
    // The offset wraps when a whole step no longer fits, so a tail shorter than 20 ms is never
    // sent.
    if (audioOffset_ + step > sound_.coded.size()) audioOffset_ = 0;
    const std::string payload = sound_.coded.substr(audioOffset_, step);
    const uint32_t timestamp = audioTimestamp_;
    const std::string packet =
        RtpPacket(static_cast<uint8_t>(sound_.payloadType), false, audioSequence_++, timestamp, audioSsrc_, payload);
    audioOffset_ += step;
    // 160 ticks of the 8 kHz clock per 20 ms packet.
    audioTimestamp_ += 160;
    if (!Deliver(*audio_, packet)) return false;
    audioCounts_.Add(payload.size());
    // Every 25 packets is a report every 500 ms of audio.
    if (options_.senderReports && play_.interleaved && audioCounts_.packets % 25 == 0)
      return SendReport(*audio_, audioSsrc_, timestamp, audioCounts_);
    return true;
  }

  // The misbehaviour switches apply to RTP over UDP only.
  bool SendVideoPacket(const std::string& packet) {
    // The sequence number sits in bytes 2 and 3 of the RTP header.
    const uint16_t sequence =
        static_cast<uint16_t>((static_cast<uint8_t>(packet[2]) << 8) | static_cast<uint8_t>(packet[3]));
    if (!play_.interleaved) {
      // A packet enters history before the drop test, so a dropped packet can still be sent again
      // on request.
      history_[sequence] = packet;
      order_.push_back(sequence);
      if (order_.size() > kHistory) {
        history_.erase(order_.front());
        order_.pop_front();
      }
      const int k = packetCount_++;
      // k counts from 0, so every(n) fires at k = n-1, 2n-1, …: dropEvery 3 drops the 3rd, 6th, …
      // packet. Drop wins over reorder, and reorder over duplicate.
      auto every = [k](int n) { return n > 0 && k % n == n - 1; };
      if (every(options_.dropEvery)) return true;
      if (every(options_.reorderEvery)) {
        // The held packet goes out after the next packet that is delivered.
        held_ = packet;
        return true;
      }
      if (!Deliver(*video_, packet)) return false;
      if (every(options_.duplicateEvery) && !Deliver(*video_, packet)) return false;
      if (!held_.empty()) {
        const std::string late = std::move(held_);
        held_.clear();
        return Deliver(*video_, late);
      }
      return true;
    }
    return Deliver(*video_, packet);
  }

  bool Deliver(const RtspTrack& track, const std::string& packet) {
    if (play_.interleaved) {
      std::string unit = "$";
      unit += static_cast<char>(track.rtpChannel);
      unit += static_cast<char>((packet.size() >> 8) & 0xFF);
      unit += static_cast<char>(packet.size() & 0xFF);
      return conn_.Write(unit + packet);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(track.clientRtpPort));
    // Each track sends from its own server socket to its own client port at the client's address.
    to.sin_addr = reinterpret_cast<const sockaddr_in*>(&play_.client)->sin_addr;
    // A lost datagram is what UDP allows; only a dead socket ends the stream.
    sendto(track.serverFd, packet.data(), packet.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
    // The sendto result is not checked; false comes only from a closed server socket.
    return track.serverFd >= 0;
  }

  // Over UDP the wait serves retransmission requests on the video port.
  void WaitUntil(Clock::time_point until) override {
    // Over TCP there is nothing to serve, so the sender's own wait is used.
    if (play_.interleaved) return PacedSender::WaitUntil(until);
    for (;;) {
      ServeRetransmissions();
      const auto left = until - Clock::now();
      if (Stopping() || left <= Clock::duration::zero()) return;
      // Whole milliseconds, rounded up, at most 20 between looks at the stop.
      const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
      pollfd p{video_->serverFd, POLLIN, 0};
      // A retransmission request on the video socket ends the poll early, to be served on the next
      // round.
      poll(&p, 1, static_cast<int>(std::min<int64_t>(ms, 20)));
    }
  }

  void ServeRetransmissions() {
    // RTCP reports on the tracks' RTCP ports are only logged.
    for (const RtspTrack* track : {video_, audio_}) {
      if (!track || track->serverRtcpFd < 0) continue;
      char report[1500];
      // Each RTCP socket is read until nothing is waiting.
      for (ssize_t n; (n = recv(track->serverRtcpFd, report, sizeof report, MSG_DONTWAIT)) > 0;)
        sim_.LogRtcp(std::string(report, static_cast<size_t>(n)));
    }
    for (;;) {
      uint8_t request[16];
      const ssize_t n = recv(video_->serverFd, request, sizeof request, MSG_DONTWAIT);
      // Any error, including nothing left to read, ends the serving.
      if (n < 0) return;
      // A request is exactly two bytes, the sequence number big-endian; datagrams of any other
      // size are skipped.
      if (n != 2) continue;
      const int sequence = (request[0] << 8) | request[1];
      sim_.LogRetransmission(sequence);
      auto it = history_.find(static_cast<uint16_t>(sequence));
      // A sequence older than the last 2048 packets is only logged.
      if (it != history_.end()) Deliver(*video_, it->second);
    }
  }

  DevSim& sim_;
  const RtspPlay play_;
  Connection& conn_;
  const DevSimOptions options_;
  const RtspTrack* video_ = nullptr;  // into play_
  const RtspTrack* audio_ = nullptr;

  // One entry per sample frame, sent in a loop by frame index.
  std::vector<std::vector<std::string>> frames_;  // RTP payloads per frame
  uint8_t videoPayloadType_ = 96;
  AudioSample sound_;
  uint64_t frameIndex_ = 0;  // of the stream since it last started anew
  uint64_t framesSent_ = 0;
  uint64_t videoPacketsSent_ = 0;
  uint16_t strangerSequence_ = 30000;
  int restarts_ = 0;
  uint32_t videoSsrc_ = kVideoSsrc;
  uint32_t audioSsrc_ = kAudioSsrc;
  Counts videoCounts_, audioCounts_;
  uint16_t videoSequence_ = 0;
  uint16_t audioSequence_ = 0;
  uint32_t audioTimestamp_ = 0;
  size_t audioOffset_ = 0;

  // Counts video packets over UDP for the drop, reorder and duplicate cadences; it is never reset.
  int packetCount_ = 0;
  std::string held_;  // a packet sent after the next one
  std::map<uint16_t, std::string> history_;
  std::deque<uint16_t> order_;
};

}  // namespace

StreamerFactory MediaStreamerFactory(DevSim& sim) {
  // sim is captured by reference, so the DevSim must outlive the factory and every streamer it
  // makes.
  return [&sim](const RtspPlay& play, Connection& conn) -> std::unique_ptr<Streamer> {
    auto streamer = std::make_unique<MediaStreamer>(sim, play, conn);
    // nullptr when the samples cannot be loaded; Fail has already written the reason to stderr.
    if (!streamer->Load()) return nullptr;
    streamer->Begin();
    return streamer;
  };
}

}  // namespace vimra::devsim
