// Talk that the stream library ends, through the main frame and the real
// library against the device simulator: the pane's talk button goes off and
// the user is told why. Before, the button stayed on for a talk that had
// ended.
#include <QApplication>
#include <QMimeData>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "CMainFrame.h"
#include "CVideoPane.h"
#include "ClientFixture.h"
#include "DevSim.h"
#include "DeviceDrag.h"
#include "DeviceFakes.h"
#include "LangPack.h"
#include "LiveViewMessages.h"
#include "MediaStreamer.h"
#include "NoTimers.h"
#include "Vidlink.h"

namespace vimra {
namespace {

// Talk notices the library has given, posted or not yet handled.
std::atomic<int> g_talkNotices{0};

int CountingStatusCallback(OVNET_HANDLE handle, int32_t evtClass, int32_t value, uintptr_t userValue) {
  if (evtClass == OVNET_EVT_TALK) ++g_talkNotices;
  return DeviceStatusCallback(handle, evtClass, value, userValue);
}

class FrameTalk : public test::ClientDbTest {
 protected:
  static void SetUpTestSuite() {
    OVNET_Startup(0, 0, &CountingStatusCallback, 0);
    OVNET_SetWaitTime(5, -1, 1);
  }
  static void TearDownTestSuite() { OVNET_Cleanup(); }
  FrameOptions Options() {
    FrameOptions o;
    o.timers = &timers_;
    o.searchPort = 0;
    return o;
  }

  // The simulator's camera "Gate" playing in the first pane of a main
  // frame; the frame goes before the simulator.
  struct GateRig {
    devsim::DevSim sim{SimOptions()};
    std::unique_ptr<CMainFrame> frame;
    CIPCamera* gate = nullptr;
    CVideoPane* pane = nullptr;
    bool TalkButton() const { return pane->PlayerInCell(0)->Bar()->Button(kTalkButton).state; }
    static devsim::DevSimOptions SimOptions() {
      devsim::DevSimOptions options;
      options.audio = "";
      return options;
    }
  };
  void Open(GateRig& rig) {
    rig.sim.SetStreamerFactory(devsim::MediaStreamerFactory(rig.sim));
    ASSERT_TRUE(rig.sim.Start());
    rig.frame = std::make_unique<CMainFrame>(Options());
    ASSERT_EQ(rig.frame->OnCreate(), 0);
    rig.gate = new CIPCamera(test::SimulatorCamera(rig.frame->Devices().TakeDeviceId(), "Gate", rig.sim.Port()));
    ASSERT_EQ(rig.frame->Devices().InsertDevice(rig.gate), 1);
    rig.pane = rig.frame->Screens().panes[0];
    std::unique_ptr<QMimeData> drag(NewDeviceDragData(rig.gate->GetID()));
    ASSERT_TRUE(rig.pane->PlayerInCell(0)->Drop(drag.get()));
  }

  static constexpr int kTalkButton = 4;
  test::NoTimers timers_;
};

TEST_F(FrameTalk, TalkThatEndsTurnsItsButtonOffAndSaysWhy) {
  struct Case {
    const char* name;
    const char* speaker;  // VIMRA_AUDIO: "null" is no sound device
    bool hangUp;          // talk goes on, then the device closes the talk connection
    uint32_t text;
  };
  const Case cases[] = {
      {"no sound device", "null", false, 1740},
      {"the device closes the talk", nullptr, true, 1741},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    test::TempDir dir;
    test::ScopedEnv speaker("VIMRA_AUDIO", c.speaker ? c.speaker : ("file:" + dir.file("speaker.wav")).c_str());
    test::ScopedEnv mic("VIMRA_AUDIO_IN", ("file:" + test::DataFile("audio_8k.wav")).c_str());
    GateRig rig;
    ASSERT_NO_FATAL_FAILURE(Open(rig));
    devsim::DevSim& sim = rig.sim;
    CMainFrame& frame = *rig.frame;
    CIPCamera* gate = rig.gate;
    CVideoPane* pane = rig.pane;
    auto talkButton = [&] { return rig.TalkButton(); };

    pane->OnPlayerMessage(WM_BAR_TALK, gate->GetID(), 0);
    ASSERT_EQ(pane->TalkDevice(), gate);
    ASSERT_TRUE(talkButton());
    if (c.hangUp) {
      ASSERT_TRUE(sim.WaitForTalk([](const devsim::TalkReport& t) { return t.packets >= 3; }, 20000));
      EXPECT_TRUE(messages_.empty());
      sim.UpdateOptions([](devsim::DevSimOptions& o) { o.talkFault = devsim::TalkFault::kClose; });
      sim.HangUpTalk();
    }
    ASSERT_TRUE(test::ProcessUntil([&] { return !messages_.empty(); }));
    EXPECT_EQ(messages_, std::vector<std::string>{lang::LangFormat(c.text, "%s", "Gate")});
    EXPECT_FALSE(talkButton());
    EXPECT_EQ(pane->TalkDevice(), nullptr);
    EXPECT_EQ(gate->IsTalking(), 0);
    // The picture plays on.
    EXPECT_EQ(pane->PlayerInCell(0)->Device(), gate);
    frame.CloseForShutdown();
  }
}

// A talk notice still on its way when the user turns the talk off and on
// again belongs to the talk that was turned off: the new talk goes on, and
// nothing is said. A notice of the new talk still ends it. Before, the late
// notice ended the new talk and told the user it had stopped.
TEST_F(FrameTalk, ANoticeOfATalkTurnedOffLeavesTheNextTalkOn) {
  test::TempDir dir;
  test::ScopedEnv speaker("VIMRA_AUDIO", ("file:" + dir.file("speaker.wav")).c_str());
  test::ScopedEnv mic("VIMRA_AUDIO_IN", ("file:" + test::DataFile("audio_8k.wav")).c_str());
  GateRig rig;
  ASSERT_NO_FATAL_FAILURE(Open(rig));
  devsim::DevSim& sim = rig.sim;
  CMainFrame& frame = *rig.frame;
  CIPCamera* gate = rig.gate;
  CVideoPane* pane = rig.pane;
  auto talkButton = [&] { return rig.TalkButton(); };

  messages_.clear();
  pane->OnPlayerMessage(WM_BAR_TALK, gate->GetID(), 0);
  ASSERT_TRUE(talkButton());
  ASSERT_TRUE(sim.WaitForTalk([](const devsim::TalkReport& t) { return t.packets >= 3; }, 20000));
  // The device closes the talk and then refuses it: the library posts its
  // notice, which waits in the queue while the user turns talk off and on.
  const int noticesBefore = g_talkNotices.load();
  sim.UpdateOptions([](devsim::DevSimOptions& o) { o.talkFault = devsim::TalkFault::kClose; });
  sim.HangUpTalk();
  ASSERT_TRUE(test::WaitUntil([&] { return g_talkNotices.load() > noticesBefore; }));
  sim.UpdateOptions([](devsim::DevSimOptions& o) { o.talkFault = devsim::TalkFault::kNone; });
  const devsim::TalkReport before = sim.Talk();
  pane->OnPlayerMessage(WM_BAR_TALK, gate->GetID(), 0);
  ASSERT_FALSE(talkButton());
  pane->OnPlayerMessage(WM_BAR_TALK, gate->GetID(), 0);
  ASSERT_TRUE(talkButton());

  QCoreApplication::processEvents();  // the late notice is handled
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_TRUE(talkButton());
  ASSERT_TRUE(test::ProcessUntil([&] {
    const devsim::TalkReport t = sim.Talk();
    return t.connections > before.connections && t.packets >= before.packets + 3;
  }));
  EXPECT_EQ(messages_, std::vector<std::string>{});
  EXPECT_TRUE(talkButton());
  EXPECT_EQ(pane->TalkDevice(), gate);
  EXPECT_EQ(gate->IsTalking(), 1);

  // The new talk's own notice.
  sim.UpdateOptions([](devsim::DevSimOptions& o) { o.talkFault = devsim::TalkFault::kClose; });
  sim.HangUpTalk();
  ASSERT_TRUE(test::ProcessUntil([&] { return !messages_.empty(); }));
  EXPECT_EQ(messages_, std::vector<std::string>{lang::LangFormat(1741, "%s", "Gate")});
  EXPECT_FALSE(talkButton());
  EXPECT_EQ(gate->IsTalking(), 0);
  frame.CloseForShutdown();
}

}  // namespace
}  // namespace vimra
