// The source of a client: a thread that connects to the device, keeps the
// connection, reconnects after a loss, feeds the conduits and the recorder,
// starts and stops the display, and reports the connection state. Each
// client has exactly one; the transport of the start record chooses the
// class (CreateLiveSource).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "CRecorder.h"
#include "Event.h"
#include "JThread.h"

namespace vimra::vidlink {

struct ClientContext;
class CIConduit;
class CAVDisplay;

class CAVSource : public JThread, public CRecorder {
 public:
  CAVSource(ClientContext* ctx, CIConduit* videoConduit, CIConduit* audioConduit);
  ~CAVSource() override;

  // The alarm-output mark of the overlay; nothing is sent to the device.
  virtual int32_t IsAlarmOut();
  virtual int32_t StartAlarmOut();
  virtual int32_t StopAlarmOut();

  // Caller's thread, once, before the thread runs: makes the helpers.
  // 1 on success, 0 on failure.
  virtual int Start() = 0;
  // Caller's thread, after Stop: deletes what Start made.
  virtual void Cleanup() = 0;
  // The thread body.
  virtual void Run() = 0;
  // Caller's thread: asks the thread to end and joins it.
  virtual int Stop() = 0;

  // 0 when the source thread started.
  int StartThread();

  // The display thread object (made by Start); the exports reach the
  // window, redraw and enhancement calls through it.
  CAVDisplay* Display() const { return display_.get(); }

 protected:
  void* Thread() override;

  // The stop common to every source: stop flag, running records stopped,
  // join without limit. Returns 0.
  int CommonStop();
  // Waits the process-wide time between attempts in 100 ms steps; false
  // when a stop came.
  bool WaitBeforeRetry();
  bool StopRequested() const { return stop_.load() != 0; }
  // Stops the display thread and releases its decoder.
  void StopDisplay();
  // The end of the thread: notifies 5 unless the caller asked for the stop.
  void ReportEnd();
  void SetState(int32_t state);
  // Sets the client state and notifies it (class 1).
  void Report(int32_t state);

  // The stream values of the last successful connection: after a
  // reconnection a change of any of them ends the running records.
  void SaveStreamValues();
  void EndRecordsOnStreamChange();

  CIConduit* videoConduit_;
  CIConduit* audioConduit_;
  std::atomic<int32_t> stop_{0};
  Event stopEvent_{true, false};  // set with stop_, ends every wait of the loop
  ClientContext* ctx_;
  std::atomic<int32_t> alarmOut_{0};
  std::unique_ptr<CAVDisplay> display_;
  // Frame assembly buffer of the interleaved source.
  std::unique_ptr<uint8_t[]> frameBuffer_;
  int32_t frameLength_ = 0;
  int32_t retry_ = 0;  // source thread only

 private:
  struct StreamValues {
    uint8_t audioCodec = 0;
    int32_t frameRate = 0;
    int32_t height = 0;
    int32_t width = 0;
    uint8_t payloadType = 0;
    bool operator==(const StreamValues&) const = default;
  };
  StreamValues Current() const;
  StreamValues saved_;
};

// The source for the context's transport (0 RTSP with RTP over UDP, 1 RTSP
// with interleaved RTP, 2 raw UDP push stream), or null for another.
std::unique_ptr<CAVSource> CreateLiveSource(ClientContext* ctx);

}  // namespace vimra::vidlink
