/*
 * Converts the protocol's messages to their fixed little-endian byte layouts and back. Each field
 * sits at a fixed offset, texts go through the UTF-16 field helpers, and doubles go through their
 * bit pattern. Encoders start from a zeroed array, so unused bytes and the tails of text fields go
 * out as zero. Decoders read exactly the message's size from the pointer, so the caller must have
 * received that many bytes.
 */
#include "RecordProtocol.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ByteOrder.h"
#include "RecordText.h"

namespace vimra::records {

namespace {

// The double's bits go out as a 64-bit little-endian integer, and GetF64 reverses this, so every
// value round-trips bit for bit.
void PutF64(uint8_t* p, double v) { PutLe64(p, std::bit_cast<uint64_t>(v)); }
double GetF64(const uint8_t* p) { return std::bit_cast<double>(GetLe64(p)); }

}  // namespace

std::array<uint8_t, kRecMsgHeaderSize> EncodeRecMsgHeader(const RecMsgHeader& header) {
  std::array<uint8_t, kRecMsgHeaderSize> out{};
  PutLe32(&out[0], header.length);
  PutLe32(&out[4], header.command);
  return out;
}

// Reads the length at offset 0 and the command at offset 4, the same order the encoder writes
// them.
RecMsgHeader DecodeRecMsgHeader(const uint8_t* bytes) { return {GetLe32(bytes), GetLe32(bytes + 4)}; }

std::array<uint8_t, kRecQueryRequestSize> EncodeRecQueryRequest(const RecQueryRequest& r) {
  // The text starts at 556 and takes 128 units of two bytes, ending at 812, which is the request
  // size.
  std::array<uint8_t, kRecQueryRequestSize> out{};  // bytes 4..515 stay zero
  PutLe32(&out[0], r.mode);
  PutLe32(&out[516], r.fileType);
  PutLe32(&out[520], r.channel);
  PutF64(&out[524], r.start);
  PutLe32(&out[532], r.startStatus);
  PutF64(&out[536], r.end);
  PutLe32(&out[544], r.endStatus);
  PutLe32(&out[548], r.clientTag);
  PutLe32(&out[552], r.exactMatch);
  PutWideField(&out[556], kRecQueryTextUnits, r.text);
  return out;
}

// Bytes 4..515 are not read.
RecQueryRequest DecodeRecQueryRequest(const uint8_t* b) {
  RecQueryRequest r;
  r.mode = GetLe32(b);
  r.fileType = GetLe32(b + 516);
  r.channel = GetLe32(b + 520);
  r.start = GetF64(b + 524);
  r.startStatus = GetLe32(b + 532);
  r.end = GetF64(b + 536);
  r.endStatus = GetLe32(b + 544);
  r.clientTag = GetLe32(b + 548);
  r.exactMatch = GetLe32(b + 552);
  r.text = GetWideField(b + 556, kRecQueryTextUnits);
  return r;
}

std::vector<uint8_t> BuildQueryMessage(const RecQueryRequest& request) {
  // The header's length is the 812-byte body, which lets the peer frame the message. Header and
  // body together make 820 bytes.
  const auto header = EncodeRecMsgHeader({kRecQueryRequestSize, REC_CMD_QUERY});
  const auto body = EncodeRecQueryRequest(request);
  std::vector<uint8_t> out(header.size() + body.size());
  std::copy(header.begin(), header.end(), out.begin());
  std::copy(body.begin(), body.end(), out.begin() + static_cast<std::ptrdiff_t>(header.size()));
  return out;
}

std::array<uint8_t, kRecFileEntrySize> EncodeRecFileEntry(const RecFileEntry& e) {
  std::array<uint8_t, kRecFileEntrySize> out{};
  // The path takes 260 units times two bytes, which is 520 bytes. The numbers therefore start at
  // 520, and the size at 548..551 closes the 552-byte entry.
  PutWideField(&out[0], kRecEntryPathUnits, e.path);
  PutLe32(&out[520], e.fileType);
  PutLe32(&out[524], e.remote);
  PutLe32(&out[528], e.channel);
  // The two's complement cast lets a negative time survive the trip. Validity is judged separately
  // by HasValidRecordTimes.
  PutLe64(&out[532], static_cast<uint64_t>(e.start));
  PutLe64(&out[540], static_cast<uint64_t>(e.end));
  PutLe32(&out[548], e.size);
  return out;
}

RecFileEntry DecodeRecFileEntry(const uint8_t* b) {
  RecFileEntry e;
  e.path = GetWideField(b, kRecEntryPathUnits);
  e.fileType = GetLe32(b + 520);
  e.remote = GetLe32(b + 524);
  e.channel = GetLe32(b + 528);
  e.start = static_cast<int64_t>(GetLe64(b + 532));
  e.end = static_cast<int64_t>(GetLe64(b + 540));
  e.size = GetLe32(b + 548);
  return e;
}

// Both ends are included: 0 and kRecLatestTime pass, while -1 fails.
bool IsValidRecordTime(int64_t secondsSince1970) { return secondsSince1970 >= 0 && secondsSince1970 <= kRecLatestTime; }

bool HasValidRecordTimes(const RecFileEntry& e) { return IsValidRecordTime(e.start) && IsValidRecordTime(e.end); }

std::array<uint8_t, kRecDownloadRequestSize> EncodeRecDownloadRequest(const RecDownloadRequest& r) {
  std::array<uint8_t, kRecDownloadRequestSize> out{};
  PutLe32(&out[0], r.clientTag);
  // Four bytes of tag plus 256 units of two bytes make the 516 bytes.
  PutWideField(&out[4], kRecDownloadPathUnits, r.path);
  return out;
}

RecDownloadRequest DecodeRecDownloadRequest(const uint8_t* b) {
  return {GetLe32(b), GetWideField(b + 4, kRecDownloadPathUnits)};
}

}  // namespace vimra::records
