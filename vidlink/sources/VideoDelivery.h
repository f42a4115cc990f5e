// Where a client's receiving thread hands the whole video frames that its
// RTP depacketiser assembles: into the video conduit for the display, and
// into the running records.
//
// One instance per receiving thread, beside its RtpVideoAssembler.
#pragma once

#include <cstdint>

#include "RecordFeed.h"
#include "RtpVideoAssembler.h"

namespace vimra::vidlink {

struct ClientContext;
class CIConduit;
class IRecord;

class VideoDelivery : public RtpVideoAssembler::Sink {
 public:
  VideoDelivery(CIConduit* conduit, IRecord* recorder, ClientContext* ctx)
      : conduit_(conduit), ctx_(ctx), record_(recorder, ctx) {}

  void KeyFrameBegins() override;
  // Takes the picture size from it when the server named none.
  void SequenceParameterSet(const uint8_t* nal, int32_t length) override;
  void DropQueued() override;
  bool Queue(const uint8_t* frame, int32_t length) override;
  void Record(const uint8_t* frame, int32_t length, uint32_t type) override;

 private:
  CIConduit* conduit_;
  ClientContext* ctx_;
  RecordFeed record_;
};

}  // namespace vimra::vidlink
