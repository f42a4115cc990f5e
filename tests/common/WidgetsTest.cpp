// The IPv4 address field: the value's byte order, what typing does, and
// that only the user's edits count as changes.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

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

// With 127.0.0.1 in the field, a click just after "127" and typing
// 192.168.1.10 gave 127.168.1.10: the digits typed behind the full number
// were dropped. Wherever the click puts the cursor, a whole dotted address
// typed there is that address, and digits typed at the end of a full
// number go on into the next number. A click between "1" and "27" and
// typing 10.0.0.5 then gave 110.0.0.5: the "1" left of the cursor was
// taken in front of the typed address although "27" stayed behind it.
// With the cursor at the end of any number but the first, the typed
// address got that number's digits in front: 127.0.0.1 with the cursor
// behind the last "1" and 10.0.0.5 typed gave 110.0.0.5.
TEST_F(IpAddressEditTest, TypingAfterAClickGivesWhatWasTyped) {
  struct Case {
    const char* shown;
    int part;
    int cursor;  // where the click leaves the cursor in that number
    const char* typed;
    const char* result;
  };
  const Case cases[] = {
      {"127.0.0.1", 0, 3, "192.168.1.10", "192.168.1.10"},  // just after "127"
      {"127.0.0.1", 0, 1, "192.168.1.10", "192.168.1.10"},  // inside "127"
      {"127.0.0.1", 0, 0, "192.168.1.10", "192.168.1.10"},  // in front of "127"
      {"127.0.0.1", 1, 1, "192.168.1.10", "192.168.1.10"},  // after the second number
      {"127.0.0.1", 3, 0, "192.168.1.10", "192.168.1.10"},  // in front of the last one
      {"10.20.30.40", 2, 2, "172.16.5.9", "172.16.5.9"},
      {"127.0.0.1", 0, 1, "10.0.0.5", "10.0.0.5"},  // between "1" and "27"
      {"127.0.0.1", 0, 2, "10.0.0.5", "10.0.0.5"},
      {"10.20.30.40", 1, 1, "10.0.0.5", "10.0.0.5"},  // "210.0.0.5" would be an address too
      {"192.168.100.200", 2, 1, "1.2.3.4", "1.2.3.4"},
      {"1.0.0.0", 0, 1, "92.168.1.10", "192.168.1.10"},  // at the end: the number goes on
      {"127.0.0.1", 0, 3, "5", "127.5.0.1"},             // a full number: the digit goes on
      {"127.0.0.1", 0, 3, "55.3", "127.55.3.1"},
      {"192.168.100.200", 1, 3, "7", "192.168.7.200"},
      {"192.168.100.200", 2, 0, "9", "192.168.100.200"},  // in front of a full number: no room
      {"10.20.30.40", 0, 2, "5", "105.20.30.40"},         // room left: the number grows
      {"127.0.0.1", 3, 1, "10.0.0.5", "10.0.0.5"},        // behind the last "1"
      {"10.0.0.5", 3, 1, "10.0.0.5", "10.0.0.5"},         // "510" would be clamped to 255
      {"10.20.30.40", 1, 2, "1.2.3.4", "1.2.3.4"},        // behind "20"
      {"10.20.30.40", 2, 2, "1.2.3.4", "1.2.3.4"},        // behind "30"
      {"127.0.0.1", 0, 3, "45", "127.45.0.1"},
      {"10.20.30.4", 3, 1, "5", "10.20.30.45"},  // at the end of a later number the digit goes in
      {"10.20.30.40", 1, 2, "5", "10.205.30.40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shown << ", number " << c.part << " at " << c.cursor << ", typed " << c.typed);
    std::array<int, 4> n{};
    ASSERT_EQ(std::sscanf(c.shown, "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]), 4);
    edit_.SetAddress(static_cast<uint32_t>(n[0] << 24 | n[1] << 16 | n[2] << 8 | n[3]));
    QLineEdit* part = edit_.Part(c.part);
    // Click where the cursor lands at that position, as the user does.
    std::optional<QPoint> at;
    for (int x = 0; x < part->width() && !at; ++x)
      if (part->cursorPositionAt(QPoint(x, part->height() / 2)) == c.cursor) at = QPoint(x, part->height() / 2);
    ASSERT_TRUE(at.has_value());
    QTest::mouseClick(part, Qt::LeftButton, {}, *at);
    ASSERT_EQ(QApplication::focusWidget(), part);
    ASSERT_EQ(part->cursorPosition(), c.cursor);
    ASSERT_FALSE(part->hasSelectedText());
    Type(c.typed);
    EXPECT_EQ(edit_.Text().toStdString(), c.result);
  }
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
      std::string expected = "192.168.1.10";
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
          // The "0" of "10" chosen: in the first number the "1" stays in
          // front; in a later one it is the old address's, and the typed
          // digits are the whole address.
          part->setFocus();
          part->setSelection(1, 1);
          Type("92.168.1.10");
          if (start > 0) expected = "92.168.1.10";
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
      EXPECT_EQ(edit_.Text().toStdString(), expected);
    }
  }
}

}  // namespace
}  // namespace vimra
