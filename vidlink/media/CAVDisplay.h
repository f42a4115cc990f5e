// The per-client display thread: takes whole coded frames from the video
// conduit, decodes, paces and shows them in the video window. The source
// prepares its decoder for the stream's payload type (InitDecoder) on each
// connection, starts the thread, and stops it (Stop) when the connection
// ends.
//
// Decoding and drawing are not built yet: the decoder set-up accepts the
// payload types the library knows, and the thread ends at once, leaving the
// frames in the conduit.
#pragma once

#include <atomic>
#include <cstdint>

#include "JThread.h"

namespace vimra::vidlink {

struct ClientContext;

class CAVDisplay : public JThread {
 public:
  explicit CAVDisplay(ClientContext* ctx);
  ~CAVDisplay() override;

  // Releases the old decoder, clears the stop flag and prepares a decoder
  // for the context's video payload type; false for an unknown type.
  bool InitDecoder();
  void ReleaseDecoder();
  // 0 when the thread started.
  int StartThread() { return Start("vl-display"); }
  // Sets the stop flag and waits for the thread without limit.
  void Stop();

 protected:
  void* Thread() override;

 private:
  ClientContext* ctx_;
  std::atomic<int32_t> stop_{0};
  int32_t payloadType_ = 0;  // the type the decoder was made for
};

}  // namespace vimra::vidlink
