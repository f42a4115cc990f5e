// Threads: the receiving thread that owns the instance (video receiver or
// interleaved source thread).
#include "VideoDelivery.h"

#include "CBufferConduit.h"

namespace vimra::vidlink {

void VideoDelivery::KeyFrameBegins() { record_.StartPendingRecords(); }

void VideoDelivery::DropQueued() { conduit_->Reset(); }

bool VideoDelivery::Queue(const uint8_t* frame, int32_t length) { return conduit_->Write(frame, length, 1, 0, 0); }

void VideoDelivery::Record(const uint8_t* frame, int32_t length, uint32_t type) {
  record_.WriteVideo(frame, length, type);
}

}  // namespace vimra::vidlink
