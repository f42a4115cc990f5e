// The device commands of the grid: recording on and off (rights, the
// schedule, the record drive), snapshots and their day folder, sound and
// talk one device per pane, and the alarm output's web request against the
// simulated device (port, head bytes, answers, host names).
#include <QApplication>
#include <QMenu>
#include <filesystem>

#include "AlarmOutput.h"
#include "CMainFrame.h"
#include "CVideoPane.h"
#include "ClientFixture.h"
#include "DevSim.h"
#include "DevicePage.h"
#include "LangPack.h"
#include "LangTranslate.h"
#include "LiveViewFakes.h"
#include "LiveViewMessages.h"
#include "NoTimers.h"
#include "RecordNames.h"
#include "UserRight.h"
#include "Util.h"
#include "WebEndpoint.h"

namespace vimra {
namespace {

class PaneCommands : public test::TwoPanes {
 protected:
  void SetUp() override {
    test::TwoPanes::SetUp();
    ASSERT_EQ(pane().StartLiveView(gate_, pane().PlayerInCell(0)), 1);
    ASSERT_EQ(pane().StartLiveView(hall_, pane().PlayerInCell(1)), 1);
    gate_->calls.clear();
    hall_->calls.clear();
  }
  void TearDown() override {
    // No answer of a device request may outlive the stand-in frame.
    if (host_.queue) { EXPECT_TRUE(host_.queue->WaitIdle(std::chrono::seconds(20))); }
    QCoreApplication::processEvents();
    test::TwoPanes::TearDown();
  }
  CVideoPane& pane() { return *panes_[0]; }
  void Bar(uint32_t msg, test::FakeCamera* cam) { pane().OnPlayerMessage(msg, cam->GetID(), 0); }
  static bool ButtonOn(CVideoPlayer* p, int button) { return p->Bar()->Button(button).state; }
  static std::string Lang(uint32_t id) { return lang::GetLangString(id); }
};

TEST_F(PaneCommands, RecordButtonStartsAndStopsWithTheFileLengthAndLogs) {
  SetRights(kAllRights);
  host_.recordMinutes = 15;
  Bar(WM_BAR_RECORD, gate_);
  EXPECT_EQ(gate_->calls, std::vector<std::string>{"StartRecord /records/Gate.h264 900"});
  EXPECT_TRUE(ButtonOn(pane().PlayerInCell(0), 1));
  EXPECT_EQ(gate_->GetBackgroundRecord(), 1);

  gate_->calls.clear();
  Bar(WM_BAR_RECORD, gate_);
  EXPECT_EQ(gate_->calls, std::vector<std::string>{"StopRecord"});
  EXPECT_FALSE(ButtonOn(pane().PlayerInCell(0), 1));
  EXPECT_EQ(gate_->GetBackgroundRecord(), 0);

  // A failed start leaves the device and its button as they were.
  gate_->calls.clear();
  gate_->recordResult = 0;
  pane().OnCommand(32914);  // the menu form, on the selected player (cell 0)
  EXPECT_EQ(gate_->calls, std::vector<std::string>{"StartRecord /records/Gate.h264 900"});
  EXPECT_FALSE(ButtonOn(pane().PlayerInCell(0), 1));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(PaneCommands, TheRecordItemSaysWhatItDoes) {
  SetRights(kAllRights);
  auto recordItem = [this](std::unique_ptr<QMenu>& menu) -> QAction* {
    menu.reset(pane().BuildContextMenu(pane().PlayerInCell(0)));
    for (QAction* a : menu->actions())
      if (a->property(lang::kCmdIdProperty).toInt() == 32914) return a;
    return nullptr;
  };
  std::unique_ptr<QMenu> menu;
  QAction* item = recordItem(menu);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "Start Recording");
  EXPECT_FALSE(item->isChecked());
  gate_->recording = true;
  item = recordItem(menu);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text().toStdString(), Lang(206));  // "Stop Recording"
  EXPECT_FALSE(item->isChecked());
}

TEST_F(PaneCommands, RecordingIsRefusedByScheduleRightAndMissingDrive) {
  // Recording started by its schedule: both forms show text 226 and change
  // nothing.
  SetRights(kAllRights);
  gate_->SetRecScheduleID(3);
  gate_->SetScheduleRecord(1);
  gate_->recording = true;
  Bar(WM_BAR_RECORD, gate_);
  pane().OnCommand(32914);
  EXPECT_EQ(messages_, (std::vector<std::string>{Lang(226), Lang(226)}));
  EXPECT_TRUE(gate_->calls.empty());
  EXPECT_TRUE(gate_->recording);

  // Without the record right only the silent form records.
  messages_.clear();
  SetRights(kAllRights & ~RightRecord);
  Bar(WM_BAR_RECORD, hall_);
  EXPECT_EQ(messages_, std::vector<std::string>{Lang(191)});
  EXPECT_TRUE(hall_->calls.empty());
  pane().SetPaneRecord(hall_, true, true);
  EXPECT_EQ(hall_->calls, std::vector<std::string>{"StartRecord /records/Hall.h264 1800"});
  pane().SetPaneRecord(hall_, true, true);  // already recording: nothing
  EXPECT_EQ(hall_->calls.size(), 1u);

  // No usable record drive: text 243, nothing starts.
  messages_.clear();
  hall_->calls.clear();
  pane().SetPaneRecord(hall_, false, true);
  host_.noRecordDrive = true;
  pane().SetPaneRecord(hall_, true, true);
  EXPECT_EQ(messages_, std::vector<std::string>{Lang(243)});
  EXPECT_EQ(hall_->calls, std::vector<std::string>{"StopRecord"});
}

TEST_F(PaneCommands, SnapshotOpensTheDayFolderOncePerDay) {
  SetRights(kAllRights);
  Bar(WM_BAR_SNAPSHOT, gate_);
  Bar(WM_BAR_SNAPSHOT, hall_);
  EXPECT_EQ(gate_->calls, std::vector<std::string>{"Snapshot /shots/2026-12-15/Gate.jpg"});
  EXPECT_EQ(host_.openedFolders, std::vector<std::string>{"/shots/2026-12-15/"});
  // The next day's folder opens; the other pane opens its own.
  host_.snapshotDay = "2026-12-16";
  pane().OnCommand(32916);
  panes_[1]->StartLiveView(gate_, panes_[1]->PlayerInCell(0));
  panes_[1]->OnPlayerMessage(WM_BAR_SNAPSHOT, gate_->GetID(), 0);
  EXPECT_EQ(host_.openedFolders,
            (std::vector<std::string>{"/shots/2026-12-15/", "/shots/2026-12-16/", "/shots/2026-12-16/"}));
  EXPECT_TRUE(messages_.empty());

  // A failed snapshot, or no snapshot folder, says so and opens nothing.
  gate_->snapshotResult = 0;
  panes_[1]->OnPlayerMessage(WM_BAR_SNAPSHOT, gate_->GetID(), 0);
  gate_->snapshotResult = 1;
  host_.snapshotDay.clear();
  panes_[1]->OnPlayerMessage(WM_BAR_SNAPSHOT, gate_->GetID(), 0);
  EXPECT_EQ(messages_, (std::vector<std::string>{"Snapshot Failed", "Snapshot Failed"}));
  EXPECT_EQ(host_.openedFolders.size(), 3u);

  // Without the snapshot right: text 191 and no picture.
  messages_.clear();
  gate_->calls.clear();
  SetRights(kAllRights & ~RightSnapshot);
  Bar(WM_BAR_SNAPSHOT, gate_);
  EXPECT_EQ(messages_, std::vector<std::string>{Lang(191)});
  EXPECT_TRUE(gate_->calls.empty());
}

TEST_F(PaneCommands, SoundAndTalkBelongToOneDevicePerPane) {
  SetRights(kAllRights);
  CVideoPlayer* gateP = pane().PlayerInCell(0);
  CVideoPlayer* hallP = pane().PlayerInCell(1);
  Bar(WM_BAR_SOUND, gate_);
  EXPECT_EQ(pane().SoundDevice(), gate_);
  EXPECT_TRUE(ButtonOn(gateP, 3));
  Bar(WM_BAR_SOUND, hall_);  // the first device's sound goes off
  EXPECT_EQ(gate_->calls, (std::vector<std::string>{"OpenAudio 1", "OpenAudio 0"}));
  EXPECT_EQ(pane().SoundDevice(), hall_);
  EXPECT_FALSE(ButtonOn(gateP, 3));
  EXPECT_TRUE(ButtonOn(hallP, 3));

  // Another pane keeps its own sound device.
  auto* yard = host_.Add(std::make_unique<test::FakeCamera>(30, "Yard"));
  panes_[1]->StartLiveView(yard, panes_[1]->PlayerInCell(0));
  panes_[1]->OnPlayerMessage(WM_BAR_SOUND, yard->GetID(), 0);
  EXPECT_EQ(panes_[1]->SoundDevice(), yard);
  EXPECT_EQ(pane().SoundDevice(), hall_);
  EXPECT_TRUE(hall_->audio);

  // A device that fails to open its sound does not take the place; the one
  // turned off first stays off.
  gate_->audioResult = 0;
  Bar(WM_BAR_SOUND, gate_);
  EXPECT_EQ(pane().SoundDevice(), nullptr);
  EXPECT_FALSE(hall_->audio);

  // Talk: the same, and the second device takes the place.
  Bar(WM_BAR_TALK, gate_);
  Bar(WM_BAR_TALK, hall_);
  EXPECT_EQ(pane().TalkDevice(), hall_);
  EXPECT_FALSE(gate_->talking);
  EXPECT_FALSE(ButtonOn(gateP, 4));
  EXPECT_TRUE(ButtonOn(hallP, 4));
  Bar(WM_BAR_RECORD, hall_);
  EXPECT_TRUE(ButtonOn(hallP, 1));
  test::SaveScreenshot(&pane(), "pane_commands_buttons");
  Bar(WM_BAR_TALK, hall_);
  EXPECT_EQ(pane().TalkDevice(), nullptr);
  EXPECT_FALSE(ButtonOn(hallP, 4));

  // Without the audio right sound and talk stay off, with text 191.
  messages_.clear();
  SetRights(kAllRights & ~RightAudioTalk);
  Bar(WM_BAR_TALK, gate_);
  Bar(WM_BAR_SOUND, hall_);
  EXPECT_EQ(messages_, (std::vector<std::string>{Lang(191), Lang(191)}));
  EXPECT_EQ(pane().TalkDevice(), nullptr);
  EXPECT_EQ(pane().SoundDevice(), nullptr);
}

// ---------------------------------------------------------------------------
// Alarm output against the simulated device's web server

class AlarmOutput : public PaneCommands {
 protected:
  void SetUp() override {
    PaneCommands::SetUp();
    ASSERT_TRUE(devsim::StartWithWeb(sim_, web_));
  }
  AlarmOutputTarget Target(const std::string& host = "127.0.0.1") const {
    AlarmOutputTarget t;
    t.host = host;
    t.rtspPort = sim_.Port();
    t.channel = 2;
    t.user = "admin";
    t.password = "12345";
    return t;
  }

  devsim::DevSim sim_;
  devsim::WebEndpoint web_{sim_};
};

TEST_F(AlarmOutput, AnswersOfTheDeviceGiveTheirOutcome) {
  // Only the silent device's wait ends by the receive time-out, so only it
  // gets a short one: one that answers may take longer on a busy machine.
  web::Timeouts quick;
  quick.receiveMs = 200;
  struct Case {
    devsim::WebFault fault;
    const char* password;
    AlarmOutputOutcome outcome;
    const char* message;
  } cases[] = {
      {devsim::WebFault::kNone, "12345", AlarmOutputOutcome::kDone, nullptr},
      {devsim::WebFault::kNone, "wrong", AlarmOutputOutcome::kRefused, "Set Alarm status failed!"},
      {devsim::WebFault::kCloseWithoutReply, "12345", AlarmOutputOutcome::kRefused, "Set Alarm status failed!"},
      {devsim::WebFault::kSilent, "12345", AlarmOutputOutcome::kReceive, "It's timeout to receive from Server!"},
  };
  for (const Case& c : cases) {
    web_.SetFault(c.fault);
    AlarmOutputTarget t = Target();
    t.password = c.password;
    const AlarmOutputOutcome outcome =
        SendAlarmOutput(t, true, c.fault == devsim::WebFault::kSilent ? quick : web::Timeouts{});
    EXPECT_EQ(outcome, c.outcome) << c.password;
    EXPECT_STREQ(AlarmOutputMessage(outcome), c.message);
  }
  EXPECT_EQ(web_.Device().AlarmOutSets(), std::vector<std::string>{"2=1"});
  EXPECT_EQ(web_.Device().AlarmOut(2), 1);
}

TEST_F(AlarmOutput, HeadBytesGoToTheWebPortOfTheRtspPort) {
  // The web server listens on the RTSP port minus 2000: the only way the
  // request can reach it. An empty password keeps the colon.
  sim_.UpdateOptions([](devsim::DevSimOptions& o) { o.password.clear(); });
  AlarmOutputTarget t = Target();
  t.password.clear();
  ASSERT_EQ(SendAlarmOutput(t, false), AlarmOutputOutcome::kDone);
  ASSERT_EQ(web_.Requests().size(), 1u);
  EXPECT_EQ(web_.Requests()[0],
            "GET /goform/device?cmd=set&channel=2&alarmout.status=0 HTTP/1.1\r\n"
            "Accept: */*\r\n"
            "Accept-Language: zh-cn\r\n"
            "Referer: http://127.0.0.1/Pages/wifi.html\r\n"
            "If-Modified-Since: 0\r\n"
            "Accept-Encoding: gzip, deflate\r\n"
            "User-Agent: Client/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; InfoPath.2; .NET CLR 2.0.50727)\r\n"
            "Host: 127.0.0.1\r\n"
            "Connection: Keep-Alive\r\n"
            "Authorization: Basic YWRtaW46\r\n"
            "\r\n");
  EXPECT_EQ(web_.Device().AlarmOut(2), 0);
  // A credential too long for its buffer goes empty (the device refuses it).
  EXPECT_EQ(AlarmOutputCredential(std::string(200, 'u'), std::string(54, 'p')), "");
  EXPECT_FALSE(AlarmOutputCredential(std::string(200, 'u'), std::string(53, 'p')).empty());
}

TEST_F(AlarmOutput, HostNamesResolveOrNothingIsSent) {
  ASSERT_EQ(SendAlarmOutput(Target("localhost"), true), AlarmOutputOutcome::kDone);
  ASSERT_EQ(web_.Requests().size(), 1u);
  EXPECT_NE(web_.Requests()[0].find("\r\nHost: 127.0.0.1\r\n"), std::string::npos);
  const AlarmOutputOutcome unresolved = SendAlarmOutput(Target("no..such..host"), true);
  EXPECT_EQ(unresolved, AlarmOutputOutcome::kConnect);
  EXPECT_STREQ(AlarmOutputMessage(unresolved), "Failed to connect the server!");
  EXPECT_EQ(web_.Requests().size(), 1u);
}

TEST_F(AlarmOutput, MenuCommandsSwitchTheSelectedDeviceOffTheWindowThread) {
  gate_->SetHost("127.0.0.1");
  gate_->SetRtspPort(sim_.Port());
  gate_->SetChannelNum(2);
  gate_->SetUser("admin");
  gate_->SetPassword("12345");
  pane().SelectPlayer(pane().PlayerInCell(0));
  pane().OnCommand(32997);
  ASSERT_TRUE(test::WaitUntil([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !gate_->calls.empty();
  }));
  EXPECT_EQ(gate_->calls, std::vector<std::string>{"StartAlarmOut"});
  EXPECT_EQ(web_.Device().AlarmOut(2), 1);

  // A refused request leaves the mark and says so.
  gate_->calls.clear();
  gate_->SetPassword("wrong");
  pane().OnCommand(32998);
  ASSERT_TRUE(test::WaitUntil([&] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return !messages_.empty();
  }));
  EXPECT_EQ(messages_, std::vector<std::string>{"Set Alarm status failed!"});
  EXPECT_TRUE(gate_->calls.empty());
  EXPECT_EQ(web_.Device().AlarmOut(2), 1);

  // A player without a device sends nothing.
  pane().SelectPlayer(pane().PlayerInCell(5));
  pane().OnCommand(32997);
  EXPECT_EQ(host_.queue->Outstanding(0), 0u);
  EXPECT_EQ(web_.Requests().size(), 2u);
}

// ---------------------------------------------------------------------------
// In the main frame: the record root, the record names and the file browser

class FramePaneCommands : public test::ClientDbTest {};

TEST_F(FramePaneCommands, RecordingAndSnapshotsGoUnderTheRecordRoot) {
  const std::string root = home_.file("D");
  std::filesystem::create_directories(root);
  test::WriteFile(home_.file("config.ini"), "[RECORD ROOTS]\nD=" + root + "\n");
  test::NoTimers timers;
  FrameOptions o;
  o.timers = &timers;
  o.searchPort = 0;
  std::vector<std::string> opened;
  o.openFolder = [&opened](const std::string& folder) { opened.push_back(folder); };
  CMainFrame frame(o);
  ASSERT_EQ(frame.OnCreate(), 0);
  frame.SetRecordDrive('D');
  frame.Config().RecPacket = 20;
  frame.Config().PicPath = "D:\\Snapshot\\";
  auto camera = std::make_unique<test::FakeCamera>(0, "../Gate");
  camera->SetHost("10.0.0.5");
  camera->SetRtspPort(554);
  ASSERT_EQ(frame.Devices().InsertDevice(camera.get()), 1);
  test::FakeCamera* gate = camera.release();
  CVideoPane* pane = frame.Screens().panes[0];
  ASSERT_EQ(pane->StartLiveView(gate, pane->PlayerInCell(0)), 1);
  gate->calls.clear();

  pane->OnPlayerMessage(WM_BAR_RECORD, gate->GetID(), 0);
  ASSERT_EQ(gate->calls.size(), 1u);
  const LocalTime now = LocalNow();
  const std::string day = DayFolderName(now.year, now.month, now.day);
  // <root>/Record/Normal/<day>/<name>(<host>_<port>)_<stream>_<time>.h264,
  // the name kept inside its folder.
  const std::string prefix = "StartRecord " + root + "/Record/Normal/" + day + "/.._Gate(10.0.0.5_554)_";
  EXPECT_EQ(gate->calls[0].rfind(prefix, 0), 0u) << gate->calls[0];
  EXPECT_NE(gate->calls[0].find(".h264 1200"), std::string::npos) << gate->calls[0];

  pane->OnPlayerMessage(WM_BAR_RECORD, gate->GetID(), 0);
  EXPECT_EQ(gate->calls.back(), "StopRecord");
  gate->calls.clear();

  pane->OnPlayerMessage(WM_BAR_SNAPSHOT, gate->GetID(), 0);
  pane->OnPlayerMessage(WM_BAR_SNAPSHOT, gate->GetID(), 0);
  ASSERT_EQ(gate->calls.size(), 2u);
  EXPECT_EQ(gate->calls[0].rfind("Snapshot " + root + "/Snapshot/" + day + "/.._Gate_", 0), 0u) << gate->calls[0];
  EXPECT_EQ(opened, std::vector<std::string>{root + "/Snapshot/" + day + "/"});
  frame.CloseForShutdown();
}

}  // namespace
}  // namespace vimra
