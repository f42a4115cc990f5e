/*
 * Keeps the tool's files in the program folder. Broadcast.dat is a fixed-size table of
 * kBroadcastIds little-endian 32-bit ids, read and written whole, with the first 0 ending the used
 * part. custom.ini gets one audiocast flag per device key. config.ini supplies the title and the
 * thread locale.
 */
#include "HeraldFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "ByteOrder.h"
#include "LangPack.h"
#include "Profile.h"
#include "Util.h"

namespace vimra::herald {

namespace {
// Four bytes per id, so the file has the same size however many devices are listed.
constexpr size_t kFileBytes = kBroadcastIds * 4;
constexpr uint32_t kTitleSize = 256;
constexpr int kEnglishUs = 1033;
}  // namespace

std::string BroadcastDatPath() { return GetAppDir() + "Broadcast.dat"; }
std::string CustomIniPath() { return GetAppDir() + "custom.ini"; }
std::string ConfigIniPath() { return GetAppDir() + "config.ini"; }

std::vector<uint32_t> ReadBroadcastIds(const std::string& path) {
  std::vector<uint32_t> ids(kBroadcastIds, 0);
  std::ifstream in(path, std::ios::binary);
  // A missing file yields an all-zero table, so no device is listed.
  if (!in) return ids;
  uint8_t bytes[kFileBytes] = {};
  in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
  // Bytes at the end of a short file that do not make a whole id are dropped. For example, 10
  // bytes give 2 ids, and the rest of the table stays 0.
  const size_t whole = static_cast<size_t>(in.gcount()) / 4;
  for (size_t i = 0; i < whole; ++i) ids[i] = GetLe32(bytes + 4 * i);
  return ids;
}

bool IsListedId(const std::vector<uint32_t>& table, uint32_t id) {
  if (id == 0) return false;
  for (uint32_t listed : table) {
    // The first 0 ends the table, so ids after a gap are never found.
    if (listed == 0) return false;
    if (listed == id) return true;
  }
  return false;
}

bool WriteBroadcastIds(const std::string& path, const std::vector<uint32_t>& ids) {
  std::string bytes(kFileBytes, '\0');
  // Ids past kBroadcastIds are dropped. Unused slots stay 0, which ends the table for IsListedId.
  const size_t count = std::min(ids.size(), kBroadcastIds);
  for (size_t i = 0; i < count; ++i) PutLe32(reinterpret_cast<uint8_t*>(bytes.data()) + 4 * i, ids[i]);
  return SaveFileAtomically(path, bytes, S_IRUSR | S_IWUSR, true);
}

bool WriteAudiocast(const std::string& path, const std::string& key, bool inList) {
  return WritePrivateProfileString(key.c_str(), "audiocast", inList ? "1" : "0", path.c_str());
}

std::optional<std::string> TitleFromIni(const std::string& configIni) {
  char title[kTitleSize] = {};
  // Returns nothing when the key is missing or empty, since the empty default copies no
  // characters.
  if (GetPrivateProfileString("STRING", "broadcast", "", title, sizeof title, configIni.c_str()) == 0)
    return std::nullopt;
  return std::string(title);
}

std::optional<int> ThreadLocaleFromIni(const std::string& configIni) {
  const std::optional<int> id = lang::LanguageIdFromIni(configIni);
  if (!id) return std::nullopt;
  // The low 10 bits are the primary language and the rest the sublanguage. 1033 (0x409) gives
  // primary 9 and sub 1, so it is kept. 9 alone has sub 0 and becomes 1033, as does anything above
  // 0xFFFF.
  const int primary = *id & 0x3FF;
  const int sub = *id >> 10;
  if (primary == 0 || sub == 0 || *id > 0xFFFF) return kEnglishUs;
  return *id;
}

}  // namespace vimra::herald
