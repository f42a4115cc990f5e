// The PTZ bar: its rules driven directly, then the widget with the mouse.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <filesystem>

#include "CPTZBar.h"
#include "CUniButton.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "PtzBarRules.h"
#include "PtzFakes.h"
#include "QtApp.h"
#include "TestSupport.h"

namespace vimra {
namespace {

using test::FakePtzDevice;
using test::FakePtzHost;

class PtzBarRulesTest : public ::testing::Test {
 protected:
  PtzBarRulesTest() {
    // The selected device and the id map are set apart, so a test can change the selection or drop
    // a device from the map without touching the other.
    host_.selected = &device_;
    host_.devices[7] = &device_;
    host_.devices[8] = &other_;
    // Speed index 15 gives speed 31, the parameter that every direction command below carries.
    rules_.SpeedSelected(15);
  }
  FakePtzDevice device_{7};
  FakePtzDevice other_{8};
  FakePtzHost host_;
  PtzBarRules rules_{host_};
};

TEST_F(PtzBarRulesTest, PressSendsTheButtonsCodeAndReleaseStops) {
  // Centre is skipped here because it toggles on each press instead of sending on press and
  // stopping on release.
  for (const PtzButtonInfo& b : kPtzButtons) {
    if (b.control == ptzbar::kCentre) continue;
    SCOPED_TRACE(b.control);
    host_.sent.clear();
    rules_.ButtonDown(b.control);
    rules_.ButtonUp(b.control);
    // Each press sends its button's code to device 7 at speed 31, and the release sends code 0,
    // the stop, at the same speed.
    EXPECT_EQ(host_.sent, (std::vector<FakePtzHost::Sent>{{7, b.code, 31, {}}, {7, 0, 31, {}}}));
  }
}

TEST_F(PtzBarRulesTest, CentreTogglesAndItsReleaseSendsNothing) {
  rules_.ButtonDown(ptzbar::kCentre);
  rules_.ButtonUp(ptzbar::kCentre);
  rules_.ButtonDown(ptzbar::kCentre);
  rules_.ButtonUp(ptzbar::kCentre);
  // The first click sends 18 and the second 19; neither release adds a command.
  EXPECT_EQ(host_.Commands(), (std::vector<int32_t>{18, 19}));
}

TEST_F(PtzBarRulesTest, DoubleClickSendsThePressOnceAndTwoStops) {
  rules_.ButtonDown(ptzbar::kLeft);
  rules_.ButtonUp(ptzbar::kLeft);
  rules_.ButtonUp(ptzbar::kLeft);  // the second click reports only its release
  // Only one press reaches the rules, yet each of the two releases sends its own stop, so the
  // commands are 3, 0, 0.
  EXPECT_EQ(host_.Commands(), (std::vector<int32_t>{3, 0, 0}));
}

TEST_F(PtzBarRulesTest, ReleaseGoesToThePressedDeviceLookedUpAgain) {
  rules_.ButtonDown(ptzbar::kUp);
  host_.selected = &other_;  // another player chosen while the button is held
  rules_.ButtonUp(ptzbar::kUp);
  // The stop still goes to device 7, the device recorded at the press, not to the newly selected
  // 8.
  EXPECT_EQ(host_.sent, (std::vector<FakePtzHost::Sent>{{7, 1, 31, {}}, {7, 0, 31, {}}}));

  host_.sent.clear();
  host_.selected = &device_;
  rules_.ButtonDown(ptzbar::kUp);
  host_.devices.erase(7);  // deleted meanwhile
  rules_.ButtonUp(ptzbar::kUp);
  // The press is sent, but the release finds no device 7 in the map and sends nothing.
  EXPECT_EQ(host_.Commands(), std::vector<int32_t>{1});
}

TEST_F(PtzBarRulesTest, NothingGoesToADeviceThatCannotTakeCommands) {
  struct Case {
    const char* what;
    bool selected;
    int viewOpen;
    int32_t state;
  };
  // Each case breaks one condition: no selection, a closed live view (viewOpen 0), or a state
  // other than playing.
  const Case cases[] = {
      {"no device", false, 1, kStatePlaying},
      {"no live-view link", true, 0, kStatePlaying},
      {"still connecting", true, 1, kStateConnecting},
      {"lost", true, 1, kStateLost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.sent.clear();
    host_.picture.clear();
    host_.selected = c.selected ? &device_ : nullptr;
    device_.viewOpen = c.viewOpen;
    device_.state = c.state;
    rules_.ButtonDown(ptzbar::kUp);
    rules_.ButtonUp(ptzbar::kUp);
    rules_.Preset(ptzbar::kCallPreset, 5);
    rules_.ImageSliders(1, 2, 3);
    rules_.DefaultImage();
    // Refreshing needs only a connected stream, so with viewOpen 0 and a playing state it would
    // send a get. It is called only for the states that are not playing, where it must send
    // nothing.
    if (c.state != kStatePlaying) rules_.RefreshImageSliders(host_.selected, true);
    EXPECT_TRUE(host_.sent.empty());
    EXPECT_TRUE(host_.picture.empty());
  }
}

TEST_F(PtzBarRulesTest, SpeedPresetsAndPictureValues) {
  // Pairs of list index and resulting speed: the lowest, the middle one the fixture uses, and the
  // highest.
  const std::pair<int, int32_t> speeds[] = {{0, 1}, {15, 31}, {31, 63}};
  for (auto [index, speed] : speeds) {
    rules_.SpeedSelected(index);
    EXPECT_EQ(rules_.Speed(), speed);
  }
  host_.sent.clear();
  rules_.Preset(ptzbar::kCallPreset, 5);
  rules_.Preset(ptzbar::kClearPreset, 6);
  rules_.Preset(ptzbar::kSetPreset, 7);
  // Call, clear and set send codes 15, 16 and 17, each with the preset number as its parameter.
  EXPECT_EQ(host_.sent, (std::vector<FakePtzHost::Sent>{{7, 15, 5, {}}, {7, 16, 6, {}}, {7, 17, 7, {}}}));

  int sliders[3] = {};
  // setSliders receives the picture values read back from the device after a default.
  rules_.setSliders = [&](int b, int c, int s) { sliders[0] = b, sliders[1] = c, sliders[2] = s; };
  rules_.ImageSliders(10, 20, 30);
  rules_.DefaultImage();
  // A slider change sends set with the three values and a trailing 0. The default sends set with
  // zeros and a trailing 1, then a get, and the answer to that get sets the sliders.
  EXPECT_EQ(host_.picture, (std::vector<std::string>{"set 10 20 30 0", "set 0 0 0 1", "get"}));
  // 40 and 60 are the brightness and saturation read back; the widget test shows 50 for contrast.
  EXPECT_EQ(sliders[0], 40);
  EXPECT_EQ(sliders[2], 60);

  host_.picture.clear();
  rules_.RefreshImageSliders(&device_, false);  // bar hidden
  EXPECT_TRUE(host_.picture.empty());
  device_.viewOpen = 0;  // refreshing needs only the connected stream
  rules_.RefreshImageSliders(&device_, true);
  EXPECT_EQ(host_.picture, std::vector<std::string>{"get"});
}

TEST(PtzBarPresetNumber, ParsesUnsignedNumbersOnly) {
  // Surrounding spaces are allowed. 4294967295, the largest uint32_t, passes, while one more
  // overflows and fails. Empty, signed and trailing-letter texts fail too.
  const std::pair<const char*, int64_t> cases[] = {
      {"5", 5}, {" 12 ", 12}, {"4294967295", 4294967295LL}, {"4294967296", -1}, {"", -1}, {"-1", -1}, {"1a", -1},
  };
  // A want of -1 marks text that must be rejected; otherwise want is the expected number.
  for (auto [text, want] : cases) {
    SCOPED_TRACE(text);
    // n starts at 99 and is checked only when the parse succeeds, so nothing is assumed about it
    // after a rejection.
    uint32_t n = 99;
    EXPECT_EQ(PtzBarRules::ParsePresetNumber(text, &n), want >= 0);
    if (want >= 0) { EXPECT_EQ(n, static_cast<uint32_t>(want)); }
  }
}

TEST(UniButtonShape, CutsTheWhiteGroundByShapeKind) {
  // 'W' pure white, 'k' dark, 't' transparent (laid on white: white).
  const std::vector<std::string> picture = {
      "WWkWW",  //
      "WkkkW",  //
      "kkWkk",  //
      "WkkkW",  //
      "tWkWt",  //
  };
  // ARGB32, so the 't' pixels can be fully transparent.
  QImage img(5, 5, QImage::Format_ARGB32);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const char c = picture[static_cast<size_t>(y)][static_cast<size_t>(x)];
      img.setPixel(x, y, c == 'W' ? qRgb(255, 255, 255) : c == 't' ? qRgba(0, 0, 0, 0) : qRgb(20, 30, 40));
    }
  // Expected masks, with X for a cut pixel. Kind 0 cuts nothing, and of these kinds only 3 also
  // cuts the enclosed white centre.
  const std::pair<int, std::vector<std::string>> cases[] = {
      // columns: from the top to the middle row, from the bottom to below it
      {1, {"XX.XX", "X...X", ".....", "X...X", "XX.XX"}},
      // rows: from the left to the middle column, from the right to beyond it
      {2, {"XX.XX", "X...X", ".....", "X...X", "XX.XX"}},
      {3, {"XX.XX", "X...X", "..X..", "X...X", "XX.XX"}},
      {0, {".....", ".....", ".....", ".....", "....."}},
  };
  for (const auto& [kind, want] : cases) {
    SCOPED_TRACE(kind);
    // The mask is row-major with one byte per pixel at index y * 5 + x, nonzero where the ground
    // is cut away.
    const std::vector<uint8_t> cut = UniButtonCutAway(img, kind);
    std::vector<std::string> got(5, std::string(5, '.'));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x)
        if (cut[static_cast<size_t>(y * 5 + x)]) got[static_cast<size_t>(y)][static_cast<size_t>(x)] = 'X';
    EXPECT_EQ(got, want);
  }
  // Where the kinds differ: a white pixel inside the shape, reached from no edge.
  QImage ring(5, 5, QImage::Format_RGB32);
  // A dark image with two white pixels: (2,0) on the top edge and (2,2) enclosed by dark.
  ring.fill(qRgb(20, 30, 40));
  ring.setPixel(2, 2, qRgb(255, 255, 255));
  ring.setPixel(2, 0, qRgb(255, 255, 255));
  EXPECT_EQ(UniButtonCutAway(ring, 1)[2 * 5 + 2], 0);  // column 2 stops at row 1
  EXPECT_EQ(UniButtonCutAway(ring, 1)[0 * 5 + 2], 1);
  EXPECT_EQ(UniButtonCutAway(ring, 2)[0 * 5 + 2], 0);  // row 0 starts dark at both edges
  // Kind 3 cuts the enclosed white pixel, which neither the column scan nor the row scan reaches.
  EXPECT_EQ(UniButtonCutAway(ring, 3)[2 * 5 + 2], 1);
}

// ---- the widget

class PtzBarWidgetTest : public test::WithQtApp<QApplication> {
 protected:
  // The bar is shown and exposed before any test, so mouse events reach buttons that are already
  // laid out.
  PtzBarWidgetTest() {
    host_.selected = &device_;
    host_.devices[7] = &device_;
    bar_.resize(260, 600);
    bar_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&bar_));
  }
  // Button-local coordinates, as the QTest mouse calls on that button expect.
  QPoint Centre(int control) { return bar_.Button(control)->rect().center(); }

  FakePtzDevice device_{7};
  FakePtzHost host_;
  CPTZBar bar_{host_, nullptr};
};

TEST_F(PtzBarWidgetTest, ButtonsSendWhileHeldAndStopWhereverReleased) {
  CUniButton* up = bar_.Button(ptzbar::kUp);
  QTest::mousePress(up, Qt::LeftButton, {}, Centre(ptzbar::kUp));
  EXPECT_TRUE(up->IsPressed());
  QTest::mouseRelease(up, Qt::LeftButton, {}, QPoint(200, 300));  // far outside
  // The release lands outside the button and the stop is still sent.
  EXPECT_EQ(host_.sent, (std::vector<FakePtzHost::Sent>{{7, 1, 31, {}}, {7, 0, 31, {}}}));

  host_.sent.clear();
  CUniButton* left = bar_.Button(ptzbar::kLeft);
  QTest::mousePress(left, Qt::LeftButton, {}, Centre(ptzbar::kLeft));
  QTest::mouseRelease(left, Qt::LeftButton, {}, Centre(ptzbar::kLeft));
  // The double-click event is built and sent by hand in place of a second press, then its release
  // follows, matching the rules test's double click.
  QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(Centre(ptzbar::kLeft)),
                     QPointF(left->mapToGlobal(Centre(ptzbar::kLeft))), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(left, &second);
  QTest::mouseRelease(left, Qt::LeftButton, {}, Centre(ptzbar::kLeft));
  // The double click does not send the press again, and each of the two releases sends a stop.
  EXPECT_EQ(host_.Commands(), (std::vector<int32_t>{3, 0, 0}));

  host_.sent.clear();
  QTest::mouseClick(bar_.Button(ptzbar::kCentre), Qt::LeftButton, {}, Centre(ptzbar::kCentre));
  QTest::mouseClick(bar_.Button(ptzbar::kCentre), Qt::LeftButton, {}, Centre(ptzbar::kCentre));
  EXPECT_EQ(host_.Commands(), (std::vector<int32_t>{18, 19}));

  // The round picture's white corner is not part of the button.
  host_.sent.clear();
  // Point (1,1) lies in the round picture's white corner, which is cut away, so the click sends
  // nothing.
  QTest::mouseClick(bar_.Button(ptzbar::kUpLeft), Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_TRUE(host_.sent.empty());
  // (15,15) lies inside the shape, so it sends the up-left code 5 and then the stop.
  QTest::mouseClick(bar_.Button(ptzbar::kUpLeft), Qt::LeftButton, {}, QPoint(15, 15));
  EXPECT_EQ(host_.Commands(), (std::vector<int32_t>{5, 0}));
}

TEST_F(PtzBarWidgetTest, SpeedPresetAndSliders) {
  // Index 31, the last entry, gives speed 63, as in the rules test.
  bar_.SpeedList()->setCurrentIndex(31);
  EXPECT_EQ(bar_.Speed(), 63);
  bar_.PresetField()->setText("5");
  // The button found by this object name sends code 15, the call, with preset 5 from the field.
  QTest::mouseClick(bar_.findChild<QPushButton*>("ctrl1110"), Qt::LeftButton);
  EXPECT_EQ(host_.sent, (std::vector<FakePtzHost::Sent>{{7, 15, 5, {}}}));

  bar_.Slider(0)->setValue(200);
  // Only brightness changed; 96 and 112 are the other two sliders' values as the bar starts.
  EXPECT_EQ(host_.picture, (std::vector<std::string>{"set 200 96 112 0"}));
  host_.picture.clear();
  // The default button: set with zeros and a trailing 1, then a get that reads the values back.
  QTest::mouseClick(bar_.findChild<QPushButton*>("ctrl1609"), Qt::LeftButton);
  EXPECT_EQ(host_.picture, (std::vector<std::string>{"set 0 0 0 1", "get"}));
  EXPECT_EQ(bar_.Slider(0)->value(), 40);  // read back, and not sent again
  EXPECT_EQ(bar_.Slider(1)->value(), 50);
  EXPECT_EQ(bar_.Slider(2)->value(), 60);

  const std::string dir = VIMRA_SCREENSHOT_DIR;
  // A picture of the bar kept for inspection; nothing is compared with it.
  bar_.grab().save(QString::fromStdString(dir + "/ptz_bar.png"));
}

TEST_F(PtzBarWidgetTest, ScrollsOnlyWhenLowerThanItsContent) {
  EXPECT_FALSE(bar_.Scroller()->verticalScrollBar()->isVisible());
  bar_.resize(260, 300);
  // Retried for up to two seconds, because the scroll bar appears only once the resize has been
  // laid out.
  QTRY_VERIFY_WITH_TIMEOUT(bar_.Scroller()->verticalScrollBar()->isVisible(), 2000);
  // The scroll range equals the part of the fixed content height that does not fit: kContentHeight
  // minus 300.
  EXPECT_EQ(bar_.Scroller()->verticalScrollBar()->maximum(), CPTZBar::kContentHeight - 300);
  const std::string dir = VIMRA_SCREENSHOT_DIR;
  bar_.grab().save(QString::fromStdString(dir + "/ptz_bar_scrolled.png"));
}

}  // namespace
}  // namespace vimra

namespace vimra {
namespace {

// The bar's texts: built-in English, Chinese from the language file the
// client ships, and English again after a switch back.
class PtzBarLanguageTest : public test::WithQtApp<QApplication> {
 protected:
  // The language is reset first so that no selection from another test carries over. The shipped
  // program files supply the Chinese language file.
  void SetUp() override {
    lang::ResetLanguageForTest();
    ASSERT_TRUE(test::ShipProgramFiles(home_.path(), "client_files"));
  }
  void TearDown() override { lang::ResetLanguageForTest(); }
  // Collects eight labels, the four preset and default buttons, and five tool tips, in the order
  // of the expected lists below.
  static std::vector<QString> Texts(const CPTZBar& bar) {
    std::vector<QString> out;
    for (int id : {1209, 1210, 1211, 1212, 1213, 1214, 1215, 1216})
      out.push_back(bar.findChild<QLabel*>(QString("ctrl%1").arg(id))->text());
    for (int id : {ptzbar::kCallPreset, ptzbar::kClearPreset, ptzbar::kSetPreset, ptzbar::kDefault})
      out.push_back(bar.findChild<QPushButton*>(QString("ctrl%1").arg(id))->text());
    for (int id : {ptzbar::kUp, ptzbar::kUpLeft, ptzbar::kZoomIn, ptzbar::kIrisSmaller, ptzbar::kCentre})
      out.push_back(bar.Button(id)->toolTip());
    return out;
  }
  static void Shot(CPTZBar& bar, const char* name) {
    // Resized to the whole content height, so the picture shows every control without scrolling.
    bar.resize(240, CPTZBar::kContentHeight);
    bar.show();
    bar.grab().save(QString(VIMRA_SCREENSHOT_DIR) + "/" + name);
  }

  test::TempHome home_;
  test::FakePtzHost host_;
};

TEST_F(PtzBarLanguageTest, TextsAndTipsFollowTheLanguage) {
  const std::vector<QString> english = {"Zoom",     "Focus",      "Iris",    "Speed",        "Preset", "Brightness",
                                        "Contrast", "Saturation", "Call",    "Clear",        "Set",    "Default",
                                        "Up",       "Up-left",    "Zoom in", "Iris smaller", "Centre"};
  const std::vector<QString> chinese = {"变倍", "聚焦", "光圈", "速度", "预置点", "亮度", "对比度", "饱和度", "调用",
                                        "清除", "设置", "默认", "上",   "左上",   "伸",   "小",     "中"};
  CPTZBar bar(host_, nullptr);
  EXPECT_EQ(Texts(bar), english);
  Shot(bar, "ptz_bar_en.png");

  ASSERT_EQ(lang::SelectLanguage(2052), 1);
  // TranslateDialog renews the texts of a bar that already exists. A bar created after the switch
  // shows Chinese without it, as opened checks.
  lang::TranslateDialog(&bar, 250);
  EXPECT_EQ(Texts(bar), chinese);
  CPTZBar opened(host_, nullptr);  // a bar made in Chinese
  EXPECT_EQ(Texts(opened), chinese);
  Shot(bar, "ptz_bar_zh.png");

  // Switching back to 1033 and translating again must restore the built-in English texts.
  ASSERT_EQ(lang::SelectLanguage(1033), 1);
  lang::TranslateDialog(&bar, 250);
  EXPECT_EQ(Texts(bar), english);
}

TEST_F(PtzBarLanguageTest, EveryControlLiesInsideTheContent) {
  CPTZBar bar(host_, nullptr);
  QWidget* content = bar.Scroller()->widget();
  // Only direct children of the content widget are checked, since deeper children are placed
  // relative to their own parents.
  for (QWidget* w : content->findChildren<QWidget*>()) {
    if (w->parentWidget() != content) continue;
    // QRect bottom and right are inclusive, hence the minus one: a control may reach the last row
    // and column but not pass them.
    EXPECT_LE(w->geometry().bottom(), CPTZBar::kContentHeight - 1) << w->objectName().toStdString();
    EXPECT_LE(w->geometry().right(), content->minimumWidth() - 1) << w->objectName().toStdString();
  }
}

}  // namespace
}  // namespace vimra
