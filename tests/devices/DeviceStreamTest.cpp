// Device stream operations: what a device asks of the stream library (with
// the library's table recorded), and live links against the device
// simulator with status messages reaching a recording main window.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "CIDevice.h"
#include "DevSim.h"
#include "DeviceFakes.h"
#include "FakeWindow.h"
#include "TestSupport.h"
#include "Util.h"

using namespace vimra;
using vimra::test::FakeMainFrame;
using vimra::test::FakeVidlink;

namespace {

// The daily text log of one test, in a folder of its own.
class DailyLog {
 public:
  // The log directory points at a fresh temporary folder for one test. The destructor resets it
  // with an empty string, so later tests do not write there.
  DailyLog() { SetLogDir(dir_.path()); }
  ~DailyLog() { SetLogDir(std::string()); }
  std::string Text() const {
    std::string all;
    // All files in the folder are joined, because the text depends on no single daily file name.
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) all += test::ReadFile(e.path());
    return all;
  }

 private:
  test::TempDir dir_;
};

// A direct IP camera at 10.0.0.5:8554 with its account.
DeviceInfo Camera(uint32_t id = 40) {
  DeviceInfo info;
  info.Type = kTypeIpCamera;
  info.ID = id;
  info.Name = "Gate";
  info.Host = "10.0.0.5";
  info.RtspPort = 8554;
  info.User = "admin";
  info.Password = "12345";
  info.ChannelNum = 2;
  return info;
}

// The main frame stand-in, put in place for one test.
class StreamTest : public ::testing::Test {
 protected:
  // The main window handle and the frame are shared by every device. The destructor clears them,
  // so no status message reaches a frame that is already destroyed.
  StreamTest() { CIDevice::InitShared(window_->Handle(), &frame_); }
  ~StreamTest() override { CIDevice::InitShared(0, nullptr); }

  std::vector<int> ViewStates() const {
    std::vector<int> out;
    // The states come in the frame's own map order, one per device that reported.
    for (auto& [device, state] : frame_.viewStates) out.push_back(state);
    return out;
  }

  std::shared_ptr<FakeWindow> window_ = FakeWindow::Create();
  FakeMainFrame frame_;
  DailyLog log_;
};

}  // namespace

TEST_F(StreamTest, ConnectFillsTheStartRecord) {
  // 40 characters is too long for the user field of the start record, so that case expects an
  // empty user.
  const std::string longText(40, 'u');
  struct Case {
    const char* what;
    int transType;
    int link;
    std::string user, password, host;
    // expected
    int16_t transport;
    int32_t channel;
    std::string hostField, userField, passwordField;
  };
  // The second link opens channel + 4 (2 gives 6). A relayed second link instead opens the relay
  // channel 5, connects to the relay's host and port with an empty account, and sends the camera's
  // host, port, channel and account in the relay request.
  const Case cases[] = {
      {"direct, second link", 0, 1, "admin", "12345", "10.0.0.5", 0, 6, "10.0.0.5:8554", "admin", "12345"},
      {"direct, first link", 0, 0, "admin", "12345", "10.0.0.5", 0, 2, "10.0.0.5:8554", "admin", "12345"},
      {"user of 40 characters", 0, 0, longText, "12345", "10.0.0.5", 0, 2, "10.0.0.5:8554", "", "12345"},
      {"password of 65 characters", 0, 0, "admin", std::string(65, 'p'), "10.0.0.5", 0, 2, "10.0.0.5:8554", "admin",
       ""},
      {"host that does not fit", 0, 0, "admin", "12345", std::string(160, 'h'), 0, 2, "", "admin", "12345"},
      {"relayed, second link", 1, 1, "viewer", "secret", "192.168.7.20", 1, 5, "relay.example:9554", "", ""},
  };
  // Each case has its own library fake, so exactly one start is expected.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeVidlink lib;
    DeviceInfo info = Camera();
    // Protocol 0 gives transport 0 on direct links, while relayed links use 1 whatever the
    // protocol.
    info.Protocol = 0;
    info.TransType = c.transType;
    info.User = c.user;
    info.Password = c.password;
    info.Host = c.host;
    info.TransSvrHost = "relay.example";
    info.TransSvrPort = 9554;
    info.RelayChannel = 5;
    CIPCamera device(info);
    EXPECT_EQ(device.Connect(c.link), 1);
    ASSERT_EQ(lib.starts.size(), 1u);
    const OVNET_ClientInfo& s = lib.starts[0];
    EXPECT_EQ(s.transport, c.transport);
    EXPECT_EQ(s.view, 0);
    EXPECT_EQ(s.channel, c.channel);
    EXPECT_EQ(s.videoWnd, nullptr);
    // userValue is the address of the link, which is how a status callback finds its way back to
    // the link.
    EXPECT_EQ(s.userValue, reinterpret_cast<uintptr_t>(&device.Link(c.link)));
    // Host, user and password are copied into fixed fields. A value that does not fit is left
    // empty rather than cut short: a host of 160 characters gives an empty host.
    EXPECT_STREQ(s.host, c.hostField.c_str());
    EXPECT_STREQ(s.user, c.userField.c_str());
    EXPECT_STREQ(s.password, c.passwordField.c_str());
    if (c.transType) {
      ASSERT_EQ(lib.transStarts.size(), 1u);
      const FakeVidlink::TransArgs& t = lib.transStarts[0];
      EXPECT_EQ(t.deviceHost, "192.168.7.20");
      EXPECT_EQ(t.devicePort, 8554);
      EXPECT_EQ(t.deviceChannel, 6);
      EXPECT_EQ(t.user, "viewer");
      EXPECT_EQ(t.password, "secret");
      EXPECT_EQ(t.useRelay, 1);
    } else {
      EXPECT_TRUE(lib.transStarts.empty());
    }
    EXPECT_NE(device.Link(c.link).handle, nullptr);
    // Connecting a connected link starts no second client.
    EXPECT_EQ(device.Connect(c.link), 1);
    EXPECT_EQ(lib.starts.size(), 1u);
  }
}

TEST_F(StreamTest, FailedStartLeavesTheLinkWithoutClient) {
  FakeVidlink lib;
  // Every ClientStart fails, so both Connect and StartView must return 0 and leave no handle or
  // open view behind.
  lib.failStarts = true;
  CIPCamera device(Camera());
  EXPECT_EQ(device.Connect(0), 0);
  EXPECT_EQ(device.Link(0).handle, nullptr);
  EXPECT_EQ(device.StartView(window_->Handle(), 9), 0);
  EXPECT_EQ(device.IsViewOpen(), 0);
  // A view that never opened reports no view state to the frame.
  EXPECT_TRUE(frame_.viewStates.empty());
}

TEST_F(StreamTest, StartViewShowsTheRecordLinkInSingleAndQuadLayouts) {
  const struct {
    int paneCount;
    int shownClient;  // 1 the first link's client (record), 2 the second's (live)
  } cases[] = {{1, 1}, {4, 1}, {9, 2}, {16, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paneCount);
    FakeVidlink lib;
    frame_.viewStates.clear();
    DeviceInfo info = Camera();
    info.RecStreamMode = 0;
    info.PlayStreamMode = 1;
    CIPCamera device(info);
    EXPECT_EQ(device.StartView(window_->Handle(), c.paneCount), 1);
    ASSERT_EQ(lib.CallsOf("ClientStart").size(), 2u);
    const auto setWnd = lib.CallsOf("ClientSetWnd");
    ASSERT_EQ(setWnd.size(), 1u);
    // Client numbers here are 1 for the first link and 2 for the second, so shownClient - 1 is the
    // link index.
    EXPECT_EQ(setWnd[0].client, c.shownClient);
    EXPECT_EQ(setWnd[0].arg, static_cast<intptr_t>(window_->Handle()));
    EXPECT_EQ(device.Link(c.shownClient - 1).view, 1);
    EXPECT_EQ(device.Link(2 - c.shownClient).view, 0);
    EXPECT_EQ(device.IsViewOpen(), 1);
    // Exactly one state, started, is reported per StartView.
    EXPECT_EQ(ViewStates(), std::vector<int>{kViewStarted});
  }
}

TEST_F(StreamTest, StopViewKeepsWhatRecords) {
  const struct {
    const char* what;
    int playMode, recMode;
    bool record;     // a recording runs when the view stops
    bool startView;  // else the device has no view
    int stopsExpected;
    int clientsLeft;
    std::vector<int> states;  // view states after StopView
  } cases[] = {
      {"one link that views and records", 0, 0, true, true, 0, 1, {kViewStopped}},
      {"live and record on different links", 1, 0, true, true, 1, 1, {kViewStopped}},
      {"one link that only views", 0, 0, false, true, 1, 0, {kViewStopped}},
      {"views on one link, records on none", 1, 0, false, true, 2, 0, {kViewStopped}},
      {"no view", 0, 0, false, false, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeVidlink lib;
    DeviceInfo info = Camera();
    info.PlayStreamMode = c.playMode;
    info.RecStreamMode = c.recMode;
    CIPCamera device(info);
    if (c.startView) { ASSERT_EQ(device.StartView(window_->Handle(), 9), 1); }
    if (c.record) { ASSERT_NE(device.StartRecord("/rec/a.h264", 1800), 0); }
    frame_.viewStates.clear();
    EXPECT_EQ(device.StopView(), 1);
    EXPECT_EQ(static_cast<int>(lib.CallsOf("ClientStop").size()), c.stopsExpected);
    EXPECT_EQ(ViewStates(), c.states);
    EXPECT_EQ(device.IsViewOpen(), 0);
    EXPECT_EQ(device.IsRecording() != 0, c.record);
    EXPECT_EQ((device.Link(0).handle != nullptr) + (device.Link(1).handle != nullptr), c.clientsLeft);
  }
}

TEST_F(StreamTest, StopRecordKeepsTheClientOnlyWhileAViewIsOpen) {
  for (bool viewing : {true, false}) {
    SCOPED_TRACE(viewing ? "viewing" : "not viewing");
    FakeVidlink lib;
    CIPCamera device(Camera());
    if (viewing) { ASSERT_EQ(device.StartView(window_->Handle(), 9), 1); }
    ASSERT_EQ(device.StartRecord("/rec/a.h264", 0), 1);
    frame_.viewStates.clear();
    EXPECT_EQ(device.StopRecord(), 1);
    EXPECT_EQ(device.IsRecording(), 0);
    EXPECT_EQ(lib.CallsOf("ClientStopRecord").size(), 1u);
    // The record-stopped state is reported only while a view is open. Without a view the client is
    // closed, and a second StopRecord then returns 0.
    EXPECT_EQ(ViewStates(), viewing ? std::vector<int>{kViewRecordStopped} : std::vector<int>{});
    EXPECT_EQ(device.Link(0).handle != nullptr, viewing);
    EXPECT_EQ(device.StopRecord(), viewing ? 1 : 0);
  }
}

TEST_F(StreamTest, StartRecordRulesAndTheirLogLines) {
  FakeVidlink lib;
  DeviceInfo info = Camera();
  info.RecStreamMode = 1;
  CIPCamera device(info);
  EXPECT_EQ(device.StartRecord("/rec/a.h264", 600), 1);
  // A repeated start on a recording link returns 1 but calls the library only once.
  EXPECT_EQ(device.StartRecord("/rec/a.h264", 600), 1);
  const auto records = lib.CallsOf("ClientStartRecord");
  ASSERT_EQ(records.size(), 1u);
  // Record mode 1 records on the second link, the only client started here, and the 600 passes
  // through as the call's argument.
  EXPECT_EQ(records[0].client, 1);
  EXPECT_EQ(records[0].arg, 600);
  EXPECT_EQ(device.Link(1).recording, 1);
  EXPECT_NE(log_.Text().find("Message:Recording!\n"), std::string::npos);

  // Paths the library could not take whole are refused here.
  CIPCamera other(Camera(50));
  // The limit counts bytes, not characters: 1022 single-byte characters fit, 1023 do not, and 600
  // two-byte characters (1200 bytes) are refused.
  EXPECT_EQ(other.StartRecord(std::string(1023, 'a'), 0), 0);
  std::string accented;
  for (int i = 0; i < 600; ++i) accented += "\xC3\xA9";  // 600 characters, 1200 bytes
  EXPECT_EQ(other.StartRecord(accented, 0), 0);
  EXPECT_EQ(other.StartRecord(std::string(1022, 'a'), 0), 1);  // the longest path that fits
  EXPECT_EQ(lib.CallsOf("ClientStartRecord").size(), 2u);

  info.RecStreamMode = 2;
  CIPCamera invalid(info);
  // Stream mode 2 is outside the accepted range. StartRecord and StartView both fail and write the
  // log lines searched for below, with the wording each one uses.
  EXPECT_EQ(invalid.StartRecord("/rec/b.h264", 0), 0);
  EXPECT_NE(log_.Text().find("Message:Invalidate stream mode!\n"), std::string::npos);
  EXPECT_EQ(invalid.StartView(window_->Handle(), 9), 0);
  EXPECT_NE(log_.Text().find("Message:Invalida stream mode!\n"), std::string::npos);
}

TEST_F(StreamTest, RequestsGoToTheFirstConnectedLink) {
  FakeVidlink lib;
  DeviceInfo info = Camera();
  info.PlayStreamMode = 1;
  info.RecStreamMode = 1;
  CIPCamera device(info);
  // Nothing connected: each says so in the daily log and fails.
  EXPECT_EQ(device.PTZCommand(18, 5), 0);
  EXPECT_EQ(device.SetShowParam(1, 2, 3, 0), 0);
  uint8_t b = 0, c = 0, s = 0;
  EXPECT_EQ(device.GetShowParam(&b, &c, &s), 0);
  EXPECT_EQ(device.Snapshot("/snap/a.jpg"), 0);
  EXPECT_EQ(device.OpenAudio(1), 0);
  EXPECT_EQ(device.OpenTalk(1), 0);
  for (const char* line : {"why PTZCommand with null", "why SetShowParam with null", "why GetShowParam with null",
                           "why Snapshot with null", "why OpenAudio with null"})
    EXPECT_NE(log_.Text().find(line), std::string::npos) << line;
  // Refusals without a connected link never reach the library.
  EXPECT_TRUE(lib.calls.empty());

  ASSERT_EQ(device.StartView(window_->Handle(), 9), 1);  // second link only
  EXPECT_EQ(device.PTZCommand(18, 5), 1);
  // PTZ command 18 sets the PTZ state to 1 and command 3 sets it back to 0. When the library call
  // fails, the state stays unchanged.
  EXPECT_EQ(device.GetPTZState(), 1);
  EXPECT_EQ(device.PTZCommand(3, 5), 1);
  EXPECT_EQ(device.GetPTZState(), 0);
  lib.SetResult("ClientPTZCtrl", 0);
  EXPECT_EQ(device.PTZCommand(18, 5), 0);
  EXPECT_EQ(device.GetPTZState(), 0);
  // Client 1 is the only client started, since play and record share the second link.
  for (const auto& call : lib.CallsOf("ClientPTZCtrl")) EXPECT_EQ(call.client, 1);

  EXPECT_EQ(device.SetShowParam(10, 20, 30, 2), 1);
  EXPECT_EQ(lib.CallsOf("ClientSetVideoParam").back().arg, 2);
  EXPECT_EQ(device.Snapshot("/snap/a.jpg"), 1);
  lib.SetResult("ClientPlayAudio", 7);
  // OpenAudio returns the library's result, and IsAudioOn reports that same value (7), not just a
  // yes or no.
  EXPECT_EQ(device.OpenAudio(1), 7);
  EXPECT_EQ(device.IsAudioOn(), 7);
  EXPECT_EQ(device.OpenAudio(0), 1);
  EXPECT_EQ(device.IsAudioOn(), 0);
  EXPECT_EQ(device.OpenTalk(1), 1);
  EXPECT_EQ(device.IsTalking(), 1);
  EXPECT_EQ(device.OpenTalk(0), 1);
  EXPECT_EQ(lib.CallsOf("ClientStopTalk").size(), 1u);

  // One link that views and records gets the alarm mark twice.
  device.StartAlarmOut();
  // The link both views and records, so the alarm mark is sent once for each role.
  EXPECT_EQ(lib.CallsOf("ClientStartAlarmOut").size(), 2u);
  EXPECT_EQ(device.StartAlarmRecord("/rec/alarm.h264", 30), 1);
  EXPECT_EQ(lib.CallsOf("ClientStartAlarmRecord").back().arg, 30);

  // A hidden player: no window, no drawing; the client stays.
  EXPECT_EQ(device.SetViewWnd(0), 1);
  EXPECT_EQ(device.IsViewing(), 0);
  EXPECT_EQ(lib.CallsOf("ClientStopView").size(), 1u);
  EXPECT_EQ(device.Snapshot("/snap/b.jpg"), 0);
  EXPECT_EQ(device.SetViewWnd(window_->Handle()), 1);
  EXPECT_EQ(device.IsViewing(), 1);
}

TEST_F(StreamTest, GetStateMapsTheLibraryStateWord) {
  const struct {
    int32_t library;
    int32_t device;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 3}, {5, 5}, {6, 4}, {7, 0}, {-1, 0}, {0xFFFF, 0}};
  FakeVidlink lib;
  CIPCamera device(Camera());
  EXPECT_EQ(device.GetState(0), 0);  // no client: the library answers 0xFFFF
  ASSERT_EQ(device.Connect(0), 1);
  for (const auto& c : cases) {
    lib.clientState = c.library;
    EXPECT_EQ(device.GetState(0), c.device) << c.library;
  }
  // Link index 2 does not exist, so the state is 0.
  EXPECT_EQ(device.GetState(2), 0);

  // Stream values only while the live link plays.
  OVNET_ClientParam param{};
  lib.clientState = 3;
  // Stream parameters are given only when the state word is 0.
  EXPECT_EQ(device.GetClientParam(&param), 0);
  lib.clientState = 0;
  EXPECT_EQ(device.GetClientParam(&param), 1);
}

TEST_F(StreamTest, ARefusedLoginIsTheLinksStateUntilItPlays) {
  FakeVidlink lib;
  CIPCamera device(Camera());
  ASSERT_EQ(device.Connect(0), 1);
  ASSERT_EQ(device.Connect(1), 1);
  const uintptr_t first = reinterpret_cast<uintptr_t>(&device.Link(0));
  lib.clientState = 1;
  // Status value 6 on the first link marks the link refused. The callback finds the link through
  // the address passed as user value.
  DeviceStatusCallback(nullptr, 1, 6, first);
  // The library's retries after the refusal: the state word says
  // connecting, then retrying, then connecting again.
  for (int32_t word : {1, 4, 1}) {
    lib.clientState = word;
    EXPECT_EQ(device.GetState(0), kStateRefused) << word;
    // DeviceStateOf is the plain mapping of the word, which the unrefused second link keeps
    // reporting.
    EXPECT_EQ(device.GetState(1), DeviceStateOf(word)) << word;  // the other link was not refused
  }
  DeviceStatusCallback(nullptr, 1, 4, first);
  DeviceStatusCallback(nullptr, 1, 1, first);
  lib.clientState = 1;
  EXPECT_EQ(device.GetState(0), kStateRefused);
  // Playing ends it, already before the notice arrives.
  lib.clientState = 0;
  // A state word of 0 overrides the refusal at once. The notice with value 0 afterwards clears the
  // mark, so a later word of 1 reads as connecting again.
  EXPECT_EQ(device.GetState(0), kStatePlaying);
  DeviceStatusCallback(nullptr, 1, 0, first);
  lib.clientState = 1;
  EXPECT_EQ(device.GetState(0), kStateConnecting);

  // A new client (the login changed) starts without the old refusal.
  DeviceStatusCallback(nullptr, 1, 6, first);
  EXPECT_EQ(device.GetState(0), kStateRefused);
  device.Disconnect(0);
  // Disconnect clears the refusal mark, so the reconnected link starts in the connecting state.
  EXPECT_EQ(device.Link(0).refused.load(), 0);
  ASSERT_EQ(device.Connect(0), 1);
  EXPECT_EQ(device.GetState(0), kStateConnecting);
}

TEST_F(StreamTest, StatusCallbackPostsTheDeviceMessage) {
  FakeVidlink lib;
  CIPCamera device(Camera(120));
  DeviceStatusCallback(nullptr, 1, 3, reinterpret_cast<uintptr_t>(&device.Link(1)));
  DeviceStatusCallback(nullptr, 2, 0x8001, reinterpret_cast<uintptr_t>(&device.Link(0)));
  // A user value of 0 is no link's, so nothing is posted for it.
  DeviceStatusCallback(nullptr, 1, 0, 0);  // a client that is no device's
  const auto messages = window_->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].msg, 11144u);
  // wParam packs the callback's two values, for example (1, 3) into 0x10003 and (2, 0x8001) into
  // 0x28001. lParam is the link's index.
  EXPECT_EQ(messages[0].wParam, 0x10003u);
  EXPECT_EQ(messages[0].lParam, 1);
  EXPECT_EQ(messages[1].wParam, 0x28001u);
  EXPECT_EQ(messages[1].lParam, 0);
}

// ---- against the device simulator

namespace {

bool WaitForMessage(const FakeWindow& window, uint32_t msg, uintptr_t wParam, intptr_t lParam, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The loop runs at least once, so even a timeout of 0 checks the messages already posted. It
  // then polls every 10 ms.
  do {
    for (const auto& m : window.Messages())
      if (m.msg == msg && m.wParam == wParam && m.lParam == lParam) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

bool HasRequest(const devsim::DevSim& sim, const std::string& start) {
  // rfind with position 0 matches only requests that begin with start.
  for (const std::string& r : sim.Requests())
    if (r.rfind(start, 0) == 0) return true;
  return false;
}

class LiveTest : public StreamTest {
 protected:
  static void SetUpTestSuite() {
    // The real library is started once for the whole suite, with DeviceStatusCallback as its
    // status hook, so every device's notices post to the shared window.
    OVNET_Startup(0, 0, &DeviceStatusCallback, 0);
    // Unlimited attempts as in the client, 2 s apart: long enough to see
    // the lost state before the next attempt.
    OVNET_SetWaitTime(5, -1, 2);
  }
  static void TearDownTestSuite() { OVNET_Cleanup(); }

  DeviceInfo SimCamera(uint32_t id) {
    DeviceInfo info = Camera(id);
    info.Host = "127.0.0.1";
    // Direct cameras reach the simulator on its loopback port, while keeping channel 2 and the
    // admin account from Camera().
    info.RtspPort = sim_.Port();
    return info;
  }
  uint32_t Playing(uint32_t id) const { return DeviceStatusMessage(id); }

  devsim::DevSim sim_;
};

}  // namespace

TEST_F(LiveTest, DirectDevicePlaysOnBothLinks) {
  ASSERT_TRUE(sim_.Start());
  CIPCamera device(SimCamera(40));
  ASSERT_EQ(device.Connect(0), 1);
  ASSERT_EQ(device.Connect(1), 1);
  const uintptr_t playing = DeviceStatusWParam(1, 0);
  EXPECT_TRUE(WaitForMessage(*window_, 11064, playing, 0, 5000));
  EXPECT_TRUE(WaitForMessage(*window_, 11064, playing, 1, 5000));
  EXPECT_EQ(device.GetState(0), kStatePlaying);
  EXPECT_EQ(device.GetState(1), kStatePlaying);
  const std::string base = "DESCRIBE rtsp://127.0.0.1:" + std::to_string(sim_.Port());
  // The trailing space keeps "/2" from also matching a longer path that begins with it, and
  // likewise "/6".
  EXPECT_TRUE(HasRequest(sim_, base + "/2 "));
  EXPECT_TRUE(HasRequest(sim_, base + "/6 "));  // the second stream: channel + 4
  EXPECT_EQ(device.Disconnect(1), 1);
  // After Disconnect the link has no client, so its state is kStateNoClient, and a line naming the
  // device goes to the daily log.
  EXPECT_EQ(device.GetState(1), kStateNoClient);
  EXPECT_NE(log_.Text().find("DisConnect  device:Gate"), std::string::npos);
}

TEST_F(LiveTest, RelayedDeviceAsksTheRelayAndPlays) {
  devsim::DevSimOptions options;
  // The simulator answers the relay query with channel 3, which the stream request below must use.
  options.relayReply = "SYSTEM OK\nchannel:3\n";
  options.requireAuth = false;  // the relay's own stream takes no account
  sim_.UpdateOptions([&](devsim::DevSimOptions& o) { o = options; });
  ASSERT_TRUE(sim_.Start());
  // The fake records the start calls while the simulator still receives the requests, so the
  // recorded calls also reach the library.
  FakeVidlink lib(/*forward=*/true);
  DeviceInfo info = Camera(50);
  info.Host = "192.168.7.20";
  info.RtspPort = 554;
  info.User = "viewer";
  info.Password = "secret";
  info.TransType = 1;
  info.TransSvrHost = "127.0.0.1";
  info.TransSvrPort = sim_.Port();
  CIPCamera device(info);
  ASSERT_EQ(device.Connect(1), 1);
  ASSERT_EQ(lib.transStarts.size(), 1u);
  EXPECT_EQ(lib.starts[0].transport, 1);
  EXPECT_STREQ(lib.starts[0].host, ("127.0.0.1:" + std::to_string(sim_.Port())).c_str());
  EXPECT_STREQ(lib.starts[0].user, "");
  EXPECT_TRUE(WaitForMessage(*window_, DeviceStatusMessage(50), DeviceStatusWParam(1, 0), 1, 5000));
  EXPECT_TRUE(
      sim_.WaitForRequest("SYSTEM QUERY KEY\nhost:192.168.7.20\nchannel:6\nrtsp port:554\nuser:viewer\n"
                          "psw:secret\nEND\n",
                          1, 1000));
  EXPECT_TRUE(HasRequest(sim_, "DESCRIBE rtsp://127.0.0.1:" + std::to_string(sim_.Port()) + "/3 "));
}

TEST_F(LiveTest, DroppedConnectionIsReportedAndRetried) {
  ASSERT_TRUE(sim_.Start());
  CIPCamera device(SimCamera(70));
  ASSERT_EQ(device.Connect(0), 1);
  // Counts the status messages for device 70 on link 0 that carry a given status value.
  const auto count = [&](int32_t value) {
    int n = 0;
    for (const auto& m : window_->Messages())
      n += m.msg == 11094 && m.wParam == DeviceStatusWParam(1, value) && m.lParam == 0;
    return n;
  };
  const auto waitFor = [&](int32_t value, int times, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (count(value) < times && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return count(value) >= times;
  };
  ASSERT_TRUE(waitFor(0, 1, 5000));
  EXPECT_EQ(device.GetState(0), kStatePlaying);

  // The device goes away and refuses for a while: lost, then connecting
  // again, and the failed attempt waits 2 s before the next.
  sim_.UpdateOptions([](devsim::DevSimOptions& o) { o.refuse = true; });
  sim_.DropConnections();
  // The sequence expected is lost (3), then connecting (1) a second time after the first connect,
  // then retrying (4) after the 2 s wait.
  ASSERT_TRUE(waitFor(3, 1, 5000));
  ASSERT_TRUE(waitFor(1, 2, 5000));
  EXPECT_EQ(device.GetState(0), kStateConnecting);
  // Retrying after the wait; the device takes connections again (the
  // attempt right after may still meet the refusal: one more wait).
  ASSERT_TRUE(waitFor(4, 1, 5000));
  sim_.UpdateOptions([](devsim::DevSimOptions& o) { o.refuse = false; });
  // Once the simulator accepts again, a second playing notice arrives. An attempt may still meet
  // the refusal first, hence the longer timeout.
  EXPECT_TRUE(waitFor(0, 2, 8000));
  EXPECT_EQ(device.GetState(0), kStatePlaying);
}
