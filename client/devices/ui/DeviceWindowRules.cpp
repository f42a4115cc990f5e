/*
 * Pop-up menus for the device tree and list are built as MenuEntry data: each builder lists every
 * command with separators, removes those that do not apply to the item, and DropStraySeparators
 * tidies what is left, while missing rights only grey commands. The other functions answer one
 * question each about a device: its tree picture, whether it may be dragged, its sort keys and its
 * web address.
 */
#include "DeviceWindowRules.h"

#include <QDesktopServices>
#include <QUrl>
#include <algorithm>

#include "CIDevice.h"
#include "Util.h"

namespace vimra {

namespace {

// A sub-menu also has cmd 0; only its non-empty item list tells it from a separator.
MenuEntry Command(int cmd, bool enabled = true) { return MenuEntry{cmd, enabled, {}}; }
MenuEntry Separator() { return MenuEntry{}; }
bool IsSeparator(const MenuEntry& e) { return e.cmd == 0 && e.items.empty(); }

// Only top-level entries are searched, so commands inside the sort sub-menu are never removed.
void Remove(MenuEntries& entries, std::initializer_list<int> cmds) {
  std::erase_if(entries, [&](const MenuEntry& e) { return std::find(cmds.begin(), cmds.end(), e.cmd) != cmds.end(); });
  DropStraySeparators(entries);
}

}  // namespace

// Traced on the folder menu after its removals, [Sort, sep, Config, sep, sep]: the second of two
// adjacent separators is skipped in the loop and the trailing one popped afterwards, leaving
// [Sort, sep, Config]. A sub-menu entry counts as an item, not a separator.
void DropStraySeparators(MenuEntries& entries) {
  MenuEntries kept;
  for (const MenuEntry& e : entries) {
    if (IsSeparator(e) && (kept.empty() || IsSeparator(kept.back()))) continue;
    kept.push_back(e);
  }
  while (!kept.empty() && IsSeparator(kept.back())) kept.pop_back();
  entries = std::move(kept);
}

MenuEntries DeviceTreeMenu(TreeItemKind kind, bool mayConfigure) {
  MenuEntries menu{MenuEntry{0, true, {Command(ID_TREE_SORT_ADDRESS), Command(ID_TREE_SORT_NAME)}},
                   Separator(),
                   Command(ID_TREE_DEVICE_CONFIG, mayConfigure),
                   Separator(),
                   Command(ID_TREE_WEB_PAGE),
                   Separator(),
                   Command(ID_TREE_PLAYBACK)};
  if (kind == TreeItemKind::kFolder) Remove(menu, {ID_TREE_WEB_PAGE, ID_TREE_PLAYBACK});
  if (kind == TreeItemKind::kServer) Remove(menu, {ID_TREE_PLAYBACK});
  return menu;
}

MenuEntries DeviceListMenu(bool server, bool mayRecord, bool mayConfigure) {
  MenuEntries menu{Command(ID_LIST_START_RECORD, mayRecord),
                   Separator(),
                   Command(ID_LIST_STOP_RECORD, mayRecord),
                   Separator(),
                   Command(ID_LIST_DEVICE_CONFIG, mayConfigure),
                   Separator(),
                   Command(ID_LIST_WEB_PAGE),
                   Separator(),
                   Command(ID_LIST_PLAYBACK),
                   Separator(),
                   Command(ID_LIST_STOP_ALL_RECORD, mayRecord)};
  // A server row ends as [Config, sep, Web, sep, Stop All]; the two leading separators left by the
  // removed recording commands are dropped, and Stop All stays, greyed by mayRecord.
  if (server) Remove(menu, {ID_LIST_START_RECORD, ID_LIST_STOP_RECORD, ID_LIST_PLAYBACK});
  return menu;
}

// Tree and list commands of one meaning share a text; an unknown command gets an empty string.
const char* DeviceMenuText(int cmd) {
  switch (cmd) {
    case 0: return "Sort";
    case ID_TREE_SORT_ADDRESS: return "Sort by Address";
    case ID_TREE_SORT_NAME: return "Sort by Name";
    case ID_TREE_DEVICE_CONFIG:
    case ID_LIST_DEVICE_CONFIG: return "Device Configuration";
    case ID_TREE_WEB_PAGE:
    case ID_LIST_WEB_PAGE: return "Open Web Page";
    case ID_TREE_PLAYBACK:
    case ID_LIST_PLAYBACK: return "Record Playback";
    case ID_LIST_START_RECORD: return "Start Recording";
    case ID_LIST_STOP_RECORD: return "Stop Recording";
    case ID_LIST_STOP_ALL_RECORD: return "Stop All Recordings";
    default: return "";
  }
}

// The result indexes kTreeImageSkinItems; unlisted types fall back to image 0.
int TreeImageOfType(int32_t type) {
  switch (type) {
    case 1: return 1;
    case 2:
    case 3: return 2;
    case 4: return 7;
    default: return 0;
  }
}

bool CanDragTreeItem(bool isFolder, bool underServerFolder, const CIDevice* device) {
  if (isFolder || underServerFolder || !device) return false;
  const int32_t type = device->GetType();
  return type != kTypeDvs && type != 4;
}

uint32_t AddressSortKey(const CIDevice* device) { return device ? StringToIp(device->GetHost().c_str()) : 0; }

// Only the first UTF-16 unit counts, so "Gate" and "Garage" both key 0x47 and keep their earlier
// order under the stable sort; an empty name keys 0.
uint16_t NameSortKey(const CIDevice* device) {
  if (!device) return 0;
  const QString name = QString::fromStdString(device->GetName());
  return name.isEmpty() ? 0 : name.at(0).unicode();
}

QString DeviceWebPageUrl(const std::string& host, int32_t port) {
  QUrl url;
  url.setScheme("http");
  url.setHost(QString::fromStdString(host), QUrl::StrictMode);
  if (port > 0 && port <= 65535) url.setPort(port);
  if (!url.isValid() || url.host().isEmpty()) return QString();
  return url.toString();
}

void OpenDeviceWebPage(const CIDevice* device) {
  if (!device) return;
  const QString url = DeviceWebPageUrl(device->GetHost(), device->GetHttpPort());
  if (!url.isEmpty()) QDesktopServices::openUrl(QUrl(url));
}

}  // namespace vimra
