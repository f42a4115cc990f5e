// The search tool's settings: its title from config.ini [STRING] "Search",
// and the credential of the Wi-Fi requests from the tool's own ini file
// "Search.ini" [Device] "Credential" (Base64 of "user:password"; the file
// that comes with the program holds the devices' factory account). Both
// files lie in the program folder.
#pragma once

#include <string>

namespace vimra::search {

std::string SearchIniPath();
std::string ConfigIniPath();

// Up to 255 characters; "Search" when the key is missing or empty.
std::string SearchTitle();
// Empty when the setting is missing: requests then carry an empty
// credential, which a device refuses.
std::string SearchCredential();

}  // namespace vimra::search
