#include "RecordNames.h"

#include <cstdio>
#include <mutex>

#include "CIDevice.h"
#include "RecordFileName.h"
#include "RecordRoots.h"

namespace vimra {

namespace {

// "%02d_%02d_%02d_%02d_%02d_%02d" of year, month, day, hour, minute, second.
std::string TimeText(const LocalTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d_%02d_%02d_%02d_%02d_%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

// A folder and what lies below it, without doubling the separator (the
// folder may be "/" or end in "/").
std::string Below(std::string folder, const std::string& rest) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  return folder + "/" + rest;
}

// Ticks handed out to snapshot names: each new one lies after the last, so
// names within one tick (or one second of a coarse clock) stay apart.
std::mutex g_tickLock;
bool g_tickGiven = false;  // guarded by g_tickLock
uint32_t g_lastTick = 0;   // guarded by g_tickLock

uint32_t NewSnapshotTick() {
  std::lock_guard<std::mutex> lock(g_tickLock);
  uint32_t tick = TickMs();
  // Compared by signed difference, so that the tick's wrap is harmless.
  if (g_tickGiven && static_cast<int32_t>(tick - g_lastTick) <= 0) tick = g_lastTick + 1;
  g_tickGiven = true;
  g_lastTick = tick;
  return tick;
}

}  // namespace

std::string SafeNameComponent(std::string_view text) {
  if (text == "." || text == "..") return std::string(text.size(), '_');
  std::string out(text);
  for (char& c : out)
    if (c == '/' || c == '\0') c = '_';
  return out;
}

std::string DayFolderName(int year, int month, int day) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d-%02d-%02d", year, month, day);
  return buf;
}

bool ReadDayFolderName(std::string_view name, int* year, int* month, int* day) {
  int y = 0, m = 0, d = 0;
  if (!records::ReadDayFolder(name, &y, &m, &d) || DayFolderName(y, m, d) != name) return false;
  *year = y;
  *month = m;
  *day = d;
  return true;
}

int32_t RecordStreamNumber(int32_t channelNum) { return channelNum <= 100 ? channelNum + 1 : channelNum; }

std::string BuildRecordFileName(const CIDevice* device, bool alarm, char recordDrive, const LocalTime& now) {
  if (!device) return std::string();
  const std::string root = RecordRootOf(recordDrive);
  if (root.empty()) return std::string();
  char tail[64];
  std::snprintf(tail, sizeof tail, "_%d)_%d_", device->GetRtspPort(), RecordStreamNumber(device->GetChannelNum()));
  return Below(root, std::string("Record/") + (alarm ? "Alarm" : "Normal") + "/" +
                         DayFolderName(now.year, now.month, now.day) + "/" + SafeNameComponent(device->GetName()) +
                         "(" + SafeNameComponent(device->GetHost()) + tail + TimeText(now) + ".h264");
}

std::string BuildRecordFileName(const CIDevice* device, bool alarm, char recordDrive) {
  return BuildRecordFileName(device, alarm, recordDrive, LocalNow());
}

std::string BuildSnapshotFileName(const CIDevice* device, const std::string& picPath, const LocalTime& now,
                                  uint32_t tick) {
  if (!device) return std::string();
  const std::string folder = DrivePathToLocal(picPath);
  if (folder.empty() || folder[0] != '/') return std::string();
  return Below(folder, DayFolderName(now.year, now.month, now.day) + "/" + SafeNameComponent(device->GetName()) + "_" +
                           TimeText(now) + "_" + std::to_string(tick) + ".jpg");
}

std::string BuildSnapshotFileName(const CIDevice* device, const std::string& picPath) {
  if (!device) return std::string();
  return BuildSnapshotFileName(device, picPath, LocalNow(), NewSnapshotTick());
}

}  // namespace vimra
