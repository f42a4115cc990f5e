// The two worker threads of a talk connection and the packet they send.
//
// TalkPacket (client to device), little-endian:
//   0  4  length word: bits 0-9 the voice frame's size L (2 x W + 4),
//         bits 10-31 zero
//   4  4  millisecond tick when the frame was encoded
//   8  L  the voice frame (00 01, W, 2 x W bytes of coded data)
// The device sends bare voice frames back to back.
#pragma once

#include <atomic>
#include <cstdint>

#include "JThread.h"
#include "WavePlayer.h"
#include "WaveRecorder.h"

namespace vimra {
class Event;
}

namespace vimra::vidlink {

struct ClientContext;
class TcpRequestSocket;

inline constexpr int kTalkPacketHeader = 8;
// The most coded bytes a received voice frame may carry.
inline constexpr int kTalkReceiveData = 1340;
// A packet of a frame whose word count fits 8 bits, as every talk frame does.
inline constexpr int kTalkPacketMax = kTalkPacketHeader + 4 + 2 * 255;

// Writes the packet of the voice frame into `packet` (kTalkPacketMax
// bytes); returns its size, L + 8. L is taken from the low 8 bits of the
// frame's word count.
int PutTalkPacket(uint8_t* packet, const uint8_t* frame, uint32_t tick);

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
class CRecvThread : public TalkWorker {
 public:
  CRecvThread(TcpRequestSocket* socket, Event* receiveEnded, int codec) : TalkWorker(socket, receiveEnded, codec) {}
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
  WavePlayer player_;
  uint8_t frame_[4 + kTalkReceiveData] = {};
};

}  // namespace vimra::vidlink
