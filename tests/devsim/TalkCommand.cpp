// Runs on the talk connection's thread, which reads and decodes the talk
// packets, and on a speaker thread of the connection, which writes the
// voice frames back; the speaker is joined before the connection ends.
// speaker.mutex guards the ending flag only. The talk report is the
// simulator's, changed under its lock (DevSim::UpdateTalk).
#include "TalkCommand.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ByteOrder.h"
#include "Connection.h"
#include "VoiceEngine.h"
#include "Wave.h"

namespace vimra::devsim {

namespace {

constexpr int kFrameSamples = 160;  // 20 ms
constexpr int kBadFrameBytesMax = 4096;

// Speaks the options' voice back in paced frames until the connection ends.
// The frames the options put into the reply's write are taken before the
// thread starts (TakeFirstFrames); the thread goes on after them.
class Speaker {
 public:
  Speaker(Connection& conn, const DevSimOptions& o, int codec) : conn_(conn), options_(o) {
    if (!options_.talkVoice.empty()) {
      WaveFormat format;
      std::vector<uint8_t> data;
      if (ReadWavFile(options_.talkVoice, &format, &data) && format == WaveFormat{}) {
        for (size_t i = 0; i + 1 < data.size(); i += 2) voice_.push_back(static_cast<int16_t>(GetLe16(&data[i])));
      }
    }
    encoderOk_ = HI_VOICE_EncReset(&encoder_, codec) == 0;
    badSent_ = !options_.talkBadWords;
  }
  ~Speaker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // The first `count` frames, back to back, for the reply's write.
  std::string TakeFirstFrames(int count) {
    std::string frames;
    for (int i = 0; i < count; ++i) {
      std::string frame;
      if (!NextFrame(&frame)) break;
      frames += frame;
    }
    return frames;
  }

  void Start() {
    thread_ = std::thread([this] { Run(); });
  }

 private:
  // The next 20 ms frame: the broken one first when asked for, then the
  // voice, then silence.
  bool NextFrame(std::string* frame) {
    if (!encoderOk_) return false;
    if (!badSent_) {
      badSent_ = true;
      uint8_t header[4];
      PutVoiceFrameHeader(header, *options_.talkBadWords);
      frame->assign(reinterpret_cast<char*>(header), 4);
      frame->append(static_cast<size_t>(std::clamp(2 * *options_.talkBadWords, 0, kBadFrameBytesMax)), '\x55');
      return true;
    }
    int16_t pcm[kFrameSamples] = {};
    for (int i = 0; i < kFrameSamples && pos_ + i < voice_.size(); ++i) pcm[i] = voice_[pos_ + i];
    pos_ += kFrameSamples;
    uint8_t coded[4 + 2 * kFrameSamples];
    int codedBytes = 0;
    if (HI_VOICE_EncodeFrame(&encoder_, pcm, kFrameSamples, coded, sizeof coded, &codedBytes) != 0) return false;
    frame->assign(reinterpret_cast<char*>(coded), static_cast<size_t>(codedBytes));
    return true;
  }

  void Run() {
    auto next = std::chrono::steady_clock::now();
    for (;;) {
      next += std::chrono::milliseconds(20);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (cv_.wait_until(lock, next, [this] { return ending_; })) return;
      }
      std::string frame;
      if (!NextFrame(&frame) || !conn_.Write(frame)) return;
    }
  }

  Connection& conn_;
  const DevSimOptions options_;
  // The voice and the coder: the caller's before Start, then the thread's.
  std::vector<int16_t> voice_;
  VoiceEncState encoder_;
  bool encoderOk_ = false;
  bool badSent_ = true;
  size_t pos_ = 0;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ending_ = false;
  std::thread thread_;
};

class TalkCommand : public ControlCommand {
 public:
  void Serve(const McRequest& r, Connection& conn, DevSim& sim) override {
    const DevSimOptions o = sim.Options();
    if (o.talkFault == TalkFault::kClose) return;
    const long long mode = r.Number(0, 1);
    const int codec = mode == 2 ? kAudioG711U : mode == 16 ? kAudioG726_32 : 0;
    const int accept = codec ? o.talkAccept : 0;
    std::string reply =
        "CMD:TALK MCTP/1.0 CS\n@" + std::to_string(o.talkSendsAudio) + "@" + std::to_string(accept) + "@\n";
    if (o.talkFault == TalkFault::kThreeLines) reply += "END\n";
    if (o.talkReplyZero) reply += '\0';
    // A device may start its voice in the reply's own segment.
    std::unique_ptr<Speaker> speaker;
    if (accept == 1 && o.talkSendsAudio != 0) {
      speaker = std::make_unique<Speaker>(conn, o, codec);
      reply += speaker->TakeFirstFrames(o.talkFramesWithReply);
    }
    if (!conn.Write(reply) || accept != 1) return;

    sim.UpdateTalk([&](TalkReport& t) {
      ++t.connections;
      t.codec = codec;
      t.firstLengthWord = 0;
      t.audio.clear();
    });
    {
      sim.AddTalkConnection(&conn);
      struct Served {
        DevSim& sim;
        Connection& conn;
        ~Served() { sim.RemoveTalkConnection(&conn); }
      } served{sim, conn};
      if (speaker) speaker->Start();
      Listen(conn, sim, codec);
      speaker.reset();
    }
    const TalkReport heard = sim.Talk();
    if (!o.talkOut.empty()) {
      std::vector<uint8_t> bytes(heard.audio.size() * 2);
      for (size_t i = 0; i < heard.audio.size(); ++i) PutLe16(&bytes[2 * i], static_cast<uint16_t>(heard.audio[i]));
      WriteWavFile(o.talkOut, WaveFormat{}, bytes.data(), bytes.size());
    }
    sim.UpdateTalk([](TalkReport& t) { ++t.ended; });
  }

 private:
  // Reads talk packets until the connection ends.
  static void Listen(Connection& conn, DevSim& sim, int codec) {
    VoiceDecState decoder;
    HI_VOICE_DecReset(&decoder, codec);
    std::string header;
    std::string frame;
    bool first = true;
    while (conn.ReadExact(8, &header)) {
      const uint32_t word = GetLe32(reinterpret_cast<const uint8_t*>(header.data()));
      const size_t length = word & 0x3FF;
      if (first) sim.UpdateTalk([&](TalkReport& t) { t.firstLengthWord = word; });
      first = false;
      if (!conn.ReadExact(length, &frame)) return;
      const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
      int16_t pcm[2048];
      int samples = 0;
      const bool ok = (word >> 10) == 0 && length >= 4 && HasVoiceFrameMarker(bytes) &&
                      static_cast<size_t>(2 * VoiceFrameWords(bytes) + 4) == length &&
                      HI_VOICE_DecodeFrame(&decoder, bytes, static_cast<int>(length), pcm, 2048, &samples) == 0;
      sim.UpdateTalk([&](TalkReport& t) {
        if (!ok) {
          ++t.badPackets;
          return;
        }
        ++t.packets;
        t.audio.insert(t.audio.end(), pcm, pcm + samples);
      });
    }
  }
};

}  // namespace

std::unique_ptr<ControlCommand> MakeTalkCommand() { return std::make_unique<TalkCommand>(); }

}  // namespace vimra::devsim
