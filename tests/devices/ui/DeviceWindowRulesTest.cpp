// The device windows' rules without widgets: menus trimmed by item kind
// and greyed by rights, item pictures, the drag rule and the sort keys.
#include <gtest/gtest.h>

#include "CIDevice.h"
#include "DeviceWindowRules.h"

namespace vimra {
namespace {

// "cmd" for an enabled command, "(cmd)" for a greyed one, "-" for a
// separator, "[...]" for a sub-menu.
std::string Show(const MenuEntries& entries) {
  std::string out;
  for (const MenuEntry& e : entries) {
    if (!out.empty()) out += " ";
    if (!e.items.empty()) {
      out += "[" + Show(e.items) + "]";
    } else if (e.cmd == 0) {
      out += "-";
    } else {
      out += e.enabled ? std::to_string(e.cmd) : "(" + std::to_string(e.cmd) + ")";
    }
  }
  return out;
}

TEST(DeviceWindowRules, TreeMenuIsTrimmedByItemKindAndGreyedWithoutTheRight) {
  struct Case {
    TreeItemKind kind;
    bool mayConfigure;
    std::string menu;
  } cases[] = {
      {TreeItemKind::kFolder, true, "[32993 32994] - 32884"},
      {TreeItemKind::kServer, true, "[32993 32994] - 32884 - 32904"},
      {TreeItemKind::kDevice, true, "[32993 32994] - 32884 - 32904 - 32985"},
      {TreeItemKind::kDevice, false, "[32993 32994] - (32884) - 32904 - 32985"},
      {TreeItemKind::kFolder, false, "[32993 32994] - (32884)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(DeviceTreeMenu(c.kind, c.mayConfigure)), c.menu);
}

TEST(DeviceWindowRules, ListMenuIsTrimmedForServersAndGreyedByRights) {
  struct Case {
    bool server, mayRecord, mayConfigure;
    std::string menu;
  } cases[] = {
      {false, true, true, "32973 - 32974 - 32977 - 32979 - 32986 - 32975"},
      {false, false, true, "(32973) - (32974) - 32977 - 32979 - 32986 - (32975)"},
      {false, true, false, "32973 - 32974 - (32977) - 32979 - 32986 - 32975"},
      {true, true, true, "32977 - 32979 - 32975"},
      {true, false, false, "(32977) - 32979 - (32975)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Show(DeviceListMenu(c.server, c.mayRecord, c.mayConfigure)), c.menu);
}

TEST(DeviceWindowRules, PicturesAndTheDragRuleFollowTheDeviceType) {
  EXPECT_EQ(TreeImageOfType(1), 1);
  EXPECT_EQ(TreeImageOfType(2), 2);
  EXPECT_EQ(TreeImageOfType(3), 2);
  EXPECT_EQ(TreeImageOfType(4), 7);
  EXPECT_EQ(TreeImageOfType(9), 0);

  CDVS server;
  CChannel channel;
  CIPCamera camera;
  EXPECT_FALSE(CanDragTreeItem(true, false, nullptr));   // a folder
  EXPECT_FALSE(CanDragTreeItem(false, true, &server));   // a video server
  EXPECT_FALSE(CanDragTreeItem(false, false, &server));  // a video server elsewhere
  EXPECT_FALSE(CanDragTreeItem(false, false, nullptr));  // an item without a device
  EXPECT_TRUE(CanDragTreeItem(false, false, &channel));
  EXPECT_TRUE(CanDragTreeItem(false, false, &camera));
}

TEST(DeviceWindowRules, AddressesCompareAsUnsignedValues) {
  CIPCamera low, high;
  low.SetHost("10.0.0.1");
  high.SetHost("200.0.0.1");
  EXPECT_LT(AddressSortKey(&low), AddressSortKey(&high));  // 200.x is negative as a signed value
  EXPECT_EQ(AddressSortKey(nullptr), 0u);

  CIPCamera named;
  named.SetName("Ärmel");
  EXPECT_EQ(NameSortKey(&named), 0xC4);  // the character, not its first UTF-8 byte
}

TEST(DeviceWindowRules, TheWebPageAddressKeepsTheHostAHost) {
  EXPECT_EQ(DeviceWebPageUrl("10.0.0.5", 80).toStdString(), "http://10.0.0.5:80");
  EXPECT_EQ(DeviceWebPageUrl("cam.example", 6554).toStdString(), "http://cam.example:6554");
  for (const char* host : {"evil.example/x", "user@evil.example", "", "a b"})
    EXPECT_EQ(DeviceWebPageUrl(host, 80).toStdString(), "") << host;
}

}  // namespace
}  // namespace vimra
