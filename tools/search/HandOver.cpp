#include "HandOver.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "ByteOrder.h"
#include "DeviceText.h"
#include "TcpPeer.h"
#include "Util.h"

namespace vimra::search {

namespace {
constexpr uint32_t kLoopback = 0x7F000001;
constexpr size_t kMacTail = 8;
}  // namespace

SearchDeviceRecord RecordFromRow(const DeviceRow& row) {
  SearchDeviceRecord r;
  r.address = StringToIp(row.text[kColAddress].c_str());
  r.rtspPort = RowPort(row.value);
  r.kind = static_cast<uint8_t>(RowKind(row.value));
  r.channels = static_cast<uint8_t>(RowChannels(row.value));
  if (!row.text[kColName].empty()) {
    r.name = row.text[kColName];
  } else {
    const std::string& mac = row.text[kColMac];
    r.name = mac.size() > kMacTail ? mac.substr(mac.size() - kMacTail) : mac;
    std::replace(r.name.begin(), r.name.end(), ':', '-');
    r.nameFromMac = true;
  }
  return r;
}

std::string EncodeSearchDeviceRecord(const SearchDeviceRecord& record) {
  uint8_t bytes[kSearchRecordSize] = {};
  PutLe32(bytes + 0, record.address);
  PutLe32(bytes + 4, record.rtspPort);
  bytes[8] = record.kind;
  bytes[9] = record.channels;
  const std::string name = Utf8Prefix(record.name, kSearchRecordNameBytes);
  std::memcpy(bytes + 10, name.data(), name.size());  // bytes 10 + size .. 109 stay zero
  bytes[110] = record.nameFromMac ? 1 : 0;
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string EncodeHandOver(const std::vector<const DeviceRow*>& rows) {
  std::string bytes;
  const size_t count = std::min(rows.size(), kMaxHandOverRecords);
  bytes.reserve(count * kSearchRecordSize);
  for (size_t i = 0; i < count; ++i) bytes += EncodeSearchDeviceRecord(RecordFromRow(*rows[i]));
  return bytes;
}

HandOverResult HandOverToClient(const std::string& bytes, uint16_t port, const web::Timeouts& timeouts) {
  web::Exchange connection;
  if (connection.Connect(kLoopback, port, timeouts) != web::Status::kOk) return HandOverResult::kNotRunning;
  // Any local program may have taken the port first; the records are meant
  // for this user's client only, and another user's listener is no client.
  const std::optional<uid_t> listener = LoopbackPeerOwner(connection.Descriptor());
  if (!listener || *listener != geteuid()) return HandOverResult::kNotRunning;
  if (connection.Send(bytes) != web::Status::kOk || connection.FinishSending() != web::Status::kOk)
    return HandOverResult::kSendFailed;
  // The client takes a hand-over only while the sending socket is still
  // open (that is how it knows the sender is this user's program), so the
  // connection stays open until the client closes it or the time-out
  // passes. Nothing it might send is looked at.
  std::string ignored;
  for (size_t drained = 0; drained < kSearchRecordSize * kMaxHandOverRecords;) {
    if (connection.Receive(&ignored) != web::Status::kOk) break;
    drained += ignored.size();
  }
  return HandOverResult::kSent;
}

const char* HandOverMessage(HandOverResult result) {
  switch (result) {
    case HandOverResult::kNotRunning: return "Client is not running!";
    case HandOverResult::kSendFailed: return "Client is  busying or not runing!";
    case HandOverResult::kSent: break;
  }
  return nullptr;
}

}  // namespace vimra::search
