// PTZ by mouse drag: the direction rule, the commands, and the window with
// the mouse, the keyboard and the wheel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>

#include "CWindowScroller.h"
#include "PtzFakes.h"
#include "QtApp.h"
#include "ScrollerRules.h"

using namespace std::chrono_literals;

namespace vimra {
namespace {

using test::FakePtzDevice;
using test::FakePtzHost;
using Sent = FakePtzHost::Sent;

// Each case holds a drag offset, the player size and the expected direction: 0 dead zone, 1 up, 2
// down, 3 left, 4 right, -1 no change. The offset is vertical when |dy| x w / h >= |dx|. For
// example, (50, -25) on 200 x 100 gives 25 x 2 = 50, a tie, so up. Offsets of 16 on both axes stay
// in the dead zone, and 17 on one axis leaves it.
TEST(ScrollDirection, FollowsThePlayersDiagonals) {
  struct Case {
    int dx, dy, w, h;
    int32_t direction;
  };
  const Case cases[] = {
      {40, -25, 200, 100, 1},   // 25 x 2 = 50 >= 40: up
      {60, -25, 200, 100, 4},   // right
      {50, -25, 200, 100, 1},   // a tie is vertical
      {16, 16, 200, 100, 0},    // the dead zone
      {-16, -16, 200, 100, 0},  //
      {17, 0, 200, 100, 4},     // just out of it
      {0, 17, 200, 100, 2},     //
      {-60, 10, 200, 100, 3},   //
      {0, -17, 200, 100, 1},    //
      {30, 30, 100, 200, 4},    // a tall player: 30 x 0.5 < 30: right
      {40, 10, 200, 0, -1},     // no height: no change
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " on " << c.w << "x" << c.h);
    EXPECT_EQ(ScrollDirection(c.dx, c.dy, c.w, c.h), c.direction);
  }
}

class ScrollerRulesTest : public ::testing::Test {
 protected:
  // Devices 7 and 8 are both findable by ID. shown_ is read through a lambda, so a test can switch
  // the shown device midway.
  ScrollerRulesTest() {
    host_.devices[7] = &device_;
    host_.devices[8] = &other_;
  }
  FakePtzDevice device_{7};
  FakePtzDevice other_{8};
  CIDevice* shown_ = &device_;
  FakePtzHost host_;
  // Declared after host_ and shown_, so both exist when the rules are built; speed is always 31.
  ScrollerRules rules_{host_, [this] { return shown_; }, [] { return 31; }};
};

TEST_F(ScrollerRulesTest, ClicksTurnsAndTheEnd) {
  struct Step {
    // Each case feeds steps to fresh rules and compares every send. A click in motion stops it,
    // and a click outside motion sends a stop first. A turn while running sends a stop and then
    // the new direction with a 200 ms pause. A move into the dead zone sends only the stop.
    char what;  // 'm' move, 'c' click, 'e' end
    int dx = 0, dy = 0;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Sent> sent;
  };
  const Case cases[] = {
      {"right, then up while running",
       {{'m', 60, 0}, {'c'}, {'m', 0, -40}},
       {{7, 4, 31, 0ms}, {7, 0, 31, 0ms}, {7, 1, 31, 200ms}}},
      {"a click in the dead zone, then right",
       {{'c'}, {'m', 60, 0}},
       {{7, 0, 31, 0ms}, {7, 0, 31, 0ms}, {7, 4, 31, 200ms}}},
      {"back into the dead zone while running",
       {{'m', 60, 0}, {'c'}, {'m', 16, 16}},
       {{7, 4, 31, 0ms}, {7, 0, 31, 0ms}}},
      {"second click stops", {{'m', 60, 0}, {'c'}, {'c'}, {'m', 0, -40}, {'e'}}, {{7, 4, 31, 0ms}, {7, 0, 31, 0ms}}},
      {"the end of a running motion", {{'m', 60, 0}, {'c'}, {'e'}}, {{7, 4, 31, 0ms}, {7, 0, 31, 0ms}}},
      {"turning without a click sends nothing", {{'m', 60, 0}, {'m', 0, -40}, {'e'}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.sent.clear();
    // The rules are built fresh for each case so that no running state carries over from the case
    // before.
    ScrollerRules rules{host_, [this] { return shown_; }, [] { return 31; }};
    for (const Step& s : c.steps) {
      if (s.what == 'm') rules.UpdateDirection(s.dx, s.dy, 200, 100);
      if (s.what == 'c') rules.LeftButtonDown();
      if (s.what == 'e') rules.End();
    }
    EXPECT_EQ(host_.sent, c.sent);
  }
}

TEST_F(ScrollerRulesTest, TheStopGoesToTheDeviceThatMoves) {
  rules_.UpdateDirection(60, 0, 200, 100);
  rules_.LeftButtonDown();
  shown_ = &other_;  // the player shows another device meanwhile
  // The stop is sent to device 7, the one the motion started on, not to the device now shown.
  rules_.End();
  EXPECT_EQ(host_.sent, (std::vector<Sent>{{7, 4, 31, 0ms}, {7, 0, 31, 0ms}}));
}

TEST_F(ScrollerRulesTest, NothingWithoutAViewingDevice) {
  struct Case {
    const char* what;
    bool device;
    int viewOpen, viewing;
  };
  // In each case the device cannot take commands, so no step sends anything and the rules never
  // count as running.
  const Case cases[] = {{"no device", false, 1, 1}, {"no view link", true, 0, 1}, {"view off", true, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.sent.clear();
    shown_ = c.device ? &device_ : nullptr;
    device_.viewOpen = c.viewOpen;
    device_.viewing = c.viewing;
    ScrollerRules rules{host_, [this] { return shown_; }, [] { return 31; }};
    rules.UpdateDirection(60, 0, 200, 100);
    rules.LeftButtonDown();
    rules.UpdateDirection(0, -40, 200, 100);
    rules.End();
    EXPECT_TRUE(host_.sent.empty());
    EXPECT_FALSE(rules.Running());
  }
}

// ---- the window

class ScrollerWindowTest : public test::WithQtApp<QApplication> {
 protected:
  ScrollerWindowTest() {
    host_.devices[7] = &device_;
    // The player is 200 x 100 at (100, 100) and exposed before use, so mapToGlobal gives real
    // screen positions.
    player_.resize(200, 100);
    player_.move(100, 100);
    player_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&player_));
  }
  CWindowScroller* Open() {
    return CWindowScroller::Open(
        &player_, QPoint(100, 50), host_, [this] { return &device_; }, [] { return 31; });
  }
  // A move or press at (dx, dy) from the player's centre, as the grabbed
  // window gets it.
  void Mouse(CWindowScroller* w, QEvent::Type type, int dx, int dy, Qt::MouseButton button = Qt::NoButton) {
    // The offset is taken from the player's centre to a screen point and then into the scroller's
    // own coordinates, since the scroller is a separate window.
    const QPoint global = player_.mapToGlobal(QPoint(100 + dx, 50 + dy));
    QMouseEvent e(type, QPointF(w->mapFromGlobal(global)), QPointF(global), button,
                  type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }
  void Run(CWindowScroller* w) {  // into motion to the right
    Mouse(w, QEvent::MouseMove, 60, 0);
    Mouse(w, QEvent::MouseButtonPress, 60, 0, Qt::LeftButton);
  }

  FakePtzDevice device_{7};
  FakePtzHost host_;
  QWidget player_;
};

TEST_F(ScrollerWindowTest, OpensRoundAtTheCentreAndShowsTheDirection) {
  CWindowScroller* w = Open();
  EXPECT_EQ(CWindowScroller::Active(), w);
  // The window is 36 x 36 and its top-left corner sits 17 px left of and above the player's
  // centre.
  EXPECT_EQ(w->geometry(), QRect(player_.mapToGlobal(QPoint(100, 50)) - QPoint(17, 17), QSize(36, 36)));
  // (40, -25) is up because 25 x 2 = 50 >= 40; (60, -25) is right.
  Mouse(w, QEvent::MouseMove, 40, -25);
  EXPECT_EQ(w->Rules().Direction(), 1);
  EXPECT_EQ(w->cursor().bitmap().toImage(), ScrollerCursor(1).bitmap().toImage());
  Mouse(w, QEvent::MouseMove, 60, -25);
  EXPECT_EQ(w->Rules().Direction(), 4);
  const std::string dir = VIMRA_SCREENSHOT_DIR;
  w->grab().save(QString::fromStdString(dir + "/ptz_scroller.png"));
  // Five 32 x 32 cursors, each in a 34 px cell with a 1 px grey border; 5 x 34 = 170 px wide.
  QImage cursors(5 * 34, 34, QImage::Format_ARGB32);
  cursors.fill(Qt::gray);
  {
    QPainter p(&cursors);
    for (int d = 0; d <= 4; ++d) {
      const QCursor c = ScrollerCursor(d);
      QImage shape = c.bitmap().toImage().convertToFormat(QImage::Format_ARGB32);
      const QImage mask = c.mask().toImage();
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
          // Where the mask is 0 the pixel is transparent; otherwise a set bitmap bit is drawn
          // black and a clear bit white.
          if (!mask.pixelIndex(x, y))
            shape.setPixel(x, y, qRgba(0, 0, 0, 0));
          else
            shape.setPixel(x, y, shape.pixelIndex(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        }
      p.drawImage(d * 34 + 1, 1, shape);
    }
  }
  cursors.save(QString::fromStdString(dir + "/ptz_scroller_cursors.png"));
  // Moves without a click send no command.
  EXPECT_TRUE(host_.sent.empty());
  w->End();
}

TEST_F(ScrollerWindowTest, EveryLossOfTheMouseEndsItWithAStop) {
  struct Case {
    const char* what;
    std::function<void(CWindowScroller*)> lose;
  };
  // The filter counts wheel events that reach the player; the last check needs it to stay 0, since
  // the grabbing scroller takes the wheel.
  int wheelsAtPlayer = 0;
  struct WheelCounter : QObject {
    int* count;
    explicit WheelCounter(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Wheel) ++*count;
      return false;
    }
  } counter(&wheelsAtPlayer);
  player_.installEventFilter(&counter);
  const Case cases[] = {
      {"a key", [this](CWindowScroller*) { QTest::keyClick(&player_, Qt::Key_A); }},
      {"the wheel",  // it comes to the window, which holds the mouse
       [this](CWindowScroller* w) {
         QWheelEvent e(QPointF(10, 10), QPointF(player_.mapToGlobal(QPoint(10, 10))), QPoint(), QPoint(0, -120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
         QApplication::sendEvent(w, &e);
       }},
      {"leaving the player", [this](CWindowScroller* w) { Mouse(w, QEvent::MouseMove, 120, 0); }},
      {"the right button", [this](CWindowScroller* w) { Mouse(w, QEvent::MouseButtonPress, 60, 0, Qt::RightButton); }},
      {"the middle button",
       [this](CWindowScroller* w) { Mouse(w, QEvent::MouseButtonPress, 60, 0, Qt::MiddleButton); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.sent.clear();
    // QPointer becomes null once the window object is deleted, which the check below waits for.
    QPointer<CWindowScroller> w = Open();
    Run(w);
    c.lose(w);
    EXPECT_EQ(CWindowScroller::Active(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 2000);
    // Each way of losing the mouse ends the motion with exactly one stop, right after the motion.
    EXPECT_EQ(host_.sent, (std::vector<Sent>{{7, 4, 31, 0ms}, {7, 0, 31, 0ms}}));
  }
  EXPECT_EQ(wheelsAtPlayer, 0);
}

}  // namespace
}  // namespace vimra
