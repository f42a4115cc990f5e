#include "Lzss.h"

#include <cstring>

namespace vimra {

void LzssCoder::InitTree() {
  for (int i = kRing + 1; i <= kRing + 256; ++i) rson_[i] = kNil;
  for (int i = 0; i < kRing; ++i) dad_[i] = kNil;
}

// Inserts the string of kMaxMatch bytes at r into its first byte's tree and
// leaves the longest match met on the way in matchPosition_/matchLength_.
// An equal string already in the tree is replaced by the new one, which is
// nearer.
void LzssCoder::InsertNode(int r) {
  int cmp = 1;
  const uint8_t* key = &text_[r];
  int p = kRing + 1 + key[0];
  rson_[r] = lson_[r] = kNil;
  matchLength_ = 0;
  for (;;) {
    if (cmp >= 0) {
      if (rson_[p] != kNil) {
        p = rson_[p];
      } else {
        rson_[p] = r;
        dad_[r] = p;
        return;
      }
    } else {
      if (lson_[p] != kNil) {
        p = lson_[p];
      } else {
        lson_[p] = r;
        dad_[r] = p;
        return;
      }
    }
    int i = 1;
    for (; i < kMaxMatch; ++i)
      if ((cmp = key[i] - text_[p + i]) != 0) break;
    if (i > matchLength_) {
      matchPosition_ = p;
      if ((matchLength_ = i) >= kMaxMatch) break;
    }
  }
  dad_[r] = dad_[p];
  lson_[r] = lson_[p];
  rson_[r] = rson_[p];
  dad_[lson_[p]] = r;
  dad_[rson_[p]] = r;
  if (rson_[dad_[p]] == p)
    rson_[dad_[p]] = r;
  else
    lson_[dad_[p]] = r;
  dad_[p] = kNil;
}

void LzssCoder::DeleteNode(int p) {
  if (dad_[p] == kNil) return;
  int q;
  if (rson_[p] == kNil) {
    q = lson_[p];
  } else if (lson_[p] == kNil) {
    q = rson_[p];
  } else {
    // Two children: the in-order predecessor takes p's place.
    q = lson_[p];
    if (rson_[q] != kNil) {
      do q = rson_[q];
      while (rson_[q] != kNil);
      rson_[dad_[q]] = lson_[q];
      dad_[lson_[q]] = dad_[q];
      lson_[q] = lson_[p];
      dad_[lson_[p]] = q;
    }
    rson_[q] = rson_[p];
    dad_[rson_[p]] = q;
  }
  dad_[q] = dad_[p];
  if (rson_[dad_[p]] == p)
    rson_[dad_[p]] = q;
  else
    lson_[dad_[p]] = q;
  dad_[p] = kNil;
}

int64_t LzssCoder::Encode(ByteSource& in, ByteSink& out) {
  InitTree();
  // The whole ring starts known: blanks below the start, zeros above, so
  // the matches found (and the bytes written) depend on the input alone.
  std::memset(text_, 0, sizeof text_);
  std::memset(text_, ' ', kStart);
  int s = 0;
  int r = kStart;
  int len = 0;
  int c;
  for (; len < kMaxMatch && (c = in.Get()) >= 0; ++len) text_[r + len] = static_cast<uint8_t>(c);
  if (len == 0) return 0;
  for (int i = 1; i <= kMaxMatch; ++i) InsertNode(r - i);
  InsertNode(r);

  uint8_t group[17] = {0};  // flag byte and up to 8 items of at most 2 bytes
  size_t groupSize = 1;
  uint8_t mask = 1;
  int64_t written = 0;
  do {
    if (matchLength_ > len) matchLength_ = len;
    if (matchLength_ <= kThreshold) {
      matchLength_ = 1;
      group[0] |= mask;
      group[groupSize++] = text_[r];
    } else {
      group[groupSize++] = static_cast<uint8_t>(matchPosition_);
      group[groupSize++] = static_cast<uint8_t>(((matchPosition_ >> 4) & 0xF0) | (matchLength_ - (kThreshold + 1)));
    }
    if ((mask = static_cast<uint8_t>(mask << 1)) == 0) {
      if (!out.Put(group, groupSize)) return -1;
      written += static_cast<int64_t>(groupSize);
      group[0] = 0;
      groupSize = 1;
      mask = 1;
    }
    const int lastMatchLength = matchLength_;
    int i = 0;
    for (; i < lastMatchLength && (c = in.Get()) >= 0; ++i) {
      DeleteNode(s);
      text_[s] = static_cast<uint8_t>(c);
      if (s < kMaxMatch - 1) text_[s + kRing] = static_cast<uint8_t>(c);
      s = (s + 1) & (kRing - 1);
      r = (r + 1) & (kRing - 1);
      InsertNode(r);
    }
    // The input has ended: slide over what is left of the match.
    while (i++ < lastMatchLength) {
      DeleteNode(s);
      s = (s + 1) & (kRing - 1);
      r = (r + 1) & (kRing - 1);
      if (--len) InsertNode(r);
    }
  } while (len > 0);
  if (groupSize > 1) {
    if (!out.Put(group, groupSize)) return -1;
    written += static_cast<int64_t>(groupSize);
  }
  return written;
}

LzssCoder::DecodeResult LzssCoder::Decode(ByteSource& in, ByteSink& out, uint64_t packedLength) {
  // A reference may name a position not yet written: it reads zero, so the
  // output depends on the package alone.
  std::memset(text_, 0, sizeof text_);
  std::memset(text_, ' ', kStart);
  int r = kStart;
  uint8_t buffer[4096];
  size_t buffered = 0;
  auto put = [&](uint8_t b) {
    text_[r] = b;
    r = (r + 1) & (kRing - 1);
    buffer[buffered++] = b;
    return buffered < sizeof buffer || (buffered = 0, out.Put(buffer, sizeof buffer));
  };
  uint64_t left = packedLength;
  // Each read takes one byte of the packed length; -2 when none is left.
  auto next = [&]() -> int {
    if (left == 0) return -2;
    --left;
    return in.Get();
  };

  unsigned flags = 0;
  for (;;) {
    if (((flags >>= 1) & 0x100) == 0) {
      const int c = next();
      if (c == -2) break;
      if (c < 0) return kInputEnded;
      flags = static_cast<unsigned>(c) | 0xFF00;
    }
    if (flags & 1) {
      const int c = next();
      if (c == -2) break;
      if (c < 0) return kInputEnded;
      if (!put(static_cast<uint8_t>(c))) return kWriteFailed;
    } else {
      const int a = next();
      if (a == -2) break;
      const int b = a < 0 ? a : next();
      // The packed length may not end between the two bytes of a reference.
      if (a < 0 || b < 0) return kInputEnded;
      const int position = a | ((b & 0xF0) << 4);
      const int length = (b & 0x0F) + kThreshold + 1;
      for (int k = 0; k < length; ++k)
        if (!put(text_[(position + k) & (kRing - 1)])) return kWriteFailed;
    }
  }
  if (buffered > 0 && !out.Put(buffer, buffered)) return kWriteFailed;
  return kDecoded;
}

std::vector<uint8_t> LzssCoder::Encode(const std::vector<uint8_t>& data) {
  MemorySource in(data);
  MemorySink out;
  Encode(in, out);
  return std::move(out.data);
}

bool LzssCoder::Decode(const std::vector<uint8_t>& packed, std::vector<uint8_t>* data) {
  MemorySource in(packed);
  MemorySink out;
  const bool ok = Decode(in, out, packed.size()) == kDecoded;
  *data = std::move(out.data);
  return ok;
}

}  // namespace vimra
