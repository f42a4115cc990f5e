// Threads: the owner's thread opens, sends and stops; a running stream
// sends from its own thread (PacedSender) through the same socket.
#include "Pusher.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "MediaSamples.h"
#include "PacedSender.h"

namespace vimra::devsim {

namespace {
// Largest payload per pushed datagram. A longer NAL unit is cut into pieces of this size, and its
// header byte travels inside the first piece.
constexpr size_t kMaxPiece = 1400;

// Writes v big-endian into the four bytes that begin at `at`, so the string must already be long
// enough (the 68-byte header is).
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

// Fills in an IPv4 address only for a dotted literal; inet_pton does not resolve names, so any
// other host gives false.
bool ToAddress(const std::string& host, uint16_t port, sockaddr_in* out) {
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  return inet_pton(AF_INET, host.c_str(), &out->sin_addr) == 1;
}
}  // namespace

// Each field sits at a fixed offset, and the bytes that are never written (0-3, 8-11, 20, 23 and
// 44-67) stay zero. A lengthField of -1 writes the payload size; any other value is written as
// given, so a test can send a length that disagrees with the payload.
std::string EncodePushDatagram(const PushDatagram& d) {
  std::string out(68, '\0');
  Put32(out, 4, d.streamId);
  Put32(out, 12, d.sequence);
  out[16] = static_cast<char>(d.kind);
  out[17] = static_cast<char>(d.payloadType);
  out[18] = static_cast<char>(d.frameType);
  out[19] = static_cast<char>(d.position);
  out[21] = static_cast<char>(d.banner);
  out[22] = static_cast<char>(d.audioCodec);
  Put32(out, 24, d.lengthField < 0 ? static_cast<uint32_t>(d.payload.size()) : static_cast<uint32_t>(d.lengthField));
  Put32(out, 28, d.width);
  Put32(out, 32, d.height);
  Put32(out, 36, d.frameRate);
  Put32(out, 40, d.bitRate);
  return out + d.payload;
}

// One pushed stream. Load fills the samples and base_, then the PacedSender thread calls SendVideo
// and SendAudio, which copy base_ as the template header and share its running sequence.
class Pusher::Stream : private PacedSender {
 public:
  Stream(Pusher& pusher, const DevSimOptions& options, std::string host, uint16_t port)
      : pusher_(pusher), options_(options), host_(std::move(host)), port_(port) {}
  // The sending thread reads every member, so it must be stopped and joined before they are
  // destroyed.
  ~Stream() override { StopSending(); }

  // A sample that cannot be read makes this return false, and StartStream then gives up before any
  // thread starts. With no sizes in the options, the header carries a default-constructed
  // PictureSize.
  bool Load() {
    const std::string dir = options_.mediaDir.empty() ? DefaultMediaDir() : options_.mediaDir;
    if (!ReadH264AccessUnits(dir + "/h264_704x576.h264", &units_)) return false;
    if (!options_.audio.empty() && !ReadAudioSample(dir, options_.audio, &sound_)) return false;
    const PictureSize size = options_.sizes.empty() ? PictureSize{} : options_.sizes[0];
    base_.width = static_cast<uint32_t>(size.width);
    base_.height = static_cast<uint32_t>(size.height);
    base_.frameRate = static_cast<uint32_t>(options_.frameRate);
    base_.bitRate = static_cast<uint32_t>(options_.kbps);
    base_.banner = options_.banner == Banner::kVersioned ? 1 : 0;
    base_.audioCodec = static_cast<uint8_t>(sound_.codec);
    // For example, a firstSequence of 0 makes the first datagram carry 1.
    base_.sequence = static_cast<uint32_t>(options_.firstSequence) + 1;  // 0 is never sent
    return true;
  }
  // Audio is paced only when the sample has bytes for 20 ms; otherwise the thread sends video
  // alone.
  void Begin() { StartSending(options_.frameRate, options_.fast, sound_.bytesPer20Ms > 0); }

 private:
  bool SendVideo() override {
    // At the end of the sample the stream loops to the first unit. With pushNewStreamIdEachLoop,
    // each later pass takes the next stream id, while the first pass keeps the base id.
    if (index_ == units_.size()) {
      index_ = 0;
      if (options_.pushNewStreamIdEachLoop) ++base_.streamId;
    }
    for (const std::string& nal : units_[index_]) {
      PushDatagram d = base_;
      d.kind = 0;
      // The frame type is the NAL type (the low five bits of the header byte), and the position
      // stays 0 (whole) for units that need no split.
      d.frameType = static_cast<uint8_t>(nal[0] & 0x1F);
      if (nal.size() <= kMaxPiece) {
        d.payload = nal;
        if (!Push(d)) return false;
        continue;
      }
      // A 3000-byte NAL goes out at offsets 0, 1400 and 2800, as positions 1, 2 and 3 with 1400,
      // 1400 and 200 bytes. A 2000-byte NAL gets only a first piece and a last piece.
      for (size_t pos = 0; pos < nal.size(); pos += kMaxPiece) {
        d.position = pos == 0 ? 1 : pos + kMaxPiece >= nal.size() ? 3 : 2;
        d.payload = nal.substr(pos, kMaxPiece);
        if (!Push(d)) return false;
      }
    }
    ++index_;
    return true;
  }

  bool SendAudio() override {
    const size_t step = static_cast<size_t>(sound_.bytesPer20Ms);
    // The offset restarts when the next 20 ms would run past the end, so every audio datagram
    // carries exactly `step` bytes and a short tail is never sent.
    if (audioOffset_ + step > sound_.coded.size()) audioOffset_ = 0;
    PushDatagram d = base_;
    d.kind = 1;
    d.frameType = 0;
    d.payload = sound_.coded.substr(audioOffset_, step);
    audioOffset_ += step;
    return Push(d);
  }

  // Audio and video share one counter, so consecutive datagrams of either kind carry consecutive
  // sequence numbers.
  bool Push(PushDatagram& d) {
    d.sequence = base_.sequence++;
    return pusher_.Send(d, host_, port_);
  }

  Pusher& pusher_;
  const DevSimOptions options_;
  const std::string host_;
  const uint16_t port_;
  std::vector<AccessUnit> units_;
  AudioSample sound_;
  PushDatagram base_;
  size_t index_ = 0;
  size_t audioOffset_ = 0;
};

Pusher::Pusher(const std::string& fromHost) : fromHost_(fromHost) {}

// The stream is stopped before the socket closes, because its thread sends through fd_.
Pusher::~Pusher() {
  Stop();
  if (fd_ >= 0) close(fd_);
}

// The socket is bound once, to fromHost_ on a port the kernel picks, and later calls reuse it. On
// failure fd_ returns to -1, so the next call tries again.
bool Pusher::Open() {
  if (fd_ >= 0) return true;
  sockaddr_in local{};
  if (!ToAddress(fromHost_, 0, &local)) return false;
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) return true;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  return false;
}

// Opens the socket on first use. MSG_NOSIGNAL keeps a failed send from raising SIGPIPE.
bool Pusher::Send(const std::string& datagram, const std::string& toHost, uint16_t toPort) {
  sockaddr_in to{};
  if (!Open() || !ToAddress(toHost, toPort, &to)) return false;
  const ssize_t n =
      sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // Nobody listening yet is no reason to stop pushing.
  return n == static_cast<ssize_t>(datagram.size()) || errno == ECONNREFUSED;
}

// At most one stream runs, since any previous one is stopped first. stream_ is set only after Load
// and Begin have run, so a failed Load leaves no stream running.
bool Pusher::StartStream(const DevSimOptions& options, const std::string& toHost, uint16_t toPort) {
  Stop();
  if (!Open()) return false;
  auto stream = std::make_unique<Stream>(*this, options, toHost, toPort);
  if (!stream->Load()) return false;
  stream->Begin();
  stream_ = std::move(stream);
  return true;
}

void Pusher::Stop() { stream_.reset(); }

}  // namespace vimra::devsim
