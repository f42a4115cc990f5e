// A device's login as the live view shows and uses it: a refused login says
// so in the device's player and in its device list row through all the
// library's retries, and a login corrected in the device dialog reaches the
// streams the device runs (views, recording, sound, talk, pop-ups) without
// the view being stopped or the device dropped.
#include <QFontMetrics>
#include <QLineEdit>
#include <QMimeData>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "CDevConfigPane.h"
#include "CDevicePage.h"
#include "CDeviceList.h"
#include "CMainFrame.h"
#include "CVideoPane.h"
#include "ClientFixture.h"
#include "DevSim.h"
#include "DeviceDrag.h"
#include "DeviceFakes.h"
#include "DeviceListModel.h"
#include "FoundDeviceAdder.h"
#include "LangPack.h"
#include "LiveViewFakes.h"
#include "MediaStreamer.h"
#include "NoTimers.h"
#include "ScreenSet.h"
#include "Util.h"
#include "Vidlink.h"
#include "VideoWidget.h"

namespace vimra {
namespace {

using test::FakeVidlink;

// The player's buttons as the user presses them.
void PressBarButton(CVideoPlayer* player, int x) {
  player->Bar()->MouseDown(QPoint(x + 5, 8));
  player->Bar()->MouseUp(QPoint(x + 5, 8));
}
constexpr int kSoundButtonX = 60;
constexpr int kTalkButtonX = 80;

// The clients started and not stopped, by the fake library's numbers.
std::set<int> RunningClients(const FakeVidlink& lib) {
  std::set<int> running;
  for (const FakeVidlink::Call& c : lib.calls) {
    if (c.name == "ClientStart" || c.name == "ClientStart_Trans") running.insert(c.client);
    if (c.name == "ClientStop") running.erase(c.client);
  }
  return running;
}

class RenewedLogin : public test::ClientDbTest {
 protected:
  // A video server with the password "wrong" and its channel 0 (ID 20),
  // in the stand-in frame's device map.
  CIDevice* AddServerAndChannel() {
    DeviceInfo server;
    server.Type = kTypeDvs;
    server.ID = 10;
    server.Name = "North";
    server.Host = "10.0.0.5";
    server.User = "admin";
    server.Password = "wrong";
    auto dvs = std::make_unique<CDVS>(server);
    DeviceInfo channel;
    channel.ID = 20;
    channel.Name = "North Channel 1";
    auto ch = std::make_unique<CChannel>(channel);
    ch->SetParent(dvs.get());
    dvs->AddChannel(ch.get(), 0);
    CIDevice* raw = ch.get();
    host_.devices[10] = std::move(dvs);
    host_.devices[20] = std::move(ch);
    return raw;
  }

  FakeVidlink lib_;  // outlives the devices, whose clients it answers
  test::FakeHost host_;
};

// What the device runs when its server's password changes: every client
// it had stops and every new one carries the new password; the view comes
// back in the same player with its sound and talk, the recording goes on.
TEST_F(RenewedLogin, EveryStreamOfAChannelStartsAgainWithItsServersNewPassword) {
  const struct {
    const char* what;
    bool view;
    bool record;
  } cases[] = {{"view", true, false}, {"recording", false, true}, {"view and recording", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeVidlink& lib = lib_;
    lib.clientState = 1;  // connecting: never playing with the wrong password
    CIDevice* channel = AddServerAndChannel();
    ScreenSet screens(&host_);
    ASSERT_EQ(screens.CreateScreens(MonitorEntries{}, 1), 1);
    CVideoPane* pane = screens.panes[0];
    host_.panes = {pane};
    pane->resize(640, 480);
    pane->SetLayout(9);
    CVideoPlayer* player = pane->PlayerInCell(2);
    if (c.view) {
      ASSERT_EQ(pane->StartLiveView(channel, player), 1);
      PressBarButton(player, kSoundButtonX);
      PressBarButton(player, kTalkButtonX);
      ASSERT_TRUE(channel->IsAudioOn());
      ASSERT_TRUE(channel->IsTalking());
    }
    if (c.record) screens.SetDeviceRecord(channel, true, true);
    ASSERT_EQ(channel->IsRecording() != 0, c.record);
    const std::set<int> before = RunningClients(lib);
    ASSERT_FALSE(before.empty());
    const size_t startsBefore = lib.starts.size();

    host_.devices[10]->SetPassword("12345");
    // As the device store asks after a change of the account.
    screens.ReconnectDevice(channel, true, true);

    const std::set<int> after = RunningClients(lib);
    for (int client : before) EXPECT_EQ(after.count(client), 0u) << "client " << client << " still runs";
    EXPECT_FALSE(after.empty());
    EXPECT_GT(lib.starts.size(), startsBefore);
    for (size_t i = startsBefore; i < lib.starts.size(); ++i) EXPECT_STREQ(lib.starts[i].password, "12345");
    EXPECT_EQ(channel->IsViewOpen() != 0, c.view);
    EXPECT_EQ(channel->IsRecording() != 0, c.record);
    if (c.view) {
      EXPECT_EQ(player->Device(), channel);
      EXPECT_EQ(static_cast<WindowHandle>(lib.CallsOf("ClientSetWnd").back().arg), player->DisplayHandle());
      EXPECT_TRUE(channel->IsAudioOn());
      EXPECT_TRUE(channel->IsTalking());
      EXPECT_TRUE(player->Bar()->Button(3).state);
      EXPECT_TRUE(player->Bar()->Button(4).state);
      EXPECT_TRUE(after.count(lib.CallsOf("ClientPlayAudio").back().client));
      EXPECT_TRUE(after.count(lib.CallsOf("ClientStartTalk").back().client));
    }
    if (c.record) { EXPECT_TRUE(after.count(lib.CallsOf("ClientStartRecord").back().client)); }

    pane->StopLiveView(channel);
    host_.panes.clear();
    host_.devices.clear();
  }
}

// The refusal's text is longer than a 9-pane player is wide from where the
// text starts: it moves left and is read whole.
using StateTextTest = test::TwoPanes;

TEST_F(StateTextTest, TheRefusalIsReadWholeInANinePanePlayer) {
  CVideoPane* pane = panes_[0].get();
  pane->SetLayout(9);
  CVideoPlayer* player = pane->PlayerInCell(0);
  ASSERT_EQ(pane->StartLiveView(gate_, player), 1);
  gate_->state = kStateRefused;
  const QString text = player->Display()->StateText();
  ASSERT_EQ(text.toStdString(), lang::GetLangString(264));
  const QImage shot = player->Display()->grab().toImage();
  // The columns the text inks (black on the light background).
  int first = shot.width();
  int last = -1;
  for (int x = 0; x < shot.width(); ++x)
    for (int y = 0; y < shot.height(); ++y)
      if (qGray(shot.pixel(x, y)) < 128) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  ASSERT_GE(last, first);
  const int whole = QFontMetrics(player->Display()->font()).tightBoundingRect(text).width();
  EXPECT_GE(last - first + 1, whole - 2) << "the text is cut at the player's edge";
  EXPECT_LT(last, shot.width() - 1);
  pane->StopLiveView(gate_);
}

// ---- against the device simulator, in the main frame

class RefusedLogin : public test::ClientDbTest {
 protected:
  void SetUp() override {
    test::ClientDbTest::SetUp();
    OVNET_Startup(0, 0, &DeviceStatusCallback, 0);
    OVNET_SetWaitTime(5, -1, 1);  // retry without limit, a second apart
  }
  void TearDown() override {
    OVNET_Cleanup();
    test::ClientDbTest::TearDown();
  }

  // What the user saw right after the frame handled a connection notice.
  struct Seen {
    int link;
    int value;
    int32_t state;        // of the link
    std::string overlay;  // the player's text
    std::string row;      // the recording column of the device list
  };
  static int Count(const std::vector<Seen>& seen, int link, int value) {
    return static_cast<int>(
        std::count_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.link == link && s.value == value; }));
  }
};

TEST_F(RefusedLogin, TheRefusalShowsThroughTheRetriesAndTheCorrectedPasswordPlays) {
  const std::string root = home_.file("D");
  std::filesystem::create_directories(root);
  test::WriteFile(home_.file("config.ini"), "[RECORD ROOTS]\nD=" + root + "\n");
  devsim::DevSimOptions options;
  options.audio = "";
  devsim::DevSim sim(options);  // wants admin / 12345
  sim.SetStreamerFactory(devsim::MediaStreamerFactory(sim));
  ASSERT_TRUE(sim.Start());

  test::NoTimers timers;
  FrameOptions o;
  o.timers = &timers;
  o.searchPort = 0;
  CMainFrame frame(o);
  ASSERT_EQ(frame.OnCreate(), 0);
  frame.SetRecordDrive('D');

  // Handed over from the search tool: the client's default account.
  FoundDeviceAdder adder(frame.Devices(), AutoAddAccount{});
  SearchDeviceRecord found;
  found.address = StringToIp("127.0.0.1");
  found.rtspPort = sim.Port();
  found.type = kTypeIpCamera;
  found.name = "Gate";
  adder.AddSearchedDevice(found);
  ASSERT_EQ(frame.Devices().Devices().size(), 1u);
  CIDevice* gate = frame.Devices().Devices().begin()->second.get();
  ASSERT_EQ(gate->GetUser(), "vorpa");
  const int view = gate->GetPlayStreamMode();
  const int record = gate->GetRecStreamMode();

  CVideoPane* pane = frame.Screens().panes[0];
  pane->SetLayout(9);
  frame.resize(1000, 700);
  frame.show();
  CVideoPlayer* player = pane->PlayerInCell(0);
  DeviceListModel* list = frame.DeviceStateWnd()->List()->Model();

  // Every status message the frame handles, and then what the user sees.
  std::vector<Seen> seen;
  auto* binding = frame.findChild<WindowBinding*>();
  ASSERT_NE(binding, nullptr);
  binding->OnOtherMessages([&](uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    frame.WindowProc(msg, wParam, lParam);
    if (msg != DeviceStatusMessage(gate->GetID()) || (wParam >> 16) != 1) return;
    const int link = static_cast<int>(lParam);
    seen.push_back({link, static_cast<int>(wParam & 0xFFFF), gate->GetState(link),
                    player->Display()->StateText().toStdString(), list->Text(0, 6).toStdString()});
  });

  {
    const std::unique_ptr<QMimeData> drag(NewDeviceDragData(gate->GetID()));
    ASSERT_TRUE(player->Drop(drag.get()));
  }
  frame.SetDeviceRecord(gate, 1, 0);
  ASSERT_TRUE(gate->IsRecording());
  const int popup = frame.Popups().OnAlarmPopup(gate->GetID(), false);

  // Refused, and then two rounds of the library's retries: retrying,
  // connecting, refused again.
  ASSERT_TRUE(test::ProcessUntil([&] {
    for (int link : {view, record})
      if (Count(seen, link, 4) < 2 || Count(seen, link, 1) < 3) return false;
    return true;
  }));
  const std::string refused = lang::GetLangString(264);
  bool wasRefused[2] = {false, false};
  for (const Seen& s : seen) {
    wasRefused[s.link] = wasRefused[s.link] || s.value == 6;
    if (!wasRefused[s.link]) continue;
    SCOPED_TRACE("link " + std::to_string(s.link) + ", notice " + std::to_string(s.value));
    EXPECT_EQ(s.state, kStateRefused);
    if (s.link == view) { EXPECT_EQ(s.overlay, refused); }
    if (s.link == record) { EXPECT_EQ(s.row, refused); }
  }
  EXPECT_TRUE(wasRefused[view] && wasRefused[record]);
  EXPECT_EQ(Count(seen, view, 0) + Count(seen, record, 0), 0);
  test::SaveScreenshot(pane, "refused_login_pane");

  // Sound on, then the account corrected in the device dialog.
  PressBarButton(player, kSoundButtonX);
  ASSERT_TRUE(gate->IsAudioOn());
  {
    CDevConfigPane config(frame.DeviceConfigContext(), gate->GetID(), &frame);
    CDevicePage* page = config.CameraPage();
    ASSERT_NE(page, nullptr);
    qobject_cast<QLineEdit*>(page->Control(1087))->setText("admin");
    qobject_cast<QLineEdit*>(page->Control(1120))->setText("12345");
    page->OnFieldChanged();
    page->OnSave();
  }
  EXPECT_EQ(gate->GetPassword(), "12345");

  // The pane plays: a picture is presented into the same player, which kept
  // the device all along.
  ASSERT_TRUE(test::ProcessUntil([&] { return player->Display()->Binding()->PresentedCount() >= 1; }));
  ASSERT_TRUE(test::ProcessUntil([&] { return Count(seen, view, 0) >= 1 && Count(seen, record, 0) >= 1; }));
  EXPECT_EQ(player->Device(), gate);
  EXPECT_EQ(gate->GetState(view), kStatePlaying);
  EXPECT_EQ(player->Display()->StateText().toStdString(), "");
  EXPECT_TRUE(gate->IsRecording());
  EXPECT_EQ(list->Text(0, 6).toStdString(), lang::GetLangString(304));  // manual recording
  EXPECT_TRUE(gate->IsAudioOn());
  EXPECT_TRUE(player->Bar()->Button(3).state);
  // The alarm pop-up of the device plays too.
  EXPECT_TRUE(test::ProcessUntil([&] { return OVNET_GetClientState(frame.Popups().ClientOf(popup)) == 0; }));

  frame.CloseForShutdown();
}

}  // namespace
}  // namespace vimra
