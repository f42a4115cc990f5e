/*
 * Wraps the system database for the relay host: one opener, the [Castline] settings read and
 * write, and the engine's device look-ups. Each function takes DatabaseLock for its whole query,
 * so the engine's threads and the user-interface thread never use the connection at once.
 */
#include "RelayDatabase.h"

#include <cstring>

#include "Database.h"

namespace vimra::relay {

namespace {

constexpr int kOpenAttempts = 12;

// Integer division drops the stream digit: source 37 belongs to device 30.
int32_t DeviceIdOf(int32_t sourceId) { return sourceId / 10 * 10; }

// The text cut to what fits the record's field with its NUL.
template <size_t N>
void CopyField(char (&to)[N], const std::string& from) {
  // A 20-character text copied into char[16] keeps its first 15 characters and the NUL.
  const size_t n = std::min(from.size(), N - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

}  // namespace

std::mutex& DatabaseLock() {
  // A function-local static is made on first use, which C++ makes thread-safe, so callers on any
  // thread share one mutex.
  static std::mutex lock;
  return lock;
}

bool OpenRelayDatabase(const std::function<void(const std::string& text)>& show) {
  std::string failure;
  bool open = false;
  {
    std::lock_guard<std::mutex> lock(DatabaseLock());
    // OpenSystemDbForTool reports through the lambda; the text is kept for `show` below.
    open = db::OpenSystemDbForTool(kOpenAttempts, "connect database failed",
                                   [&failure](const std::string& text) { failure = text; });
  }
  // Shown without the lock: the box waits for the user.
  if (!open && show) show(failure);
  return open;
}

SettingsRead ReadRelaySettings(RelaySettings* settings) {
  std::lock_guard<std::mutex> lock(DatabaseLock());
  return hosts::ReadSettingsRows("SELECT [ListenIP], [RTSPPort], [TransPerChannel] FROM [Castline]",
                                 [settings](db::Recordset& rs) {
                                   settings->listenIp = rs.Text("ListenIP");
                                   settings->rtspPort = rs.Int("RTSPPort");
                                   settings->transPerChannel = rs.Int("TransPerChannel");
                                 });
}

bool WriteRelaySettings(const RelaySettings& settings) {
  std::lock_guard<std::mutex> lock(DatabaseLock());
  return db::ExecSql(db::SystemDb(), "UPDATE [Castline] SET [ListenIP] = ?, [RTSPPort] = ?, [TransPerChannel] = ?",
                     {settings.listenIp, settings.rtspPort, settings.transPerChannel}) != 0;
}

int32_t QueryDevice(int32_t sourceId, castline::TransmitQueryInfo* info, int32_t mode, int32_t* found) {
  // Null arguments return without touching found.
  if (!info || !found) return 1;
  std::lock_guard<std::mutex> lock(DatabaseLock());
  db::Recordset rs;
  if (mode == castline::kSourceToDevice) {
    const int32_t id = DeviceIdOf(sourceId);
    *found = 0;
    if (!db::OpenRecordset(rs, db::SystemDb(),
                           "SELECT [ID], [ChannelNum], [Host], [User], [Password], [RtspPort] FROM [Device] "
                           "WHERE [ID] = ?",
                           {id}) ||
        rs.IsEOF())
      return 1;
    info->value0 = 0;
    info->value4 = 1;
    // A second stream adds 4: source 31 of a device whose ChannelNum is 2 asks for channel 6.
    info->channel = rs.Int("ChannelNum") + (sourceId != id ? 4 : 0);
    CopyField(info->host, rs.Text("Host"));
    CopyField(info->user, rs.Text("User"));
    CopyField(info->password, rs.Text("Password"));
    info->rtspPort = static_cast<uint16_t>(rs.Int("RtspPort"));
    *found = 1;
  } else if (mode == castline::kDeviceToSource) {
    *found = 0;
    // The host field may fill its array without a NUL, so its length is bounded by the array size.
    const std::string host(info->host, strnlen(info->host, sizeof info->host));
    const int32_t c = info->channel;
    if (c < 0 || host.find_first_of("\"'\r\n") != std::string::npos) return 1;
    if (!db::OpenRecordset(rs, db::SystemDb(),
                           "SELECT [ID] FROM [Device] WHERE [Host] = ? AND [RtspPort] = ? AND [ChannelNum] = ? "
                           "AND [Type] <> 1 ORDER BY [ID]",
                           {host, static_cast<int32_t>(info->rtspPort), c % 4}) ||
        rs.IsEOF())
      return 1;
    // The reverse of mode 0: channel 6 matches ChannelNum 2, and device ID 30 gives source 30 + 4
    // = 34.
    info->sourceId = rs.Int("ID") + (c - c % 4);
    *found = 1;
  }
  // Success and failure return the same value; the caller learns the outcome from found.
  return 1;
}

bool SourceDeviceText(int32_t sourceId, std::string* text) {
  std::lock_guard<std::mutex> lock(DatabaseLock());
  db::Recordset rs;
  if (!db::OpenRecordset(rs, db::SystemDb(), "SELECT [Name], [Host] FROM [Device] WHERE [ID] = ?",
                         {DeviceIdOf(sourceId)}) ||
      rs.IsEOF())
    return false;
  *text = rs.Text("Name") + "  (" + rs.Text("Host") + ")";
  return true;
}

}  // namespace vimra::relay
