// The grid of one screen with recording stand-in devices: starting a view
// in a player in its four situations, the stream each layout draws, drops
// and moves, and the context menu's greying by rights.
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

#include "CVideoPane.h"
#include "ClientFixture.h"
#include "DeviceDrag.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "LiveViewFakes.h"
#include "LiveViewMessages.h"
#include "UserRight.h"

namespace vimra {
namespace {

class Pane : public test::TwoPanes {
 protected:
  static std::string Start(CVideoPlayer* p, int count) {
    return "StartView " + std::to_string(p->DisplayHandle()) + " " + std::to_string(count);
  }
  static std::string Wnd(const char* call, CVideoPlayer* p) {
    return std::string(call) + " " + std::to_string(p ? p->DisplayHandle() : 0);
  }
  // The same bytes as a drag of this program's device tree, in a data
  // object of another program.
  static std::unique_ptr<QMimeData> ForeignDrag(uint32_t id) {
    auto data = std::make_unique<QMimeData>();
    data->setData(kDeviceDragMimeType, EncodeDeviceDrag(id));
    return data;
  }
};

TEST_F(Pane, StartLiveViewInItsSituations) {
  CVideoPane& pane = *panes_[0];
  CVideoPane& other = *panes_[1];
  ASSERT_EQ(pane.PaneCount(), 9);
  EXPECT_EQ(pane.SelectedPlayer(), pane.PlayerInCell(0));
  EXPECT_EQ(pane.StartLiveView(nullptr, pane.PlayerInCell(0)), 0);
  EXPECT_EQ(pane.StartLiveView(gate_, nullptr), 0);

  // An empty player: the view starts there, with the pane count, and the
  // device learns its screen.
  CVideoPlayer* p2 = pane.PlayerInCell(2);
  ASSERT_EQ(pane.StartLiveView(gate_, p2), 1);
  EXPECT_EQ(gate_->calls, std::vector<std::string>{Start(p2, 9)});
  EXPECT_EQ(p2->Device(), gate_);
  EXPECT_EQ(p2->Bar()->Text(), "Gate");
  EXPECT_EQ(gate_->GetViewTag(), 0);

  // Already shown in this pane: the two players swap cells, nothing restarts.
  gate_->calls.clear();
  CVideoPlayer* p5 = pane.PlayerInCell(5);
  const QRect cell5 = p5->geometry();
  ASSERT_EQ(pane.StartLiveView(gate_, p5), 1);
  EXPECT_TRUE(gate_->calls.empty());
  EXPECT_EQ(pane.PlayerInCell(5), p2);
  EXPECT_EQ(pane.PlayerInCell(2), p5);
  EXPECT_EQ(p2->geometry(), cell5);
  EXPECT_EQ(pane.SelectedPlayer(), p5);

  // Shown on another screen: that player empties and the picture moves.
  CVideoPlayer* q = other.PlayerInCell(0);
  ASSERT_EQ(other.StartLiveView(hall_, q), 1);
  EXPECT_EQ(hall_->GetViewTag(), 1);
  hall_->calls.clear();
  CVideoPlayer* p0 = pane.PlayerInCell(0);
  ASSERT_EQ(pane.StartLiveView(hall_, p0), 1);
  EXPECT_EQ(q->Device(), nullptr);
  EXPECT_EQ(p0->Device(), hall_);
  EXPECT_EQ(hall_->calls, std::vector<std::string>{Start(p0, 9)});
  EXPECT_EQ(hall_->GetViewTag(), 0);

  // A player that shows another device: that view stops first...
  auto* yard = host_.Add(std::make_unique<test::FakeCamera>(30, "Yard"));
  hall_->calls.clear();
  ASSERT_EQ(pane.StartLiveView(yard, p0), 1);
  EXPECT_EQ(hall_->calls, std::vector<std::string>{"StopView"});
  EXPECT_EQ(yard->calls, std::vector<std::string>{Start(p0, 9)});
  EXPECT_EQ(p0->Device(), yard);

  // ...unless the user may not stop it: then nothing changes at all, also
  // not on the screen that shows the dropped device.
  auto* dock = host_.Add(std::make_unique<test::FakeCamera>(60, "Dock"));
  ASSERT_EQ(other.StartLiveView(dock, q), 1);
  yard->calls.clear();
  dock->calls.clear();
  messages_.clear();
  SetRights(kAllRights & ~RightStopVideo);
  EXPECT_EQ(pane.StartLiveView(dock, p0), 0);
  EXPECT_EQ(messages_, std::vector<std::string>{lang::GetLangString(191)});
  EXPECT_EQ(p0->Device(), yard);
  EXPECT_EQ(q->Device(), dock);
  EXPECT_TRUE(yard->calls.empty());
  EXPECT_TRUE(dock->calls.empty());
  // An empty player needs no stop.
  EXPECT_EQ(pane.StartLiveView(dock, pane.PlayerInCell(3)), 1);
  EXPECT_EQ(q->Device(), nullptr);
}

TEST_F(Pane, StopLiveViewNeedsTheRightAndEmptiesThePlayer) {
  CVideoPane& pane = *panes_[0];
  CVideoPlayer* p = pane.PlayerInCell(4);
  ASSERT_EQ(pane.StartLiveView(gate_, p), 1);
  gate_->calls.clear();
  SetRights(kAllRights & ~RightStopVideo);
  pane.OnPlayerMessage(WM_BAR_STOPVIEW, gate_->GetID(), 0);
  EXPECT_EQ(messages_, std::vector<std::string>{lang::GetLangString(191)});
  EXPECT_EQ(p->Device(), gate_);
  SetRights(kAllRights);
  pane.OnPlayerMessage(WM_BAR_STOPVIEW, gate_->GetID(), 0);
  EXPECT_EQ(gate_->calls, std::vector<std::string>{"StopView"});
  EXPECT_EQ(p->Device(), nullptr);
  EXPECT_EQ(p->Bar()->Text(), "");
}

TEST_F(Pane, BarButtonsAndTheStateText) {
  CVideoPane& pane = *panes_[0];
  pane.resize(700, 500);
  pane.show();
  CVideoPlayer* p = pane.PlayerInCell(0);
  CPlayerBar* bar = p->Bar();
  const QPoint stop = bar->Button(0).rect.center();
  const QPoint record = bar->Button(1).rect.center();
  // Without a device the bar sends nothing.
  bar->MouseDown(stop);
  bar->MouseUp(stop);
  ASSERT_EQ(pane.StartLiveView(gate_, p), 1);
  gate_->calls.clear();

  // Pressed, moved out and released elsewhere: the stop still goes out, also
  // for a device whose view is not open; the other buttons need an open view.
  gate_->viewOpen = false;
  bar->MouseDown(record);
  bar->MouseUp(QPoint(300, 10));
  EXPECT_TRUE(gate_->calls.empty());
  bar->MouseMove(stop);
  bar->MouseDown(stop);
  bar->MouseMove(QPoint(300, 10), /*leftHeld=*/true);
  bar->MouseUp(QPoint(300, 10));
  EXPECT_EQ(gate_->calls, std::vector<std::string>{"StopView"});
  EXPECT_EQ(p->Device(), nullptr);

  // The display child writes the state of the view link over its middle.
  auto darkInMiddle = [p] {
    const QImage shot = p->Display()->grab().toImage();
    int dark = 0;
    for (int y = shot.height() / 2; y < shot.height() / 2 + 14; ++y)
      for (int x = shot.width() / 2 - 40; x < shot.width() / 2 + 60; ++x) dark += qGray(shot.pixel(x, y)) < 100;
    return dark;
  };
  ASSERT_EQ(pane.StartLiveView(gate_, p), 1);
  EXPECT_EQ(darkInMiddle(), 0);  // playing, no picture yet: plain
  gate_->state = kStateRefused;
  p->RefreshPlayerState(gate_);
  EXPECT_GT(darkInMiddle(), 10);  // "Wrong user name or password"
  test::SaveScreenshot(p, "player_refused");
}

TEST_F(Pane, EachLayoutDrawsItsStream) {
  // The device views its second stream and records its first.
  auto* cam = host_.Add(std::make_unique<test::FakeCamera>(40, "Lobby", /*play=*/1, /*rec=*/0));
  CVideoPane& pane = *panes_[0];
  pane.SetLayout(16);
  CVideoPlayer* p = pane.PlayerInCell(0);
  ASSERT_EQ(pane.StartLiveView(cam, p), 1);
  cam->calls.clear();

  // A double click maximises the player, which then shows the first stream:
  // the record link draws into it.
  pane.OnPlayerMessage(WM_PLAYER_DBLCLK, static_cast<uintptr_t>(p->Index()), 0);
  EXPECT_TRUE(pane.IsMaximised());
  EXPECT_EQ(p->geometry(), pane.rect());
  EXPECT_TRUE(pane.PlayerInCell(1)->isHidden());
  EXPECT_EQ(cam->calls, (std::vector<std::string>{Wnd("SetViewWnd", nullptr), Wnd("SetRecordWnd", p)}));
  // A second one returns to 16 panes and to the view link.
  cam->calls.clear();
  pane.OnPlayerMessage(WM_PLAYER_DBLCLK, static_cast<uintptr_t>(p->Index()), 0);
  EXPECT_FALSE(pane.IsMaximised());
  EXPECT_FALSE(pane.PlayerInCell(15)->isHidden());
  EXPECT_TRUE(pane.PlayerInCell(16)->isHidden());
  EXPECT_EQ(cam->calls, (std::vector<std::string>{Wnd("SetRecordWnd", nullptr), Wnd("SetViewWnd", p)}));

  // 4 panes: the first stream; a device that views and records the first
  // stream keeps its window.
  cam->calls.clear();
  ASSERT_EQ(pane.StartLiveView(gate_, pane.PlayerInCell(1)), 1);
  gate_->calls.clear();
  pane.SetLayout(4);
  EXPECT_EQ(cam->calls, (std::vector<std::string>{Wnd("SetViewWnd", nullptr), Wnd("SetRecordWnd", p)}));
  EXPECT_TRUE(gate_->calls.empty());
  // A new view in a 1-pane layout is started with the count 1, in a
  // maximised player with 1 as well.
  pane.SetLayout(1);
  ASSERT_EQ(pane.StartLiveView(hall_, pane.PlayerInCell(0)), 1);
  EXPECT_EQ(hall_->calls.back(), Start(pane.PlayerInCell(0), 1));
}

TEST_F(Pane, DropsAreTakenOnlyFromThisProgramAndNotDuringPatrol) {
  CVideoPane& pane = *panes_[0];
  CVideoPlayer* p = pane.PlayerInCell(1);
  auto dvs = std::make_unique<test::FakeCamera>(50, "Server");
  dvs->SetType(1);  // a video server
  host_.Add(std::move(dvs));
  const std::unique_ptr<QMimeData> gate(NewDeviceDragData(10));
  const std::unique_ptr<QMimeData> unknown(NewDeviceDragData(70));
  const std::unique_ptr<QMimeData> server(NewDeviceDragData(50));
  EXPECT_TRUE(p->AcceptsDrag(gate.get()));
  EXPECT_FALSE(p->AcceptsDrag(ForeignDrag(10).get()));
  EXPECT_FALSE(p->AcceptsDrag(unknown.get()));
  EXPECT_FALSE(p->AcceptsDrag(server.get()));

  // A real drop event of another program's drag is refused and starts
  // nothing.
  pane.show();
  const auto foreign = ForeignDrag(10);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, foreign.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(p, &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_EQ(p->Device(), nullptr);
  EXPECT_TRUE(gate_->calls.empty());

  // During patrol play the drop is refused with text 211.
  host_.patrol = true;
  EXPECT_FALSE(p->Drop(gate.get()));
  EXPECT_EQ(messages_, std::vector<std::string>{lang::GetLangString(211)});
  EXPECT_EQ(p->Device(), nullptr);
  host_.patrol = false;
  EXPECT_TRUE(p->Drop(gate.get()));
  EXPECT_EQ(p->Device(), gate_);
}

TEST_F(Pane, PlayersMoveByDraggingOnlyWhilePatrolIsNotRunning) {
  CVideoPane& pane = *panes_[0];
  CVideoPlayer* a = pane.PlayerInCell(0);
  CVideoPlayer* b = pane.PlayerInCell(4);
  const QPoint overB = b->geometry().center();
  // Free play: a click starts a move, the release over another cell swaps.
  pane.OnPlayerMessage(WM_PLAYER_CLICK, static_cast<uintptr_t>(a->Index()), 0);
  ASSERT_TRUE(pane.IsDragging());
  pane.OnDragRelease(overB);
  EXPECT_FALSE(pane.IsDragging());
  EXPECT_EQ(pane.PlayerInCell(4), a);
  // Leaving the pane cancels.
  pane.OnPlayerMessage(WM_PLAYER_CLICK, static_cast<uintptr_t>(a->Index()), 0);
  pane.OnDragMove(QPoint(-5, 10));
  EXPECT_FALSE(pane.IsDragging());

  // Patrol running: no move.
  host_.patrol = true;
  pane.OnPlayerMessage(WM_PLAYER_CLICK, static_cast<uintptr_t>(a->Index()), 0);
  EXPECT_FALSE(pane.IsDragging());
  // Paused: a drop beyond the group's members keeps the move going; one on
  // a member's cell swaps and saves the group's order.
  host_.paused = true;
  host_.groupMembers = 2;
  pane.OnPlayerMessage(WM_PLAYER_CLICK, static_cast<uintptr_t>(a->Index()), 0);
  pane.OnDragRelease(pane.PlayerInCell(7)->geometry().center());
  EXPECT_TRUE(pane.IsDragging());
  pane.OnDragRelease(pane.PlayerInCell(1)->geometry().center());
  EXPECT_FALSE(pane.IsDragging());
  EXPECT_EQ(pane.PlayerInCell(1), a);
  EXPECT_EQ(host_.calls, std::vector<std::string>{"SaveGroupOrder"});
}

TEST_F(Pane, ContextMenuGreysWhatTheRightsForbid) {
  auto enabled = [](QMenu* menu) {
    std::map<int, bool> state;
    for (QAction* a : menu->actions()) {
      const QVariant id = a->property(lang::kCmdIdProperty);
      if (id.isValid()) state[id.toInt()] = a->isEnabled();
      if (a->menu()) state[0] = a->isEnabled();  // the split-screen pop-up
    }
    return state;
  };
  CVideoPane& pane = *panes_[0];
  ASSERT_EQ(pane.StartLiveView(gate_, pane.PlayerInCell(0)), 1);
  struct Case {
    const char* name;
    uint32_t rights;
    bool withDevice;
    std::map<int, bool> expected;
  };
  const Case cases[] = {
      {"all rights",
       kAllRights,
       true,
       {{32907, true}, {32914, true}, {32916, true}, {32910, true}, {32912, true}, {32909, true}, {0, true}}},
      {"no rights",
       0,
       true,
       {{32907, false}, {32914, false}, {32916, false}, {32910, false}, {32912, false}, {32909, false}, {0, false}}},
      {"stop and layout only",
       RightStopVideo | RightLayout,
       true,
       {{32907, true}, {32914, false}, {32909, true}, {0, true}}},
      {"an empty player",
       kAllRights,
       false,
       {{32907, false}, {32914, false}, {32916, false}, {32910, false}, {32912, false}, {32909, true}, {0, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRights(c.rights);
    std::unique_ptr<QMenu> menu(pane.BuildContextMenu(pane.PlayerInCell(c.withDevice ? 0 : 1)));
    const auto state = enabled(menu.get());
    for (const auto& [id, on] : c.expected) EXPECT_EQ(state.at(id), on) << id;
  }
  EXPECT_TRUE(messages_.empty());  // greyed without a message

  // Full screen is for screen 0's pane, except in patrol play.
  SetRights(kAllRights);
  std::unique_ptr<QMenu> screen0(pane.BuildContextMenu(pane.PlayerInCell(0)));
  std::unique_ptr<QMenu> screen1(panes_[1]->BuildContextMenu(panes_[1]->PlayerInCell(0)));
  EXPECT_TRUE(enabled(screen0.get()).at(32939));
  EXPECT_FALSE(enabled(screen1.get()).at(32939));
  host_.patrol = true;
  std::unique_ptr<QMenu> patrol(panes_[1]->BuildContextMenu(panes_[1]->PlayerInCell(0)));
  EXPECT_TRUE(enabled(patrol.get()).at(32939));
  EXPECT_EQ(patrol->actions().front()->text().toStdString(), lang::GetLangString(248));

  // Checked: the current layout.
  for (QAction* a : screen0->actions()) {
    if (!a->menu()) continue;
    for (QAction* item : a->menu()->actions())
      EXPECT_EQ(item->isChecked(), item->property(lang::kCmdIdProperty).toInt() == 32927);
  }
}

}  // namespace
}  // namespace vimra
