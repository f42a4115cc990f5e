// A relayed camera that moves: its host, RTSP port or channel changed in the
// device dialog reaches the relay through new connections of its view and
// its recording, which play from where the camera now is. Before, a
// relayed device reconnected only for the relay's own settings and its
// account, so the client kept asking the relay for the old camera.
//
// The real path: the client's main frame and stream library, the relay
// engine with the relay host's look-ups over the same [Device] table, and
// device simulators as the camera before and after the move.
#include <QLineEdit>
#include <QMimeData>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CDevConfigPane.h"
#include "CDevicePage.h"
#include "CMainFrame.h"
#include "CVideoPane.h"
#include "Castline.h"
#include "ClientFixture.h"
#include "DevSim.h"
#include "DeviceDrag.h"
#include "FakeWindow.h"
#include "IpAddressEdit.h"
#include "MediaStreamer.h"
#include "NoTimers.h"
#include "RelayDatabase.h"
#include "ScreenSet.h"
#include "Util.h"
#include "Vidlink.h"
#include "VideoWidget.h"

namespace vimra {
namespace {

class MovedCamera : public test::ClientDbTest {
 protected:
  void SetUp() override {
    test::ClientDbTest::SetUp();
    OVNET_Startup(0, 0, &DeviceStatusCallback, 0);
    OVNET_SetWaitTime(5, -1, 10);  // the client's own: a failed attempt waits 10 s
    castline::TransmitRunConfig config;
    std::snprintf(config.listenAddress, sizeof config.listenAddress, "127.0.0.1");
    config.window = relayWindow_->Handle();
    relay_.SetQueryCallback(&relay::QueryDevice);
    ASSERT_EQ(relay_.ServerRun(config), 0);
  }
  void TearDown() override {
    relay_.ServerStop();
    OVNET_Cleanup();
    test::ClientDbTest::TearDown();
  }

  size_t RelayMessages(uint32_t msg) const {
    const std::vector<FakeWindow::Message> all = relayWindow_->Messages();
    return static_cast<size_t>(
        std::count_if(all.begin(), all.end(), [&](const FakeWindow::Message& m) { return m.msg == msg; }));
  }
  // A PLAY of this stream address came to the simulator.
  static bool Played(const devsim::DevSim& sim, const std::string& url) {
    for (const std::string& r : sim.Requests())
      if (r.rfind("PLAY " + url + " ", 0) == 0) return true;
    return false;
  }

  std::shared_ptr<FakeWindow> relayWindow_ = FakeWindow::Create();
  castline::Castline relay_;
};

TEST_F(MovedCamera, ItsViewAndRecordingPlayFromWhereItNowIs) {
  devsim::DevSimOptions options;
  options.audio = "";
  // The camera before the move; the same host with another port; another
  // host (a loopback address) with the same port.
  devsim::DevSim before(options);
  before.SetStreamerFactory(devsim::MediaStreamerFactory(before));
  ASSERT_TRUE(before.Start());
  devsim::DevSim otherPort(options);
  otherPort.SetStreamerFactory(devsim::MediaStreamerFactory(otherPort));
  ASSERT_TRUE(otherPort.Start());
  devsim::DevSim otherHost(options);
  otherHost.SetStreamerFactory(devsim::MediaStreamerFactory(otherHost));
  ASSERT_TRUE(otherHost.Start(before.Port(), "127.0.0.2"));

  const std::string root = home_.file("D");
  std::filesystem::create_directories(root);
  test::WriteFile(home_.file("config.ini"), "[RECORD ROOTS]\nD=" + root + "\n");

  struct Case {
    const char* what;
    bool channelOfServer;                    // a video server's channel, else an IP camera
    std::function<void(CDevicePage*)> move;  // in the device's page
    const devsim::DevSim* to;
    int channel;  // the camera's channel after the move
  };
  const Case cases[] = {
      {"host", false,
       [](CDevicePage* page) {
         qobject_cast<IpAddressEdit*>(page->Control(1074))->SetAddress(StringToIp("127.0.0.2"));
       },
       &otherHost, 1},
      {"RTSP port", false,
       [&](CDevicePage* page) {
         qobject_cast<QLineEdit*>(page->Control(1104))->setText(QString::number(otherPort.Port()));
       },
       &otherPort, 1},
      {"channel", true, [](CDevicePage* page) { qobject_cast<QLineEdit*>(page->Control(1127))->setText("2"); }, &before,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::NoTimers timers;
    FrameOptions o;
    o.timers = &timers;
    o.searchPort = 0;
    CMainFrame frame(o);
    ASSERT_EQ(frame.OnCreate(), 0);
    frame.SetRecordDrive('D');

    // The camera at the first simulator's channel 1, through the relay; it
    // shows its first stream and records its second.
    DeviceInfo info;
    info.Host = "127.0.0.1";
    info.RtspPort = before.Port();
    info.User = "admin";
    info.Password = "12345";
    info.TransType = 1;
    info.TransSvrHost = "127.0.0.1";
    info.TransSvrPort = relay_.ListenPort();
    info.Name = "Gate";
    CIDevice* camera = nullptr;
    if (c.channelOfServer) {
      info.Type = kTypeDvs;
      info.ChannelCount = 1;
      auto* server = new CDVS(info);
      server->SetID(frame.Devices().TakeDeviceId());
      DeviceInfo channelInfo;
      channelInfo.Type = kTypeChannel;
      channelInfo.Name = "Gate Channel 1";
      channelInfo.ChannelNum = 1;
      channelInfo.RecStreamMode = 1;
      auto* channel = new CChannel(channelInfo);
      channel->SetID(frame.Devices().TakeDeviceId());
      channel->SetParent(server);
      server->AddChannel(channel, 0);
      ASSERT_EQ(frame.Devices().InsertDevice(server), 1);
      camera = channel;
    } else {
      info.Type = kTypeIpCamera;
      info.ChannelNum = 1;
      info.RecStreamMode = 1;
      camera = new CIPCamera(info);
      camera->SetID(frame.Devices().TakeDeviceId());
      ASSERT_EQ(frame.Devices().InsertDevice(camera), 1);
    }

    // Every connection notice the frame handles for the camera.
    std::vector<int> notices;
    auto* binding = frame.findChild<WindowBinding*>();
    ASSERT_NE(binding, nullptr);
    binding->OnOtherMessages([&](uint32_t msg, uintptr_t wParam, intptr_t lParam) {
      frame.WindowProc(msg, wParam, lParam);
      if (msg == DeviceStatusMessage(camera->GetID()) && (wParam >> 16) == 1)
        notices.push_back(static_cast<int>(wParam & 0xFFFF));
    });

    frame.RestoreLayout();
    frame.Screens().panes[0]->SetLayout(9);
    frame.resize(1000, 700);
    frame.show();
    CVideoPlayer* player = frame.Screens().panes[0]->PlayerInCell(0);
    {
      const std::unique_ptr<QMimeData> drag(NewDeviceDragData(camera->GetID()));
      ASSERT_TRUE(player->Drop(drag.get()));
    }
    frame.SetDeviceRecord(camera, 1, 0);
    ASSERT_TRUE(camera->IsRecording());
    const std::string oldView = before.Url(1);
    const std::string oldRecord = before.Url(5);
    ASSERT_TRUE(test::ProcessUntil([&] {
      return Played(before, oldView) && Played(before, oldRecord) &&
             player->Display()->Binding()->PresentedCount() >= 1 && camera->GetState(0) == kStatePlaying &&
             camera->GetState(1) == kStatePlaying;
    }));

    // Moved in its page.
    notices.clear();
    {
      CDevConfigPane config(frame.DeviceConfigContext(), camera->GetID(), &frame);
      CDevicePage* page = config.VisiblePage();
      ASSERT_NE(page, nullptr);
      ASSERT_EQ(page, c.channelOfServer ? config.ChannelPage() : config.CameraPage());
      c.move(page);
      page->OnFieldChanged();
      page->OnSave();
    }

    // The view and the recording ask the relay for the camera where it
    // now is, at once, and it plays from there into the same player.
    const std::string newView = c.to->Url(c.channel);
    const std::string newRecord = c.to->Url(c.channel + 4);
    ASSERT_TRUE(test::ProcessUntil([&] { return Played(*c.to, newView) && Played(*c.to, newRecord); }))
        << "the relay was never asked for " << newView << " and " << newRecord;
    const uint64_t shown = player->Display()->Binding()->PresentedCount();
    ASSERT_TRUE(test::ProcessUntil([&] {
      return player->Display()->Binding()->PresentedCount() > shown && camera->GetState(0) == kStatePlaying &&
             camera->GetState(1) == kStatePlaying;
    }));
    EXPECT_EQ(player->Device(), camera);
    EXPECT_TRUE(camera->IsRecording());
    // No attempt in between was refused for a camera the relay did not
    // know yet (a failed query, 7, waits the 10 s before the next).
    EXPECT_EQ(std::count(notices.begin(), notices.end(), 7), 0) << testing::PrintToString(notices);

    frame.CloseForShutdown();
    // The relay has let go of every source before the next case's devices
    // take the same IDs.
    ASSERT_TRUE(test::ProcessUntil([&] {
      return RelayMessages(castline::WM_TRANSMIT_SOURCE_CLOSED) == RelayMessages(castline::WM_TRANSMIT_SOURCE_OPENED);
    }));
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "DELETE FROM [Device]"), 1);
  }
}

}  // namespace
}  // namespace vimra
