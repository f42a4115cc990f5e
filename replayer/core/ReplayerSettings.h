// The record player's settings files: "Replayer.ini" in the program folder
// ([Download] Path, [Capture] Path, [UiConfig] RecorderAddr and
// RecorderPort) and the window title from config.ini [REPLAY]
// "Window Text", the title by which the client finds the player.
// Any thread (the profile functions lock).
#pragma once

#include <string>

namespace vimra::replayer {

std::string ReplayerIniPath();
std::string DefaultDownloadFolder();  // the program folder's "DownLoad"
std::string DefaultCaptureFolder();   // the program folder's "Capture"

struct PlayerFolders {
  std::string download;
  std::string capture;
};
// The two folders; an empty or missing one gets its default, written back.
PlayerFolders LoadPlayerFolders();
void SaveDownloadFolder(const std::string& folder);
void SaveCaptureFolder(const std::string& folder);

struct RecorderSetting {
  std::string address;  // at most 255 characters
  int port = 0;
};
RecorderSetting LoadRecorderSetting();
void SaveRecorderAddress(const std::string& address);
void SaveRecorderPort(const std::string& portText);

// config.ini [REPLAY] "Window Text" (at most 255 characters), "Replayer"
// when missing or empty.
std::string PlayerWindowTitle();

}  // namespace vimra::replayer
