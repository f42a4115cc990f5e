/*
 * Splits a hand-over into 112-byte records read at fixed offsets, and turns each name field into
 * UTF-8: valid UTF-8 is kept, a last character cut by the field is dropped, anything else is
 * converted from GBK through iconv, and when that fails only the valid UTF-8 prefix remains.
 */
#include "SearchDeviceRecord.h"

#include <iconv.h>

#include <cstring>

#include "ByteOrder.h"
#include "Utf8.h"

namespace vimra {

SearchDeviceRecord DecodeSearchDeviceRecord(const uint8_t* bytes) {
  SearchDeviceRecord r;
  r.address = GetLe32(bytes);
  r.rtspPort = static_cast<int32_t>(GetLe32(bytes + 4));
  // Signed: a byte 0xFF reads as -1, which AddSearchedDevice takes as one channel.
  r.type = static_cast<int8_t>(bytes[8]);
  r.channelCount = static_cast<int8_t>(bytes[9]);
  const uint8_t* name = bytes + 10;
  const void* zero = std::memchr(name, 0, 100);
  // With no zero byte among the 100, the whole field is the name.
  const size_t length = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - name) : 100;
  r.name = DeviceNameText(std::string_view(reinterpret_cast<const char*>(name), length));
  r.macFlag = bytes[110];
  return r;
}

std::vector<SearchDeviceRecord> DecodeSearchDeviceRecords(const uint8_t* data, size_t size) {
  std::vector<SearchDeviceRecord> records;
  // 250 bytes give two records; the last 26 are ignored.
  for (size_t at = 0; at + kSearchDeviceRecordSize <= size; at += kSearchDeviceRecordSize)
    records.push_back(DecodeSearchDeviceRecord(data + at));
  return records;
}

namespace {

bool FromGbk(std::string_view bytes, std::string* out) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in(bytes);
  // One byte may become three: GBK's single byte 0x80 is the euro sign.
  std::string buffer(bytes.size() * 3 + 4, '\0');
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = buffer.data();
  size_t dstLeft = buffer.size();
  // Succeeds only when the whole input converts; an invalid or incomplete GBK sequence fails it.
  const bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && srcLeft == 0;
  iconv_close(cd);
  if (ok) *out = buffer.substr(0, buffer.size() - dstLeft);
  return ok;
}

}  // namespace

std::string DeviceNameText(std::string_view bytes) {
  const size_t valid = Utf8ValidLength(bytes);
  if (valid == bytes.size()) return std::string(bytes);
  // A sender that cut the name to its field may have cut the last character.
  const auto lead = static_cast<unsigned char>(bytes[valid]);
  // The sequence length the lead byte announces; bytes 0x80 to 0xC1 give 0, which never counts as
  // a cut tail.
  const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  bool cutTail = need > bytes.size() - valid;
  // A cut tail needs too few bytes left and all of them continuation bytes: "AB\xE4\xB8" needs 3,
  // has 2, and gives "AB".
  for (size_t i = valid + 1; cutTail && i < bytes.size(); ++i)
    cutTail = (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
  if (cutTail) return std::string(bytes.substr(0, valid));
  std::string text;
  if (FromGbk(bytes, &text)) return text;
  // Neither UTF-8 nor GBK: the valid UTF-8 prefix.
  return std::string(bytes.substr(0, valid));
}

}  // namespace vimra
