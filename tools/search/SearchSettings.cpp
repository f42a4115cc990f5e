/*
 * Reads the tool's title and Wi-Fi credential from two ini files in the program folder; each path
 * is built afresh on every call.
 */
#include "SearchSettings.h"

#include "Profile.h"
#include "Util.h"

namespace vimra::search {

std::string SearchIniPath() { return GetAppDir() + "Search.ini"; }
std::string ConfigIniPath() { return GetAppDir() + "config.ini"; }

std::string SearchTitle() {
  char title[256] = {};
  GetPrivateProfileString("STRING", "Search", "", title, sizeof title, ConfigIniPath().c_str());
  return title[0] ? std::string(title) : std::string("Search");
}

std::string SearchCredential() { return ProfileString(SearchIniPath(), "Device", "Credential"); }

}  // namespace vimra::search
