// The relay host: its look-ups over [Device], its set-up from [Castline],
// the source list fed by the engine's messages, start and stop, settings
// and exit, driven offscreen against the device simulator.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CRelayDlg.h"
#include "CServerConfig.h"
#include "ChineseTexts.h"
#include "Castline.h"
#include "ConnectionFlood.h"
#include "DevSim.h"
#include "DialogControls.h"
#include "HostFixture.h"
#include "HostProgram.h"
#include "Ipc.h"
#include "MediaStreamer.h"
#include "RelayDatabase.h"
#include "RelayFixture.h"
#include "RelayStrings.h"
#include "Schema.h"
#include "TestSupport.h"
#include "FreshDatabases.h"

namespace {

using namespace vimra;
using namespace vimra::relay;
using castline::TransmitQueryInfo;

class RelayHost : public test::HostFixture<CRelayDlg> {
 protected:
  RelayHost() : HostFixture(kRelayStrings, kRelayStringCount, "Relay.ini") {}

  void SetUp() override {
    HostFixture::SetUp();
    castline::OVTransmitLibSetup();
  }
  void TearDown() override {
    castline::OVTransmitLibClose();
    HostFixture::TearDown();
  }

  // A new installation whose [Castline] row holds these settings.
  void Install(const std::string& listenIp, int port, int perSource) {
    ASSERT_EQ(test::CreateFreshDatabases(), 1);
    ASSERT_EQ(OpenRelayDatabase(nullptr), true);
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [Castline] SET [ListenIP] = ?, [RTSPPort] = ?, [TransPerChannel] = ?",
                          {listenIp, port, perSource}),
              1);
  }
  void Install(const std::string& listenIp, int port) override { Install(listenIp, port, 10); }
  void AddDevice(const test::DeviceRow& d, const std::string& name) {
    ASSERT_EQ(db::ExecSql(db::SystemDb(),
                          "INSERT INTO [Device] ([ID], [Type], [Name], [Host], [RtspPort], [ChannelNum], [User], "
                          "[Password]) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                          {d.id, d.type, name, d.host, d.rtspPort, d.channelNum, d.user, d.password}),
              1);
  }

  static uint16_t EnginePort() { return castline::OVTransmitEngine()->ListenPort(); }
};

TEST_F(RelayHost, LookUpsBetweenSourcesAndDevices) {
  Install("", 0);
  AddDevice({230, 3, "192.168.1.20", 554, 1, "admin", "12345"}, "Gate");
  AddDevice({240, 3, "192.168.1.21", 8554, 2, "op", "pw"}, "Yard");
  AddDevice({250, 1, "192.168.1.22", 554, 0, "", ""}, "Server");  // a video server itself

  struct SourceCase {
    int32_t source;
    int32_t found;
    int32_t channel;
    const char* host;
  };
  for (const SourceCase& c : std::vector<SourceCase>{
           {230, 1, 1, "192.168.1.20"}, {234, 1, 5, "192.168.1.20"}, {244, 1, 6, "192.168.1.21"}, {260, 0, 0, ""}}) {
    TransmitQueryInfo info;
    info.value0 = 7;
    int32_t found = -1;
    EXPECT_EQ(QueryDevice(c.source, &info, castline::kSourceToDevice, &found), 1);
    EXPECT_EQ(found, c.found) << c.source;
    if (!c.found) continue;
    EXPECT_EQ(info.value0, 0);
    EXPECT_EQ(info.value4, 1);
    EXPECT_EQ(info.channel, c.channel) << c.source;
    EXPECT_STREQ(info.host, c.host);
  }
  TransmitQueryInfo yard;
  int32_t found = 0;
  QueryDevice(244, &yard, castline::kSourceToDevice, &found);
  EXPECT_EQ(yard.rtspPort, 8554);
  EXPECT_STREQ(yard.user, "op");
  EXPECT_STREQ(yard.password, "pw");

  struct DeviceCase {
    const char* host;
    uint16_t port;
    int32_t channel;
    int32_t found;
    int32_t source;
  };
  for (const DeviceCase& c : std::vector<DeviceCase>{{"192.168.1.20", 554, 5, 1, 234},
                                                     {"192.168.1.20", 554, 1, 1, 230},
                                                     {"192.168.1.21", 8554, 6, 1, 244},
                                                     {"192.168.1.20", 8554, 1, 0, 0},
                                                     {"192.168.1.22", 554, 0, 0, 0},
                                                     {"192.168.1.20' OR '1'='1", 554, 1, 0, 0},
                                                     {"192.168.1.20\"", 554, 1, 0, 0}}) {
    TransmitQueryInfo info;
    std::snprintf(info.host, sizeof info.host, "%s", c.host);
    info.rtspPort = c.port;
    info.channel = c.channel;
    int32_t out = -1;
    EXPECT_EQ(QueryDevice(0, &info, castline::kDeviceToSource, &out), 1);
    EXPECT_EQ(out, c.found) << c.host << " " << c.channel;
    if (c.found) { EXPECT_EQ(info.sourceId, c.source) << c.host << " " << c.channel; }
  }
  // Any other mode leaves the flag alone.
  TransmitQueryInfo info;
  int32_t untouched = 42;
  EXPECT_EQ(QueryDevice(230, &info, 2, &untouched), 1);
  EXPECT_EQ(untouched, 42);
}

TEST_F(RelayHost, ARelayedSourceIsListedCountedAndRemoved) {
  devsim::DevSimOptions options;
  options.fast = true;
  devsim::DevSim sim(options);
  sim.SetStreamerFactory(devsim::MediaStreamerFactory(sim));
  ASSERT_TRUE(sim.Start());
  Install("127.0.0.1", 0, 5);
  AddDevice({230, 3, "127.0.0.1", sim.Port(), 1, "admin", "12345"}, "Gate");
  auto dialog = Dialog();
  dialog->InitDialog();
  dialog->show();
  ASSERT_TRUE(dialog->Controller().IsRunning());
  EXPECT_FALSE(dialog->StartButton()->isEnabled());
  EXPECT_TRUE(dialog->StopButton()->isEnabled());
  EXPECT_EQ(dialog->TrayIcon(), nullptr);  // no notification area offscreen
  const uint16_t port = EnginePort();
  ASSERT_NE(port, 0);

  // The suite's query through the host's look-ups, then a plain player.
  {
    test::RawClient query(port);
    query.Send(test::RelayQueryMessage("127.0.0.1", sim.Port(), 1, "admin", "12345"));
    EXPECT_EQ(query.ReadAll(), "SYSTEM OK\nchannel:230\n");
  }
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/230";
  auto player = std::make_unique<test::RawClient>(port);
  ASSERT_EQ(test::Play(*player, url).rfind("RTSP/1.0 200 OK", 0), 0u);
  const QAbstractItemModel* list = dialog->SourceView()->model();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 1; }, 10000));
  EXPECT_EQ(list->index(0, 0).data().toString(), "Gate  (127.0.0.1)");
  EXPECT_EQ(list->index(0, 1).data().toString(), "Main stream");
  EXPECT_EQ(list->headerData(2, Qt::Horizontal).toString(), "Connections");
  dialog->Controller().RefreshCounts();  // timer 1
  EXPECT_EQ(list->index(0, 2).data().toString(), "1");

  // The host's limit reached the engine with the opening.
  std::vector<std::unique_ptr<test::RawClient>> more;
  for (int i = 0; i < 4; ++i) {
    more.push_back(std::make_unique<test::RawClient>(port));
    EXPECT_EQ(more.back()->Request("DESCRIBE", url).rfind("RTSP/1.0 200 OK", 0), 0u) << i;
  }
  test::RawClient sixth(port);
  EXPECT_EQ(sixth.Request("DESCRIBE", url).rfind("RTSP/1.0 453 ", 0), 0u);
  dialog->Controller().RefreshCounts();  // timer 1
  EXPECT_EQ(list->index(0, 2).data().toString(), "5");

  // A sub stream's row names the same device.
  dialog->Controller().OnSourceOpened(234);
  ASSERT_EQ(list->rowCount(), 2);
  EXPECT_EQ(list->index(1, 0).data().toString(), "Gate  (127.0.0.1)");
  EXPECT_EQ(list->index(1, 1).data().toString(), "Sub stream");
  dialog->Controller().OnSourceClosed(234);

  QDir().mkpath(VIMRA_SCREENSHOT_DIR);
  EXPECT_TRUE(dialog->grab().save(QStringLiteral(VIMRA_SCREENSHOT_DIR "/relay_dialog.png")));

  // The last client leaves: the source closes and its row goes.
  more.clear();
  player.reset();
  ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 0; }, 10000));
  dialog->StopButton()->click();
  EXPECT_EQ(EnginePort(), 0);
  EXPECT_TRUE(dialog->StartButton()->isEnabled());
  EXPECT_TRUE(messages_.empty());
}

// A video packet as a client of the relay gets it.
struct VideoPacket {
  uint16_t sequence = 0;
  uint32_t timestamp = 0;
  uint32_t ssrc = 0;
  bool stapA = false;  // its payload packs NAL units together
};

// The next video RTP packet on the client's connection; false when none
// comes in time.
bool NextVideo(test::RawClient& client, VideoPacket* out) {
  uint8_t channel = 0;
  std::string unit;
  while (client.Unit(&channel, &unit)) {
    const auto* p = reinterpret_cast<const uint8_t*>(unit.data());
    const size_t payload = 12 + 4 * static_cast<size_t>(p[0] & 0x0F);
    if (channel != 0 || unit.size() <= payload) continue;
    out->sequence = static_cast<uint16_t>((p[2] << 8) | p[3]);
    out->timestamp = (static_cast<uint32_t>(p[4]) << 24) | (p[5] << 16) | (p[6] << 8) | p[7];
    out->ssrc = (static_cast<uint32_t>(p[8]) << 24) | (p[9] << 16) | (p[10] << 8) | p[11];
    out->stapA = (p[payload] & 0x1F) == 24;
    return true;
  }
  return false;
}

// A camera that moves while a client watches it through the relay: the
// next client to ask gets it where it now is, and the one watching goes on
// in the same numbering. The relay looked its source up only when the
// upstream began, so the new client joined the old camera's stream for as
// long as anyone watched it.
TEST_F(RelayHost, AClientAfterTheCameraMovedGetsItWhereItNowIs) {
  devsim::DevSimOptions options;
  options.fast = true;
  options.audio = "";
  devsim::DevSim before(options);
  before.SetStreamerFactory(devsim::MediaStreamerFactory(before));
  ASSERT_TRUE(before.Start());
  // The camera where it is after the move packs the small units of its
  // pictures together (STAP-A): a client can tell its packets.
  options.stapA = true;
  devsim::DevSim after(options);
  after.SetStreamerFactory(devsim::MediaStreamerFactory(after));
  ASSERT_TRUE(after.Start());
  Install("127.0.0.1", 0, 10);
  AddDevice({230, 3, "127.0.0.1", before.Port(), 1, "admin", "12345"}, "Gate");
  auto dialog = Dialog();
  dialog->InitDialog();
  ASSERT_TRUE(dialog->Controller().IsRunning());
  const uint16_t port = EnginePort();
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/230";
  auto query = [port](uint16_t rtspPort) {
    test::RawClient c(port);
    c.Send(test::RelayQueryMessage("127.0.0.1", rtspPort, 1, "admin", "12345"));
    return c.ReadAll();
  };

  // Client A watches the camera.
  ASSERT_EQ(query(before.Port()), "SYSTEM OK\nchannel:230\n");
  test::RawClient a(port);
  ASSERT_EQ(test::Play(a, url).rfind("RTSP/1.0 200 OK", 0), 0u);
  VideoPacket last;
  ASSERT_TRUE(NextVideo(a, &last));
  const uint32_t ssrc = last.ssrc;
  // A's packets go on, each after the one before, under one SSRC; true
  // once one of them came from the camera where it is after the move.
  auto aGoesOn = [&](int packets) {
    for (int i = 0; i < packets; ++i) {
      VideoPacket next;
      if (!NextVideo(a, &next)) {
        ADD_FAILURE() << "A's stream ended after sequence " << last.sequence;
        return false;
      }
      EXPECT_GT(static_cast<int16_t>(static_cast<uint16_t>(next.sequence - last.sequence)), 0)
          << last.sequence << " then " << next.sequence;
      EXPECT_GE(static_cast<int32_t>(next.timestamp - last.timestamp), 0)
          << last.timestamp << " then " << next.timestamp;
      EXPECT_EQ(next.ssrc, ssrc);
      last = next;
      if (next.stapA) return true;
    }
    return false;
  };
  EXPECT_FALSE(aGoesOn(20));

  // Another client where nothing moved joins the upstream as it plays (a
  // new one would have played before the description came).
  auto plays = [](const devsim::DevSim& sim) {
    const std::vector<std::string> requests = sim.Requests();
    return std::count_if(requests.begin(), requests.end(),
                         [](const std::string& r) { return r.rfind("PLAY ", 0) == 0; });
  };
  {
    test::RawClient same(port);
    EXPECT_EQ(same.Request("DESCRIBE", url).rfind("RTSP/1.0 200 OK", 0), 0u);
    EXPECT_EQ(plays(before), 1);
  }

  // While the camera has no row, a client asking for it is refused; A
  // watches on.
  {
    // The engine's look-ups share the connection.
    const std::lock_guard<std::mutex> lock(DatabaseLock());
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "DELETE FROM [Device] WHERE [ID] = 230"), 1);
  }
  {
    test::RawClient refused(port);
    EXPECT_EQ(refused.Request("DESCRIBE", url).rfind("RTSP/1.0 404 ", 0), 0u);
  }
  EXPECT_FALSE(aGoesOn(20));

  // The camera comes back at the other simulator's port; client B asks for
  // it there, and the relay plays it from there to both.
  {
    const std::lock_guard<std::mutex> lock(DatabaseLock());
    AddDevice({230, 3, "127.0.0.1", after.Port(), 1, "admin", "12345"}, "Gate");
  }
  ASSERT_EQ(query(after.Port()), "SYSTEM OK\nchannel:230\n");
  test::RawClient b(port);
  ASSERT_EQ(test::Play(b, url).rfind("RTSP/1.0 200 OK", 0), 0u);
  EXPECT_TRUE(after.WaitForRequest("PLAY " + after.Url(1) + " ", 1, 10000)) << "the relay never asked the camera "
                                                                               "where it now is";
  VideoPacket first;
  ASSERT_TRUE(NextVideo(b, &first));
  EXPECT_EQ(first.ssrc, ssrc);
  bool moved = first.stapA;
  for (int i = 0; i < 200 && !moved; ++i) {
    ASSERT_TRUE(NextVideo(b, &first));
    moved = first.stapA;
  }
  EXPECT_TRUE(moved) << "B never got the camera where it now is";
  EXPECT_TRUE(aGoesOn(2000)) << "A never got the camera where it now is";
}

TEST_F(RelayHost, AnAddressThatIsNotThisHostsMeansEveryAddress) {
  for (const char* ip : {"(0.0.0.0)Any", "10.254.254.254", "127.0.0.1"}) {
    Install(ip, 0);
    auto dialog = Dialog();
    dialog->InitDialog();
    EXPECT_TRUE(dialog->Controller().IsRunning()) << ip;
    const std::string expected = std::string(ip) == "127.0.0.1" ? ip : "";
    EXPECT_EQ(dialog->Controller().LastRunConfig().listenAddress, expected) << ip;
  }
}

// The message said twice that the port was in use; it says so once and
// names the port.
TEST_F(RelayHost, APortInUseIsToldAndStartStaysEnabled) {
  StartOnABusyPort(
      [](uint16_t port) { return "The port is in use, choose another port\n\nPort: " + std::to_string(port); });
}

// The relay's texts, its start reasons among them, stayed English in
// Chinese, and so did the settings dialog's labels and buttons and the
// message boxes' buttons: the build ships its Chinese language file.
TEST_F(RelayHost, ChineseTextsThroughTheShippedLanguageFile) {
  ASSERT_NO_FATAL_FAILURE(SelectChinese("relay_files"));
  test::ExpectEveryTextInChinese(kRelayStrings, kRelayStringCount);
  StartOnABusyPort([](uint16_t port) { return "端口被占用,请更换端口\n\n端口:" + std::to_string(port); });

  Install("127.0.0.1", 0);
  auto dialog = Dialog();
  dialog->InitDialog();
  dialog->show();
  // The window's title and the tray's tip are the program's name.
  EXPECT_EQ(test::EnglishLeft(dialog.get(), {"Relay"}), std::vector<std::string>{});
  dialog->runSettings = [](CServerConfig& settings) {
    settings.show();
    EXPECT_EQ(test::EnglishLeft(&settings, {"(0.0.0.0)Any"}), std::vector<std::string>{});
    test::SaveScreenshot(&settings, VIMRA_SCREENSHOT_DIR, "relay_settings_zh.png");
    return false;
  };
  dialog->OnSettings();
  test::SaveScreenshot(dialog.get(), VIMRA_SCREENSHOT_DIR, "relay_dialog_zh.png");
  EXPECT_EQ(EnglishInTheExitQuestion(), std::vector<std::string>{});
}

// Without a database the relay said only "connect database failed"; it
// says why, as the tools do.
TEST_F(RelayHost, WithoutADatabaseItSaysWhy) {
  std::vector<std::string> shown;
  EXPECT_FALSE(OpenRelayDatabase([&shown](const std::string& text) { shown.push_back(text); }));
  EXPECT_EQ(shown, std::vector<std::string>{"connect database failed\n\nThere is no system database (Data/system "
                                            "data.mdb) in the program folder " +
                                            home_.path() + "/. Start the client once: it creates the databases."});
}

// This thread without the right to listen on privileged ports while it
// lives, as when an ordinary user runs the host (capabilities are per
// thread; the permitted set keeps the right, so it comes back).
class WithoutBindPrivilege {
 public:
  WithoutBindPrivilege() {
    syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct lowered[2];
    std::memcpy(lowered, saved_, sizeof lowered);
    lowered[CAP_TO_INDEX(CAP_NET_BIND_SERVICE)].effective &= ~CAP_TO_MASK(CAP_NET_BIND_SERVICE);
    syscall(SYS_capset, &header_, lowered);
  }
  ~WithoutBindPrivilege() { syscall(SYS_capset, &header_, saved_); }
  WithoutBindPrivilege(const WithoutBindPrivilege&) = delete;
  WithoutBindPrivilege& operator=(const WithoutBindPrivilege&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
};

TEST_F(RelayHost, APrivilegedPortIsToldAsSuch) {
  const std::string firstFree = test::ReadFile("/proc/sys/net/ipv4/ip_unprivileged_port_start");
  if (std::atoi(firstFree.c_str()) <= 554) GTEST_SKIP() << "every user may listen on port 554 here";
  Install("127.0.0.1", 554);
  const WithoutBindPrivilege ordinaryUser;
  auto dialog = Dialog();
  dialog->InitDialog();
  EXPECT_FALSE(dialog->Controller().IsRunning());
  EXPECT_EQ(messages_, std::vector<std::string>{
                           "Starting the server failed\n\nPort 554 is a privileged port: only the administrator, or a "
                           "program given the right to bind such ports (cap_net_bind_service), may listen on it. "
                           "Choose a port of 1024 or above."});
  EXPECT_TRUE(dialog->StartButton()->isEnabled());
}

TEST_F(RelayHost, SettingsAreStoredAndApplyAtTheNextStart) {
  Install("(0.0.0.0)Any", 0, 10);
  auto dialog = Dialog();
  dialog->InitDialog();
  dialog->runSettings = [](CServerConfig& settings) {
    EXPECT_EQ(settings.AddressList()->currentIndex(), 0);
    EXPECT_EQ(settings.AddressList()->itemText(0), "(0.0.0.0)Any");
    EXPECT_EQ(settings.PerSourceBox()->minimum(), 5);
    EXPECT_EQ(settings.PerSourceBox()->maximum(), 50);
    EXPECT_EQ(settings.PerSourceBox()->value(), 10);
    settings.AddressList()->setCurrentIndex(settings.AddressList()->findText("127.0.0.1"));
    settings.PerSourceBox()->setValue(50);
    return true;
  };
  dialog->OnSettings();
  EXPECT_EQ(messages_, std::vector<std::string>{"The settings take effect after the service is restarted"});
  db::Recordset rs;
  ASSERT_EQ(db::OpenRecordset(rs, db::SystemDb(), "SELECT [ListenIP], [TransPerChannel] FROM [Castline]"), 1);
  EXPECT_EQ(rs.Text("ListenIP"), "127.0.0.1");
  EXPECT_EQ(rs.Int("TransPerChannel"), 50);
  // The running server keeps its address until it is started again.
  EXPECT_EQ(std::string(dialog->Controller().LastRunConfig().listenAddress), "");
  dialog->OnStop();
  dialog->OnStart();
  EXPECT_EQ(std::string(dialog->Controller().LastRunConfig().listenAddress), "127.0.0.1");

  dialog->runSettings = [](CServerConfig&) { return true; };  // OK without a change
  dialog->OnSettings();
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(RelayHost, ExitAsksThenStopsAndEmptiesTheList) {
  Install("127.0.0.1", 0);
  auto dialog = Dialog();
  dialog->InitDialog();
  dialog->show();
  dialog->Controller().Sources().AddSource(230, "Gate  (127.0.0.1)", "Main stream");
  DeclineThenExit(*dialog);
  EXPECT_EQ(EnginePort(), 0);
  EXPECT_EQ(dialog->SourceView()->model()->rowCount(), 0);
}

// What both hosts run at start: the servers' connection limits follow
// from the descriptor limit, so it is as high as the system allows.
TEST(HostProgram, TheDescriptorLimitIsRaisedToTheHardLimitAtStart) {
  test::TempHome home;
  ASSERT_EQ(test::CreateFreshDatabases(), 1);
  test::TempDir runtime;
  chmod(runtime.path().c_str(), 0700);
  const test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().c_str());
  const test::ScopedDescriptorLimit lower(256);
  rlimit seen{};
  getrlimit(RLIMIT_NOFILE, &seen);
  if (seen.rlim_max <= 256) GTEST_SKIP() << "the hard descriptor limit is 256 or less here";
  char name[] = "Relay";
  char* argv[] = {name, nullptr};
  const hosts::HostProgram program{"Relay",           "CRelayDlg", "Relay",     kRelayStrings,
                                   kRelayStringCount, "Relay.ini", "relay.lock"};
  EXPECT_EQ(hosts::RunHostProgram(1, argv, program,
                                  [&](QApplication&) {
                                    getrlimit(RLIMIT_NOFILE, &seen);
                                    return 0;
                                  }),
            0);
  EXPECT_EQ(seen.rlim_cur, seen.rlim_max);
  lang::ResetLanguageForTest();
  db::CloseSystemDb();
}

// One host per program folder, whatever the runtime folder: with a host
// running, a second start of it on the same folder with another runtime
// folder ends at once and the first runs on.
TEST(HostProgram, ASecondHostOnTheSameProgramFolderEndsAtOnce) {
  struct Case {
    const char* program;
    const char* lockFile;
    const char* listenOnAnyPort;  // so that the first host takes no fixed port
  };
  const Case cases[] = {
      {RELAY_PROGRAM, "relay.lock", "UPDATE [Castline] SET [ListenIP] = '127.0.0.1', [RTSPPort] = 0"},
      {DEPOT_PROGRAM, "depot.lock", "UPDATE [Depot] SET [ListenIP] = '127.0.0.1', [ListenPort] = 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    test::TempHome home;
    ASSERT_EQ(test::CreateFreshDatabases(), 1);
    ASSERT_EQ(db::OpenSystemDb(), 1);
    ASSERT_EQ(db::ExecSql(db::SystemDb(), c.listenOnAnyPort), 1);
    db::CloseSystemDb();
    test::TempDir firstRuntime, secondRuntime;
    test::ChildProcess first, second;
    ASSERT_TRUE(first.Start({c.program}, {"XDG_RUNTIME_DIR=" + firstRuntime.path(), "QT_QPA_PLATFORM=offscreen"}));
    const std::string lock = home.file(std::string("Data/") + c.lockFile);
    test::WaitUntil([&] { return ipc::IsFileInstanceRunning(lock) || first.Wait(0) != -1; }, std::chrono::seconds(60));
    ASSERT_TRUE(ipc::IsFileInstanceRunning(lock));
    ASSERT_TRUE(second.Start({c.program}, {"XDG_RUNTIME_DIR=" + secondRuntime.path(), "QT_QPA_PLATFORM=offscreen"}));
    EXPECT_EQ(second.Wait(30000), 0);
    EXPECT_EQ(first.Wait(0), -1);  // still runs; the destructor ends it
  }
}

// A host whose port was taken said so only in its message box, where it
// waits unseen when it runs without a screen; it writes the same text to
// its error output too.
TEST(HostProgram, APortInUseIsWrittenToTheErrorOutputToo) {
  struct Case {
    const char* program;
    const char* onPort;  // the settings row on 127.0.0.1 and the port
    const char* line;    // what the error output says, before the port
    bool namesPort;
  };
  const Case cases[] = {
      {RELAY_PROGRAM, "UPDATE [Castline] SET [ListenIP] = '127.0.0.1', [RTSPPort] = ?",
       "[Relay] error: The port is in use, choose another port Port: ", true},
      {DEPOT_PROGRAM, "UPDATE [Depot] SET [ListenIP] = '127.0.0.1', [ListenPort] = ?",
       "[Depot] error: Starting the service failed, check the address or the port", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    test::TempHome home;
    int busy = -1;
    uint16_t port = 0;
    ASSERT_NO_FATAL_FAILURE(test::OccupyLoopbackPort(&busy, &port));
    const std::unique_ptr<int, void (*)(int*)> closeBusy(&busy, [](int* fd) { close(*fd); });
    ASSERT_EQ(test::CreateFreshDatabases(), 1);
    ASSERT_EQ(db::OpenSystemDb(), 1);
    ASSERT_EQ(db::ExecSql(db::SystemDb(), c.onPort, {static_cast<int>(port)}), 1);
    db::CloseSystemDb();
    test::TempDir runtime;
    test::ChildProcess host;
    ASSERT_TRUE(host.Start({c.program}, {"XDG_RUNTIME_DIR=" + runtime.path(), "QT_QPA_PLATFORM=offscreen"}, true));
    const std::string expected = c.line + (c.namesPort ? std::to_string(port) : "");
    // Nothing else comes once it waits in its box: the time a loaded
    // machine takes to get there bounds the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(25);
    const auto msLeft = [end] {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      return static_cast<int>(std::max<int64_t>(left.count(), 0));
    };
    std::string line, seen;
    while (line != expected && host.ReadLine(&line, msLeft())) seen += line + "\n";
    EXPECT_EQ(line, expected) << "its output:\n" << seen;
    // It waits in its box meanwhile; the destructor ends it.
    EXPECT_EQ(host.Wait(0), -1);
  }
}

TEST_F(RelayHost, WithoutASettingsRowTheServerIsNotStarted) {
  Install("127.0.0.1", 0);
  ASSERT_EQ(db::ExecSql(db::SystemDb(), "DELETE FROM [Castline]"), 1);
  auto dialog = Dialog();
  dialog->InitDialog();
  EXPECT_FALSE(dialog->Controller().IsRunning());
  EXPECT_EQ(EnginePort(), 0);
  EXPECT_FALSE(dialog->StartButton()->isEnabled());
  EXPECT_TRUE(messages_.empty());
}

}  // namespace
