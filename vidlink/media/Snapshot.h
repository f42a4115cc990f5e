// A client's pending snapshot: OVNET_ClientCapturePicture asks for it on
// the caller's thread, the display thread serves it with the next picture
// it handles, as a JPEG file: for JPEG streams the received frame as it
// came, for the others the decoded picture through our own encoder. One
// request yields one file; a new request before it was served replaces the
// path.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "JpegEncoder.h"

namespace vimra::vidlink {

struct ClientContext;

class CSnapshot {
 public:
  CSnapshot() = default;
  explicit CSnapshot(ClientContext* ctx) : ctx_(ctx) {}
  // The context whose snapshot path is used; before the display runs.
  void Bind(ClientContext* ctx) { ctx_ = ctx; }

  // Caller's thread: creates the path's folders (false when that fails or
  // the path does not fit the context), then requests the file.
  bool Request(const char* path);
  bool Pending() const { return request_.load() != 0; }

  // Display thread: the received JPEG frame, written unchanged.
  void SaveReceivedJpeg(const uint8_t* frame, int32_t length);
  // Display thread: the decoded picture, encoded. A file that cannot be
  // opened drops the request; one that cannot be encoded stays empty.
  void SaveSnapshotJpeg(const DecodedPicture& picture);

 private:
  ClientContext* ctx_ = nullptr;
  // Guards the request and the context's snapshot path, and the encoding
  // and writing of a decoded picture.
  std::mutex lock_;
  std::atomic<int32_t> request_{0};
};

}  // namespace vimra::vidlink
