// The LZSS coder of configuration packages: a 4,096-byte ring that starts
// with 4,078 blanks, matches of 3 to 18 bytes sent as (absolute ring
// position, length) references, everything else as literals, eight items per
// flag byte (least significant bit first, 1 = literal). The encoder finds its
// matches with binary search trees over the ring exactly as the classic
// reference coder does, so that packages written here are byte for byte the
// packages other installations write and read.
//
// One coder serves one file at a time; its state (ring and trees, about
// 50 KiB) is set up afresh for every file. Not shared between threads.
#pragma once

#include <cstdint>
#include <vector>

#include "ByteStream.h"

namespace vimra {

class LzssCoder {
 public:
  static constexpr int kRing = 4096;                // N
  static constexpr int kMaxMatch = 18;              // F
  static constexpr int kThreshold = 2;              // matches this long or shorter go as literals
  static constexpr int kStart = kRing - kMaxMatch;  // first write position, 4,078

  // Codes everything `in` yields into `out`. The number of bytes written
  // (0 for an empty input), or -1 when `out` refused a write.
  int64_t Encode(ByteSource& in, ByteSink& out);

  enum DecodeResult { kDecoded = 1, kInputEnded = 0, kWriteFailed = -1 };
  // Decodes exactly `packedLength` bytes of `in` into `out`. kInputEnded
  // when the input ends first, or when the packed length ends inside a
  // reference (its second byte would lie beyond it).
  DecodeResult Decode(ByteSource& in, ByteSink& out, uint64_t packedLength);

  // Memory forms (tests and small files).
  std::vector<uint8_t> Encode(const std::vector<uint8_t>& data);
  // False for packed data that ends inside an item's bytes.
  bool Decode(const std::vector<uint8_t>& packed, std::vector<uint8_t>* data);

 private:
  static constexpr int kNil = kRing;  // "no node"

  void InitTree();
  void InsertNode(int r);
  void DeleteNode(int p);

  // Positions kRing .. kRing + 16 mirror 0 .. 16, so that a comparison may
  // run past the end of the ring.
  uint8_t text_[kRing + kMaxMatch - 1];
  // Tree links per ring position; rson_[kRing + 1 + c] is the root for
  // strings that start with byte c.
  int lson_[kRing + 1];
  int rson_[kRing + 257];
  int dad_[kRing + 1];
  int matchPosition_ = 0;
  int matchLength_ = 0;
};

}  // namespace vimra
