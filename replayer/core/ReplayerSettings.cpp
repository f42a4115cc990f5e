/*
 * Reads and writes the player's folders, recorder address and port in Replayer.ini through the
 * profile string functions, and reads the window title from config.ini. Folders and the title fall
 * back to a default when their value is missing or empty.
 */
#include "ReplayerSettings.h"

#include "Profile.h"
#include "Util.h"

namespace vimra::replayer {

namespace {

std::string ReadValue(const char* section, const char* key, uint32_t size) {
  // The profile call fills at most size characters and returns the count copied, which trims the
  // buffer; a missing key yields an empty string.
  std::string value(size, '\0');
  const uint32_t n = GetPrivateProfileString(section, key, "", value.data(), size, ReplayerIniPath().c_str());
  value.resize(n);
  return value;
}

std::string FolderOrDefault(const char* section, const std::string& def) {
  std::string folder = ReadValue(section, "Path", 255);
  // An empty folder is replaced by its default and written back, so the file holds it from then
  // on.
  if (folder.empty()) {
    folder = def;
    WritePrivateProfileString(section, "Path", folder.c_str(), ReplayerIniPath().c_str());
  }
  return folder;
}

}  // namespace

std::string ReplayerIniPath() { return GetAppDir() + "Replayer.ini"; }
std::string DefaultDownloadFolder() { return GetAppDir() + "DownLoad"; }
std::string DefaultCaptureFolder() { return GetAppDir() + "Capture"; }

PlayerFolders LoadPlayerFolders() {
  return {FolderOrDefault("Download", DefaultDownloadFolder()), FolderOrDefault("Capture", DefaultCaptureFolder())};
}

void SaveDownloadFolder(const std::string& folder) {
  WritePrivateProfileString("Download", "Path", folder.c_str(), ReplayerIniPath().c_str());
}

void SaveCaptureFolder(const std::string& folder) {
  WritePrivateProfileString("Capture", "Path", folder.c_str(), ReplayerIniPath().c_str());
}

RecorderSetting LoadRecorderSetting() {
  RecorderSetting s;
  s.address = ReadValue("UiConfig", "RecorderAddr", 256);
  // A missing port reads as 0.
  s.port = GetPrivateProfileInt("UiConfig", "RecorderPort", 0, ReplayerIniPath().c_str());
  return s;
}

void SaveRecorderAddress(const std::string& address) {
  WritePrivateProfileString("UiConfig", "RecorderAddr", address.c_str(), ReplayerIniPath().c_str());
}

void SaveRecorderPort(const std::string& portText) {
  WritePrivateProfileString("UiConfig", "RecorderPort", portText.c_str(), ReplayerIniPath().c_str());
}

std::string PlayerWindowTitle() {
  std::string title(256, '\0');
  const uint32_t n =
      GetPrivateProfileString("REPLAY", "Window Text", "", title.data(), 256, (GetAppDir() + "config.ini").c_str());
  title.resize(n);
  return title.empty() ? "Replayer" : title;
}

}  // namespace vimra::replayer
