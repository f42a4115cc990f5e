// The IPv4 address field: the value's byte order, what typing does, and
// that only the user's edits count as changes.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "IpAddressEdit.h"
#include "QtApp.h"

namespace vimra {
namespace {

class IpAddressEditTest : public test::WithQtApp<QApplication> {
 protected:
  void SetUp() override {
    edit_.show();
    edit_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit_));
  }
  // Keys as the user types them, each to the number that has the focus.
  static void Type(const QString& keys) {
    for (QChar c : keys) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
  }
  IpAddressEdit edit_;
};

TEST_F(IpAddressEditTest, TheFirstNumberIsTheMostSignificantByte) {
  QSignalSpy edited(&edit_, &IpAddressEdit::edited);
  EXPECT_EQ(edit_.Text(), "0.0.0.0");
  edit_.SetAddress(0xC0A80114);
  EXPECT_EQ(edit_.Part(0)->text(), "192");
  EXPECT_EQ(edit_.Part(3)->text(), "20");
  EXPECT_EQ(edit_.Text(), "192.168.1.20");
  EXPECT_EQ(edit_.Address(), 0xC0A80114u);
  EXPECT_EQ(edited.count(), 0);
  // A blank number reads as 0.
  edit_.Part(2)->clear();
  EXPECT_EQ(edit_.Address(), 0xC0A80014u);
}

TEST_F(IpAddressEditTest, TypingMovesOnAtDotsAndFullNumbersAndClampsAt255) {
  QSignalSpy edited(&edit_, &IpAddressEdit::edited);
  for (int i = 0; i < 4; ++i) edit_.Part(i)->clear();
  edit_.Part(0)->setFocus();
  Type("10.0.300.4");
  EXPECT_EQ(edit_.Text(), "10.0.255.4");
  EXPECT_EQ(QApplication::focusWidget(), edit_.Part(3));
  EXPECT_GT(edited.count(), 0);
  // Back over an empty number to the one before.
  QTest::keyClick(edit_.Part(3), Qt::Key_Backspace);
  QTest::keyClick(edit_.Part(3), Qt::Key_Backspace);
  EXPECT_EQ(QApplication::focusWidget(), edit_.Part(2));

  QApplication::clipboard()->setText(" 172.16.5.9 ");
  QTest::keyClick(edit_.Part(0), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(edit_.Address(), 0xAC100509u);
}

}  // namespace
}  // namespace vimra
