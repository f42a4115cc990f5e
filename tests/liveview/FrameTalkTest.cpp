// Talk that the stream library ends, through the main frame and the real
// library against the device simulator: the pane's talk button goes off and
// the user is told why. Before, the button stayed on for a talk that had
// ended.
#include <QApplication>
#include <QMimeData>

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

class FrameTalk : public test::ClientDbTest {
 protected:
  static void SetUpTestSuite() {
    OVNET_Startup(0, 0, &DeviceStatusCallback, 0);
    OVNET_SetWaitTime(5, -1, 1);
  }
  static void TearDownTestSuite() { OVNET_Cleanup(); }
  FrameOptions Options() {
    FrameOptions o;
    o.timers = &timers_;
    o.searchPort = 0;
    return o;
  }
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
  constexpr int kTalkButton = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    test::TempDir dir;
    test::ScopedEnv speaker("VIMRA_AUDIO", c.speaker ? c.speaker : ("file:" + dir.file("speaker.wav")).c_str());
    test::ScopedEnv mic("VIMRA_AUDIO_IN", ("file:" + test::DataFile("audio_8k.wav")).c_str());
    devsim::DevSimOptions options;
    options.audio = "";
    devsim::DevSim sim(options);
    sim.SetStreamerFactory(devsim::MediaStreamerFactory(sim));
    ASSERT_TRUE(sim.Start());

    CMainFrame frame(Options());
    ASSERT_EQ(frame.OnCreate(), 0);
    auto* gate = new CIPCamera(test::SimulatorCamera(frame.Devices().TakeDeviceId(), "Gate", sim.Port()));
    ASSERT_EQ(frame.Devices().InsertDevice(gate), 1);
    CVideoPane* pane = frame.Screens().panes[0];
    std::unique_ptr<QMimeData> drag(NewDeviceDragData(gate->GetID()));
    ASSERT_TRUE(pane->PlayerInCell(0)->Drop(drag.get()));
    auto talkButton = [&] { return pane->PlayerInCell(0)->Bar()->Button(kTalkButton).state; };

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

}  // namespace
}  // namespace vimra
