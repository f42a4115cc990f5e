// The rules of the device tree and the device list, without widgets: item
// pictures, which items may be dragged, the sort keys, and the pop-up menus
// with their trimming and greying.
//
// Both sorts are strict orderings over one key per device, used with a
// stable sort, so items with equal keys keep their order.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace vimra {

class CIDevice;

// ---- pop-up menus

// One item of a pop-up: a command, a separator (cmd 0) or a sub-menu
// (items not empty; cmd 0).
struct MenuEntry {
  int cmd = 0;
  bool enabled = true;
  std::vector<MenuEntry> items;
  bool operator==(const MenuEntry&) const = default;
};
using MenuEntries = std::vector<MenuEntry>;

// The commands of the device tree's pop-up (pop-up 4 of menu 178).
inline constexpr int ID_TREE_SORT_ADDRESS = 32993;
inline constexpr int ID_TREE_SORT_NAME = 32994;
inline constexpr int ID_TREE_DEVICE_CONFIG = 32884;
inline constexpr int ID_TREE_WEB_PAGE = 32904;
inline constexpr int ID_TREE_PLAYBACK = 32985;

// The commands of the device list's pop-up (pop-up 8 of menu 178).
inline constexpr int ID_LIST_START_RECORD = 32973;
inline constexpr int ID_LIST_STOP_RECORD = 32974;
inline constexpr int ID_LIST_DEVICE_CONFIG = 32977;
inline constexpr int ID_LIST_WEB_PAGE = 32979;
inline constexpr int ID_LIST_PLAYBACK = 32986;
inline constexpr int ID_LIST_STOP_ALL_RECORD = 32975;

inline constexpr int kDeviceMenuId = 178;

// What a pop-up was opened on.
enum class TreeItemKind { kFolder, kServer, kDevice };

// The tree's pop-up for an item: folders keep the sort sub-menu and the
// configuration; video servers also the web page; channels and IP cameras
// everything. The configuration is greyed without the right.
MenuEntries DeviceTreeMenu(TreeItemKind kind, bool mayConfigure);
// The list's pop-up for a row: a video server's row loses the recording
// commands and the record player; the recording commands are greyed
// without the record right, the configuration without its right.
MenuEntries DeviceListMenu(bool server, bool mayRecord, bool mayConfigure);
// Removes the separators that deletions left at the top, at the end or
// next to one another.
void DropStraySeparators(MenuEntries& entries);
// The built-in text of a command of these menus (the sort sub-menu: 0).
const char* DeviceMenuText(int cmd);

// ---- device tree

// Pictures of the tree's image list, as skin items, in image order.
inline constexpr int kTreeImageSkinItems[8] = {64, 63, 59, 61, 77, 76, 75, 75};
inline constexpr int kTreeImageServerFolder = 0;
inline constexpr int kTreeImageCameraFolder = 3;
inline constexpr int kTreeImageViewOpen = 4;
inline constexpr int kTreeImageViewClosed = 2;
// The picture of a device item by the device's type.
int TreeImageOfType(int32_t type);
// A device item may be dragged only when it is not a folder, does not hang
// directly under the video-server folder (video servers stay), has a device
// and that device is neither a video server nor of type 4.
bool CanDragTreeItem(bool isFolder, bool underServerFolder, const CIDevice* device);

// ---- sort keys (no device: key 0)

// The host as an IPv4 value, first number most significant.
uint32_t AddressSortKey(const CIDevice* device);
// The name's first character as a 16-bit code: names sort by it alone.
uint16_t NameSortKey(const CIDevice* device);

// "http://host:port" of a device's web page; empty when the host cannot
// stand in an address as a host (it would change where the page is).
QString DeviceWebPageUrl(const std::string& host, int32_t port);
// Opens the device's web page in the user's browser; nothing without a
// device or a usable address.
void OpenDeviceWebPage(const CIDevice* device);

}  // namespace vimra
