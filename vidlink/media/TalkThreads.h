// The two worker threads of a talk connection. The packet they send is
// vidlink/protocol's TalkPacket (TalkProtocol.h).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "JThread.h"
#include "TalkProtocol.h"
#include "WavePlayer.h"
#include "WaveRecorder.h"

namespace vimra {
class Event;
}

namespace vimra::vidlink {

struct ClientContext;
class TcpRequestSocket;

// The most coded bytes a received voice frame may carry.
inline constexpr int kTalkReceiveData = 1340;

// What both threads of a connection share: the talk socket, the event that
// reports their end to the talk thread, the codec and the stop flag.
class TalkWorker : public JThread {
 protected:
  TalkWorker(TcpRequestSocket* socket, Event* ended, int codec) : socket_(socket), ended_(ended), codec_(codec) {}
  // Stop flag, then the join.
  void EndThread() {
    stop_ = 1;
    Join();
  }

  TcpRequestSocket* const socket_;
  Event* const ended_;
  const int codec_;
  std::atomic<int32_t> stop_{0};
};

// Microphone -> encoder -> talk packets. Ends on its stop flag, or on a
// short send, which it reports through the send-ended event.
class CSendThread : public TalkWorker {
 public:
  CSendThread(TcpRequestSocket* socket, Event* sendEnded, int codec) : TalkWorker(socket, sendEnded, codec) {}
  ~CSendThread() override { Stop(); }
  WaveRecorder& Recorder() { return recorder_; }
  int StartThread() { return Start("vl-talk-send"); }
  // Stop flag, join, recorder stopped.
  void Stop() {
    EndThread();
    recorder_.Stop();
  }

 protected:
  void* Thread() override;

 private:
  WaveRecorder recorder_;
};

// Voice frames from the device -> decoder -> speaker. Ends on its stop
// flag, or when receiving fails, times out, meets the device's close or a
// frame that cannot be right; it reports through the receive-ended event.
// `firstVoice` is what came with the talk reply: the stream starts with it,
// and its first frame at the first header marker.
class CRecvThread : public TalkWorker {
 public:
  CRecvThread(TcpRequestSocket* socket, Event* receiveEnded, int codec, std::vector<uint8_t> firstVoice = {})
      : TalkWorker(socket, receiveEnded, codec), firstVoice_(std::move(firstVoice)) {}
  ~CRecvThread() override { Stop(); }
  WavePlayer& Player() { return player_; }
  int StartThread() { return Start("vl-talk-recv"); }
  // Stop flag, join, player closed.
  void Stop() {
    EndThread();
    player_.Close();
  }

 protected:
  void* Thread() override;

 private:
  // Exactly `len` bytes of the stream, the first voice before the socket;
  // the result as TcpRequestSocket::ReceiveExactly gives it.
  ssize_t ReceiveExactly(size_t len, uint8_t* buffer);
  // The next frame header into frame_; for the first, what comes before its
  // marker is the end of the device's reply and is passed over.
  bool ReceiveHeader();

  WavePlayer player_;
  std::vector<uint8_t> firstVoice_;
  size_t firstVoiceTaken_ = 0;
  bool firstHeader_ = true;
  uint8_t frame_[4 + kTalkReceiveData] = {};
};

}  // namespace vimra::vidlink
