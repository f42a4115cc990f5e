// The source of a replay client: reads one record file on its own thread
// and feeds the client's video and audio conduits, from which the display
// and sound threads play it. The caller's replay exports set the context's
// replay words (mode, speed, seek); the reader polls the seek request and
// the speed, the display the rest.
//
// The reader stays at most 3 (JPEG) or 5 frames ahead of the display; a
// full conduit is retried every 10 or 20 ms until the frame is taken, a
// seek arrives or the source stops. At the end of the file it notifies
// class 7 value 0 once and waits for a seek or the stop.
#pragma once

#include <cstdint>
#include <memory>

#include "CAVSource.h"
#include "RecordFile.h"
#include "VoiceEngine.h"

namespace vimra::vidlink {

class CAVSource_File : public CAVSource {
 public:
  // Reads the context's replay file into its conduits.
  explicit CAVSource_File(ClientContext* ctx);
  // Tests: the reader writes into these conduits, apart from the ones the
  // context gives the display and sound threads.
  CAVSource_File(ClientContext* ctx, CIConduit* videoConduit, CIConduit* audioConduit);
  ~CAVSource_File() override;

  // Opens and identifies the file, loads or builds its index, sets the
  // context's stream values and replay length, and starts the display. 0
  // when the file is not a record file, its index is empty or its payload
  // type has no decoder.
  int Start() override;
  void Cleanup() override;
  void Run() override;
  // Stops the display, then the reader.
  int Stop() override;

  const RecordFileInfo& Info() const { return info_; }

 private:
  void RunFrames();
  void RunRiff();
  // A video frame of variants 0, 2, 3; false when it counts as the end.
  bool QueueVideo(const RecordFrameInfo& frame, int64_t payload);
  void PlayAudio(const RecordFrameInfo& frame, int64_t payload);
  void PlayRiffAudio(const RiffIndexEntry& entry);
  // Writes into the conduit, retrying every `retryMs` while it holds more
  // than `maxFrames` frames (-1: any count) or refuses the write. False when
  // a seek request or the stop came first.
  bool Offer(CIConduit* conduit, const void* data, int32_t length, int32_t endOfFrame, uint32_t tag1, int32_t maxFrames,
             uint32_t retryMs);
  // The end of the file: the frame being assembled is closed and the caller
  // is told once.
  void ReachEnd();
  // A pending seek: true with the position to go on from when it moved.
  bool ServeSeek(int64_t* position);
  bool ServeRiffSeek(int64_t* entryPosition);
  void EndSeek(int32_t target);
  uint8_t OldRecordPayloadType() const;

  RecordInput input_;
  RecordFileInfo info_;
  std::unique_ptr<uint8_t[]> frame_;
  int32_t frameCapacity_ = 0;
  // Variants 0 and 2 put a frame together from the payloads that follow a
  // start code; the open one is closed at the next start code or the end.
  bool frameOpen_ = false;
  uint32_t lastTick_ = 0;
  VoiceDecState voice_;
  bool voiceReady_ = false;
};

}  // namespace vimra::vidlink
