// Threads: the receiving thread that owns the instance (video receiver or
// interleaved source thread).
#include "VideoDelivery.h"

#include "CBufferConduit.h"
#include "ClientContext.h"
#include "H264Sps.h"

namespace vimra::vidlink {

// Routes the assembler sink's calls: key-frame starts and recorded frames go to the record feed,
// queued frames are written to or dropped from the conduit, and SPS NAL units may overwrite the
// context's picture size.
void VideoDelivery::KeyFrameBegins() { record_.StartPendingRecords(); }

void VideoDelivery::SequenceParameterSet(const uint8_t* nal, int32_t length) {
  int32_t width = 0, height = 0;
  // A zero sizeFromStream or an SPS that cannot be parsed leaves the context's width and height as
  // they were.
  if (ctx_->sizeFromStream == 0 || !H264PictureSize(nal, static_cast<size_t>(length), &width, &height)) return;
  ctx_->width = width;
  ctx_->height = height;
}

void VideoDelivery::DropQueued() { conduit_->Reset(); }

bool VideoDelivery::Queue(const uint8_t* frame, int32_t length) { return conduit_->Write(frame, length, 1, 0, 0); }

void VideoDelivery::Record(const uint8_t* frame, int32_t length, uint32_t type) {
  record_.WriteVideo(frame, length, type);
}

}  // namespace vimra::vidlink
