// The add-device dialog as the user drives it: the type and channel lists,
// the host and relay fields, OK's checks with the focus on the field at
// fault, and what it looks like.
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "CAddDev.h"
#include "ConfigFixture.h"
#include "IpAddressEdit.h"

namespace vimra {
namespace {

// Builds on ConfigTest, which provides store_, shown_ (messages shown), AddCamera and Screenshot.
class AddDevTest : public test::ConfigTest {
 protected:
  // Looks up a dialog control by its numeric ID and casts it. A missing or mistyped control fails
  // the check with the ID but still returns null.
  template <typename W>
  W* Get(CAddDev& dlg, int id) {
    auto* w = qobject_cast<W*>(dlg.Control(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  // A user's choice in a list.
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  // Turns the store's integer answer into the bool that NameFree expects.
  NameFree Free() {
    return [this](const std::string& n) { return store_->IsDeviceNameFree(n) != 0; };
  }
};

TEST_F(AddDevTest, ServerThenCameraThenServerAgainSelectsFourChannels) {
  store_->TakeDeviceId();
  store_->TakeDeviceId();
  // The counter is passed in after two IDs have been taken, and the default name checked below
  // shows 2.
  CAddDev dlg(store_->DeviceIdCounter(), Free());
  auto* type = Get<QComboBox>(dlg, 1071);
  auto* channels = Get<QComboBox>(dlg, 1076);
  EXPECT_EQ(Get<QLineEdit>(dlg, 1078)->text(), "devide 2");
  EXPECT_EQ(channels->currentText(), "4");
  EXPECT_TRUE(channels->isEnabled());
  EXPECT_FALSE(Get<QComboBox>(dlg, 1075)->isVisibleTo(&dlg));  // the unused transfer type

  Choose(channels, 1);
  EXPECT_EQ(dlg.Form().Values().channelCount, 2);
  // Switching to type 1 disables the channel list and resets it to index 0. Switching back
  // re-enables it with " 4" selected, leading space included, which yields 4 channels on OK.
  Choose(type, 1);
  EXPECT_FALSE(channels->isEnabled());
  EXPECT_EQ(channels->currentIndex(), 0);
  Choose(type, 0);
  EXPECT_TRUE(channels->isEnabled());
  EXPECT_EQ(channels->currentText(), " 4");

  dlg.OnOk();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(dlg.Values().type, kTypeDvs);
  EXPECT_EQ(dlg.Values().channelCount, 4);
  // Untouched address fields give 0.0.0.0; ports keep 554.
  EXPECT_EQ(HostText(dlg.Values().host.hostKind, dlg.Values().host.ip, dlg.Values().host.domain), "0.0.0.0");
  EXPECT_EQ(dlg.Values().rtspPort, 554u);
}

// The relay fields stay disabled until the relay box is ticked. Radio 1154 enables the domain
// field and disables address edit 1074. A relay port of 65536, beyond 16 bits, is still accepted.
TEST_F(AddDevTest, RelayFieldsFollowTheCheckBoxAndTakeAnyUnsignedPort) {
  CAddDev dlg(0, Free());
  auto* relay = Get<QAbstractButton>(dlg, 1155);
  auto* relayIp = Get<IpAddressEdit>(dlg, 1077);
  auto* relayDomain = Get<QLineEdit>(dlg, 1269);
  auto* relayPort = Get<QLineEdit>(dlg, 1104);
  auto* domain = Get<QLineEdit>(dlg, 1025);
  for (QWidget* w :
       {static_cast<QWidget*>(relayIp), static_cast<QWidget*>(relayDomain), static_cast<QWidget*>(relayPort),
        dlg.Control(1158), dlg.Control(1166), static_cast<QWidget*>(domain)})
    EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(Get<QRadioButton>(dlg, 1158)->isChecked());

  Get<QRadioButton>(dlg, 1154)->click();
  EXPECT_TRUE(domain->isEnabled());
  EXPECT_FALSE(Get<IpAddressEdit>(dlg, 1074)->isEnabled());
  domain->setText("cam.example.com");
  relay->click();
  EXPECT_TRUE(relayIp->isEnabled() && relayDomain->isEnabled() && relayPort->isEnabled());
  relayIp->SetAddress(0x0A000001);
  relayPort->setText("65536");
  dlg.OnOk();
  ASSERT_EQ(dlg.result(), QDialog::Accepted) << (shown_.empty() ? "" : shown_[0]);
  EXPECT_EQ(dlg.Values().relayPort, 65536u);
  EXPECT_TRUE(dlg.Values().host.relayOn);
  EXPECT_EQ(dlg.Values().host.relayIp, 0x0A000001u);
  EXPECT_EQ(dlg.Values().host.domain, "cam.example.com");
}

// The window must be active, because Qt reports hasFocus only for widgets in the active window.
TEST_F(AddDevTest, RefusedFieldsKeepTheDialogOpenWithTheFocusWhereTheRuleSays) {
  AddCamera("Yard");
  CAddDev dlg(1, Free());
  dlg.show();
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
  auto* name = Get<QLineEdit>(dlg, 1078);
  auto* user = Get<QLineEdit>(dlg, 1087);
  EXPECT_EQ(user->maxLength(), 31);
  EXPECT_EQ(Get<QLineEdit>(dlg, 1119)->maxLength(), 63);
  EXPECT_EQ(Get<QLineEdit>(dlg, 1119)->echoMode(), QLineEdit::Password);

  // A ':' in the user name is refused. The dialog stays open, and the focus moves to the user
  // field with its whole text selected.
  user->setText("ad:min");
  name->setFocus();
  dlg.OnOk();
  EXPECT_EQ(shown_, std::vector<std::string>{"\"Illegal character :\""});
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(user->hasFocus());
  EXPECT_EQ(user->selectedText(), "ad:min");

  // A taken name leaves the focus where it was.
  user->setText("admin");
  name->setText("Yard");
  dlg.OnOk();
  EXPECT_EQ(shown_.back(), "This device name already exists");
  EXPECT_TRUE(user->hasFocus());
  EXPECT_TRUE(dlg.isVisible());
}

TEST_F(AddDevTest, LooksLikeAnAddDeviceDialog) {
  // Fills the domain and relay fields so the screenshot shows them; the only check is that the
  // dialog is wider than 250 pixels.
  CAddDev dlg(3, Free());
  Get<QRadioButton>(dlg, 1154)->click();
  Get<QLineEdit>(dlg, 1025)->setText("gate.example.com");
  Get<QAbstractButton>(dlg, 1155)->click();
  Get<IpAddressEdit>(dlg, 1077)->SetAddress(0xC0A80002);
  dlg.show();
  const QImage image = Screenshot(&dlg, "add_device_dialog");
  EXPECT_GT(image.width(), 250);
}

}  // namespace
}  // namespace vimra
