// The main view's tab strip (its rules, then the window with a click and the
// pop-out button) and the pop-out window's states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "CGuiTabWnd.h"
#include "CPopWndPane.h"
#include "QtApp.h"
#include "TabStrip.h"

namespace vimra {
namespace {

// The strip's rules with the effects written down.
struct StripRig {
  std::vector<std::string> log;
  std::map<TabStrip::WindowId, bool> shown;
  TabStrip strip{TabStrip::Effects{[this](TabStrip::WindowId w, bool show) { shown[w] = show; },
                                   [this](TabStrip::WindowId w) { log.push_back("popout " + std::to_string(w)); },
                                   [this](int current, int clicked) {
                                     log.push_back("changed " + std::to_string(current) + " " +
                                                   std::to_string(clicked));
                                   },
                                   [] {}, [this](const std::string& caption) { log.push_back("title " + caption); }}};
  std::vector<TabStrip::WindowId> Windows() const {
    std::vector<TabStrip::WindowId> w;
    for (const auto& t : strip.Tabs()) w.push_back(t.window);
    return w;
  }
};

TEST(TabStrip, InsertAndRemoveAroundTheCurrentTab) {
  StripRig r;
  r.strip.AddTab(1, "screen", -1, -1);
  EXPECT_EQ(r.strip.Current(), 0);  // the first tab added becomes current
  EXPECT_TRUE(r.shown[1]);
  r.strip.AddTab(2, "state", -1, -1);
  r.strip.AddTab(3, "map", -1, -1);
  EXPECT_FALSE(r.shown[2]);  // later tabs start hidden
  EXPECT_EQ(r.strip.Current(), 0);

  r.strip.SelectTabAt(1);
  EXPECT_EQ(r.strip.Current(), 1);
  EXPECT_FALSE(r.shown[1]);
  EXPECT_TRUE(r.shown[2]);
  // Inserting at the current position moves the current index with its tab.
  r.strip.AddTab(4, "2", -1, 1);
  EXPECT_EQ(r.Windows(), (std::vector<TabStrip::WindowId>{1, 4, 2, 3}));
  EXPECT_EQ(r.strip.Current(), 2);
  // An index beyond the end appends.
  r.strip.AddTab(5, "web", -1, 99);
  EXPECT_EQ(r.Windows().back(), 5u);

  // Removing a tab before the current one keeps the current tab.
  r.strip.RemoveTabAt(1);
  EXPECT_EQ(r.strip.Current(), 1);
  EXPECT_EQ(r.strip.Tabs()[1].window, 2u);
  // Removing the current tab makes the one before it current, and shows it.
  r.strip.RemoveTab(2);
  EXPECT_EQ(r.strip.Current(), 0);
  EXPECT_TRUE(r.shown[1]);
  // Tab 0 stays current when tab 0 goes and tabs remain.
  r.strip.RemoveTabAt(0);
  EXPECT_EQ(r.strip.Current(), 0);
  EXPECT_TRUE(r.shown[3]);
  // One pop-out message per removed tab, in order; the removed window keeps
  // its visibility.
  EXPECT_EQ(r.log, (std::vector<std::string>{"popout 4", "popout 2", "popout 1"}));
  EXPECT_TRUE(r.shown[1]);

  // Indexes and windows that name no tab change nothing.
  r.strip.RemoveTabAt(7);
  r.strip.RemoveTab(42);
  r.strip.SelectTabAt(-1);
  r.strip.SetTabCaption(9, "x");
  EXPECT_EQ(r.log.size(), 3u);
  EXPECT_EQ(r.Windows(), (std::vector<TabStrip::WindowId>{3, 5}));

  // With every tab gone, the next one added is current again.
  r.strip.RemoveTab(3);
  r.strip.RemoveTab(5);
  EXPECT_EQ(r.strip.Current(), -1);
  r.strip.AddTab(6, "again", -1, -1);
  EXPECT_EQ(r.strip.Current(), 0);
}

TEST(TabStrip, PopOutButtonWorksWithThreeTabsOnly) {
  struct Case {
    int tabs, current;
    bool removed;
  };
  // One screen: four tabs, nothing. No screen: the device state and map tabs
  // go, the remote configuration tab (the third) never.
  for (const Case& c : {Case{4, 0, false}, Case{3, 0, true}, Case{3, 1, true}, Case{3, 2, false}, Case{2, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.tabs << " tabs, current " << c.current);
    StripRig r;
    for (int i = 0; i < c.tabs; ++i) r.strip.AddTab(10 + i, "t", -1, -1);
    r.strip.SelectTabAt(c.current);
    r.strip.OnPopOutButton();
    EXPECT_EQ(r.strip.Count(), c.removed ? c.tabs - 1 : c.tabs);
    EXPECT_EQ(r.log.size(), c.removed ? 1u : 0u);
  }
}

TEST(TabStrip, ClicksTellTheFrameFirstAndTabsAreMeasured) {
  StripRig r;
  r.strip.AddTab(1, "Video", -1, -1);
  r.strip.AddTab(2, "2", -1, -1);
  r.strip.Layout({0, 0, 500, 300}, [](const std::string& s) { return 6 * static_cast<int>(s.size()); });
  // w = caption + 15 + 16; the current tab reaches 10 pixels further.
  EXPECT_EQ(r.strip.Tabs()[0].rect, (PaneRect{5, -1, 30 + 31 + 10 - 1, 19}));
  EXPECT_EQ(r.strip.Tabs()[1].rect, (PaneRect{4 + 61 + 1, -1, 6 + 31 - 1, 19}));
  EXPECT_EQ(r.strip.TabAt(70, 5), 0);  // the current tab reaches over the next
  EXPECT_EQ(r.strip.TabAt(80, 5), 1);
  EXPECT_EQ(r.strip.TabAt(80, 40), -1);

  r.strip.ClickTab(1);
  r.strip.ClickTab(1);  // the current tab again: the frame still hears of it
  EXPECT_EQ(r.log, (std::vector<std::string>{"changed 0 1", "title 2", "changed 1 1", "title 2"}));
  EXPECT_EQ(r.strip.Current(), 1);
  EXPECT_TRUE(r.strip.tabClicked);

  r.strip.stripPosition = 1;
  r.strip.Layout({0, 0, 500, 300}, [](const std::string&) { return 10; });
  EXPECT_EQ(r.strip.Tabs()[0].rect.y, 300 - 22);
  EXPECT_EQ(r.strip.Tabs()[0].rect.height, 19);
}

class TabWindows : public test::WithQtApp<QApplication> {};

TEST_F(TabWindows, StripOverTheCurrentWindowAndThePopOutButton) {
  QWidget top;
  top.resize(600, 400);
  auto* tabs = new CGuiTabWnd(&top);
  tabs->setGeometry(0, 0, 600, 400);
  std::vector<std::pair<uint32_t, std::pair<uintptr_t, intptr_t>>> frame;
  tabs->SetFrameSender([&](uint32_t m, uintptr_t w, intptr_t l) { frame.push_back({m, {w, l}}); });
  tabs->SetMainWindowSender([&](uint32_t m, uintptr_t w, intptr_t l) { frame.push_back({m, {w, l}}); });
  QWidget a, b, c;
  tabs->AddTab(&a, "Video Surveillance", -1);
  tabs->AddTab(&b, "Device State", -1);
  tabs->AddTab(&c, "E-map", -1);
  top.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
  EXPECT_EQ(a.parentWidget(), tabs);
  EXPECT_TRUE(a.isVisible());
  EXPECT_FALSE(b.isVisible());
  EXPECT_EQ(a.geometry(), QRect(0, 21, 600, 379));  // below the 21-pixel strip

  // A click on the second tab: the main window hears of it, then it shows.
  tabs->LayoutTabs();
  const PaneRect second = tabs->Strip().Tabs()[1].rect;
  QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(second.x + second.width - 3, second.y + 8));
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_EQ(frame[0].first, WM_SCREEN_TAB_CHANGED);
  EXPECT_EQ(frame[0].second, (std::pair<uintptr_t, intptr_t>{0, 1}));
  EXPECT_TRUE(b.isVisible());
  EXPECT_FALSE(a.isVisible());
  EXPECT_EQ(top.windowTitle(), "Device State");

  // The pop-out button at the strip's right end takes the current tab out.
  tabs->grab();  // a paint places the button
  const QRect button = tabs->PopOutButtonRect();
  EXPECT_EQ(button, QRect(600 - 15, 4, 14, 14));
  QTest::mouseClick(tabs, Qt::LeftButton, {}, button.center());
  ASSERT_EQ(frame.size(), 2u);
  EXPECT_EQ(frame[1].first, WM_TAB_POPOUT);
  EXPECT_EQ(frame[1].second.first, reinterpret_cast<uintptr_t>(&b));
  EXPECT_EQ(tabs->Count(), 2);
  EXPECT_EQ(tabs->Current(), 0);
  EXPECT_TRUE(a.isVisible());
  tabs->RemoveTab(&a);
  tabs->RemoveTab(&c);
  a.setParent(nullptr);
  c.setParent(nullptr);
}

TEST_F(TabWindows, PopOutWindowStates) {
  std::vector<std::pair<std::string, uintptr_t>> frame;
  CPopWndPane pop;
  pop.SetFrameSenders(
      [&](uint32_t, uintptr_t w, intptr_t) {
        frame.push_back({"sent", w});
      },
      [&](uint32_t, uintptr_t w, intptr_t) {
        frame.push_back({"posted", w});
      });
  EXPECT_EQ(pop.minimumSize(), QSize(800, 600));
  QWidget pane, map;

  // Showing a window; a second window gives the first back.
  pop.PutWindow(&pane);
  pop.show();
  EXPECT_EQ(pane.parentWidget(), &pop);
  EXPECT_TRUE(pane.isVisible());
  EXPECT_EQ(pane.geometry(), pop.rect());
  pop.resize(1000, 700);
  EXPECT_EQ(pane.size(), QSize(1000, 700));
  pop.PutWindow(&map);
  EXPECT_EQ(frame, (std::vector<std::pair<std::string, uintptr_t>>{{"posted", reinterpret_cast<uintptr_t>(&pane)}}));

  // Closing gives the window back and hides.
  pop.shown = true;
  EXPECT_FALSE(pop.close());  // the window hides itself, it never goes
  EXPECT_FALSE(pop.isVisible());
  EXPECT_FALSE(pop.shown);
  EXPECT_EQ(pop.HostedWindow(), nullptr);
  EXPECT_EQ(frame.back(), (std::pair<std::string, uintptr_t>{"posted", reinterpret_cast<uintptr_t>(&map)}));

  // Full screen: the primary screen covered, closing does nothing; leaving
  // full screen hides the window and sends the window back.
  frame.clear();
  pop.PutWindow(&pane);
  pop.show();
  pop.FullScreenOn();
  EXPECT_TRUE(pop.IsFullScreen());
  EXPECT_TRUE(pop.isVisible());
  EXPECT_TRUE(pop.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(pop.geometry().size(), QGuiApplication::primaryScreen()->geometry().size());
  pop.close();
  EXPECT_TRUE(pop.isVisible());
  EXPECT_EQ(pop.HostedWindow(), &pane);
  EXPECT_TRUE(frame.empty());
  pop.FullScreenOff();
  EXPECT_FALSE(pop.IsFullScreen());
  EXPECT_FALSE(pop.isVisible());
  EXPECT_FALSE(pop.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(frame, (std::vector<std::pair<std::string, uintptr_t>>{{"sent", reinterpret_cast<uintptr_t>(&pane)}}));
  pop.FullScreenOff();  // not in full screen: nothing
  EXPECT_EQ(frame.size(), 1u);
  pane.setParent(nullptr);
  map.setParent(nullptr);
}

}  // namespace
}  // namespace vimra
