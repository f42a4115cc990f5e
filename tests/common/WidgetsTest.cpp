// The IPv4 address field: the value's byte order, what typing does, and
// that only the user's edits count as changes.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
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

// Typing "192.168.1.10" once gave 192.7.168.110: the dot behind a full
// number moved on a second time. A 0 clicked on kept its place in front of
// the digits typed after it.
TEST_F(IpAddressEditTest, TypedNumbersLandWhereTheyAreTyped) {
  edit_.SetAddress(0x0A141E28);  // 10.20.30.40
  edit_.Part(0)->setFocus();
  edit_.Part(0)->selectAll();
  Type("192.168.1");
  EXPECT_EQ(edit_.Text().toStdString(), "192.168.1.40");

  edit_.SetAddress(0);
  QTest::mouseClick(edit_.Part(2), Qt::LeftButton);
  ASSERT_EQ(QApplication::focusWidget(), edit_.Part(2));
  Type("123");
  EXPECT_EQ(edit_.Text().toStdString(), "0.0.123.0");
}

// A whole address typed or pasted into any of the four numbers, however
// that number was entered, is that address.
TEST_F(IpAddressEditTest, AWholeAddressTypedOrPastedIntoAnyNumberIsThatAddress) {
  enum Entry { kClickOnZero, kTypeOverSelection, kTypeAfterPartOfSelection, kPaste, kPasteFromMenu };
  for (int start = 0; start < 4; ++start) {
    for (Entry entry : {kClickOnZero, kTypeOverSelection, kTypeAfterPartOfSelection, kPaste, kPasteFromMenu}) {
      SCOPED_TRACE(testing::Message() << "number " << start << ", entry " << entry);
      // 0.0.0.0, 10.10.10.10 or 10.20.30.40
      edit_.SetAddress(entry == kClickOnZero ? 0 : entry == kTypeAfterPartOfSelection ? 0x0A0A0A0A : 0x0A141E28);
      QLineEdit* part = edit_.Part(start);
      QApplication::clipboard()->setText("192.168.1.10");
      switch (entry) {
        case kClickOnZero:
          QTest::mouseClick(part, Qt::LeftButton);
          Type("192.168.1.10");
          break;
        case kTypeOverSelection:
          part->setFocus();
          part->selectAll();
          Type("192.168.1.10");
          break;
        case kTypeAfterPartOfSelection:
          // The "0" of "10" chosen: the "1" stays in front.
          part->setFocus();
          part->setSelection(1, 1);
          Type("92.168.1.10");
          break;
        case kPaste:
          part->setFocus();
          QTest::keyClick(part, Qt::Key_V, Qt::ControlModifier);
          break;
        case kPasteFromMenu: {
          part->setFocus();
          QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, part->rect().center(),
                                      part->mapToGlobal(part->rect().center()));
          QApplication::sendEvent(part, &menuEvent);
          auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
          ASSERT_NE(menu, nullptr);
          QAction* paste = nullptr;
          for (QAction* action : menu->actions())
            if (action->text().startsWith(QLineEdit::tr("&Paste"))) paste = action;
          ASSERT_NE(paste, nullptr);
          paste->trigger();
          menu->close();
          break;
        }
      }
      EXPECT_EQ(edit_.Text().toStdString(), "192.168.1.10");
    }
  }
}

}  // namespace
}  // namespace vimra
