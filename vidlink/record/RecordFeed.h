// What a receiving thread writes into the running records (the normal and
// the alarm record, through the source's IRecord): the record's header at
// the first key frame, then each video frame and each audio frame with its
// 12-byte record frame header, and the end of a record whose time limit has
// come.
//
// One instance per receiving thread. The recorder's own locks make each
// call atomic; a frame's header and payload are written under the record's
// lock so that a stop never falls between them.
#pragma once

#include <cstdint>

namespace vimra::vidlink {

struct ClientContext;
class IRecord;

class RecordFeed {
 public:
  RecordFeed(IRecord* recorder, ClientContext* ctx) : recorder_(recorder), ctx_(ctx) {}

  // A key frame starts (an H.264 sequence parameter set, the end of a JPEG
  // frame, a key datagram of the push stream): every running record whose
  // header is not written yet gets it now.
  void StartPendingRecords();

  // One video frame of the given type (types 0 and 7 are key frames and get
  // an index entry first). A record whose time limit has come is stopped
  // afterwards.
  void WriteVideo(const uint8_t* data, int32_t length, uint32_t type);

  // One voice frame (its 4-byte header included); `timeValue` is the third
  // word of its record frame header.
  void WriteAudio(const uint8_t* voiceFrame, int32_t length, uint32_t timeValue);

 private:
  IRecord* recorder_;
  ClientContext* ctx_;
  bool oversizeLogged_ = false;
};

}  // namespace vimra::vidlink
