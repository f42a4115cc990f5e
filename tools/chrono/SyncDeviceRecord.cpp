#include "SyncDeviceRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "ByteOrder.h"
#include "Util.h"
#include "WebRequest.h"

namespace vimra::chrono {

namespace {

constexpr size_t kNameOffset = 8;
constexpr size_t kUserOffset = 136;
constexpr size_t kPasswordOffset = 200;
constexpr size_t kNameUnits = 63;
constexpr size_t kUserUnits = 31;
constexpr size_t kPasswordUnits = 63;
// After the records: this tag, then for each record its host name when the
// host is a name (one length byte and UTF-8 bytes; length 0 otherwise).
constexpr char kHostNamesTag[4] = {'H', 'O', 'S', 'T'};
constexpr size_t kMaxHostNameBytes = 255;

// The code points of UTF-8 text; a byte that does not start a valid
// sequence gives U+FFFD.
std::u32string DecodeUtf8(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len != 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    out += ok ? cp : U'\uFFFD';
    i += ok ? len : 1;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The text as UTF-16 units, at most maxUnits, never half a surrogate pair.
std::u16string ToUtf16(const std::string& text, size_t maxUnits) {
  std::u16string out;
  for (char32_t cp : DecodeUtf8(text)) {
    const size_t need = cp >= 0x10000 ? 2 : 1;
    if (out.size() + need > maxUnits) break;
    if (need == 2) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

void PutWide(uint8_t* field, const std::string& text, size_t maxUnits) {
  const std::u16string units = ToUtf16(text, maxUnits);
  for (size_t i = 0; i < units.size(); ++i) PutLe16(field + 2 * i, units[i]);
}

// The NUL-terminated UTF-16LE text of a field of `units` units; an unpaired
// surrogate becomes U+FFFD.
std::string GetWide(const uint8_t* field, size_t units) {
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    char32_t u = GetLe16(field + 2 * i);
    if (u == 0) break;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char32_t low = GetLe16(field + 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? U'\uFFFD' : u);
  }
  return out;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string CutToUtf16Units(const std::string& text, size_t maxUnits) {
  const std::u16string units = ToUtf16(text, maxUnits);
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) u = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
    AppendUtf8(out, u);
  }
  return out;
}

SyncDeviceRecord MakeSyncDeviceRecord(const std::string& name, const std::string& host, const std::string& user,
                                      const std::string& password, int rtspPort) {
  SyncDeviceRecord r;
  r.name = CutToUtf16Units(name, kNameUnits);
  r.user = CutToUtf16Units(user, kUserUnits);
  r.password = CutToUtf16Units(password, kPasswordUnits);
  r.rtspPort = rtspPort;
  r.host = host;
  // Four dotted numbers are an address; anything else is a name, resolved
  // only when the device is asked (0 here, never a made-up address).
  r.address = web::IsDottedAddress(host) ? StringToIp(host.c_str()) : 0;
  return r;
}

void EncodeSyncDeviceRecord(const SyncDeviceRecord& record, uint8_t* out) {
  std::memset(out, 0, kSyncDeviceRecordSize);
  PutLe32(out, record.address);
  PutLe32(out + 4, static_cast<uint32_t>(record.rtspPort));
  PutWide(out + kNameOffset, record.name, kNameUnits);
  PutWide(out + kUserOffset, record.user, kUserUnits);
  // out + kPasswordOffset stays zero: passwords are never stored here.
}

SyncDeviceRecord DecodeSyncDeviceRecord(const uint8_t* in) {
  SyncDeviceRecord r;
  r.address = GetLe32(in);
  r.rtspPort = static_cast<int32_t>(GetLe32(in + 4));
  r.name = GetWide(in + kNameOffset, (kUserOffset - kNameOffset) / 2);
  r.user = GetWide(in + kUserOffset, (kPasswordOffset - kUserOffset) / 2);
  r.password = GetWide(in + kPasswordOffset, (kSyncDeviceRecordSize - kPasswordOffset) / 2);
  // A host that is a name follows the records (ReadChronoDat); 0 is no
  // address at all, never this machine's.
  if (r.address != 0) r.host = IpToString(r.address);
  return r;
}

bool WriteChronoDat(const std::string& path, const std::vector<const SyncDeviceRecord*>& records) {
  std::vector<uint8_t> bytes(4 + records.size() * kSyncDeviceRecordSize);
  PutLe32(bytes.data(), static_cast<uint32_t>(records.size()));
  for (size_t i = 0; i < records.size(); ++i)
    EncodeSyncDeviceRecord(*records[i], &bytes[4 + i * kSyncDeviceRecordSize]);
  // The host names, only when a record has one.
  const auto named = [](const SyncDeviceRecord* r) { return r->address == 0 && !r->host.empty(); };
  if (std::any_of(records.begin(), records.end(), named)) {
    bytes.insert(bytes.end(), kHostNamesTag, kHostNamesTag + sizeof kHostNamesTag);
    for (const SyncDeviceRecord* r : records) {
      const std::string host = named(r) && r->host.size() <= kMaxHostNameBytes ? r->host : std::string();
      bytes.push_back(static_cast<uint8_t>(host.size()));
      bytes.insert(bytes.end(), host.begin(), host.end());
    }
  }
  // Written beside the old file and renamed over it, so a failed write
  // leaves the previous choice in place.
  const std::string tmp = path + ".tmp~";
  std::unique_ptr<FILE, FileCloser> f(std::fopen(tmp.c_str(), "wb"));
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
  ok = std::fclose(f.release()) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

std::vector<SyncDeviceRecord> ReadChronoDat(const std::string& path) {
  std::vector<SyncDeviceRecord> records;
  std::unique_ptr<FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return records;
  uint8_t head[4];
  if (std::fread(head, 1, sizeof head, f.get()) != sizeof head) return records;
  const uint32_t count = GetLe32(head);
  uint8_t rec[kSyncDeviceRecordSize];
  // The count is not trusted for memory: records are read while the file has
  // them.
  for (uint32_t i = 0; i < count && std::fread(rec, 1, sizeof rec, f.get()) == sizeof rec; ++i) {
    records.push_back(DecodeSyncDeviceRecord(rec));
  }
  // The host names, when the file has them; a record whose name is missing
  // or cut off keeps none.
  char tag[sizeof kHostNamesTag];
  if (records.size() != count || std::fread(tag, 1, sizeof tag, f.get()) != sizeof tag ||
      std::memcmp(tag, kHostNamesTag, sizeof tag) != 0)
    return records;
  for (SyncDeviceRecord& r : records) {
    uint8_t length = 0;
    std::string host(kMaxHostNameBytes, '\0');
    if (std::fread(&length, 1, 1, f.get()) != 1 || std::fread(host.data(), 1, length, f.get()) != length) break;
    host.resize(length);
    if (r.address == 0) r.host = host;
  }
  return records;
}

}  // namespace vimra::chrono
