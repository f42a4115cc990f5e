// The library frame: exports, start-up settings, notification delivery,
// the diagnostic log.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "CAVSource.h"
#include "ClientContext.h"
#include "ClientFixture.h"
#include "DiagLog.h"
#include "FakeWindow.h"
#include "Library.h"
#include "NetUtil.h"
#include "Notify.h"
#include "TestSupport.h"
#include "Vidlink.h"

using namespace vimra::test;
using namespace vimra::vidlink;

namespace {

const char* const kExports[] = {
    "OVNET_Startup",
    "OVNET_Cleanup",
    "OVNET_SetWaitTime",
    "OVNET_SetDrawCallback",
    "OVNET_SetAVCallback",
    "OVNET_Log",
    "OVNET_ClientShowcallback",
    "OVNET_ClientStart",
    "OVNET_ClientStart_Trans",
    "OVNET_OpenFile",
    "OVNET_ClientStop",
    "OVNET_CloseFile",
    "OVNET_ClientStartView",
    "OVNET_ClientStopView",
    "OVNET_ClientSetWnd",
    "OVNET_ClientRefreshWnd",
    "OVNET_VideoEnhanceMode",
    "OVNET_ClientRotate180",
    "OVNET_ClientVerticalFlip",
    "OVNET_SetVertBlank",
    "OVNET_SetRestoreFrame",
    "OVNET_ClientShowMDRegion",
    "OVNET_GetClientState",
    "OVNET_GetClientParam",
    "OVNET_GetBitStreamInfo",
    "OVNET_ClientStartRecord",
    "OVNET_ClientStopRecord",
    "OVNET_ClientStartAlarmRecord",
    "OVNET_ClientStopAlarmRecord",
    "OVNET_ClientCapturePicture",
    "OVNET_ClientPlayAudio",
    "OVNET_ClientStopAudio",
    "OVNET_ClientStartTalk",
    "OVNET_ClientStopTalk",
    "OVNET_ClientStartAlarmOut",
    "OVNET_ClientStopAlarmOut",
    "OVNET_ClientStopAlarm",
    "OVNET_ClientStartMD",
    "OVNET_ClientStopMD",
    "OVNET_ClientSaveMDInfo",
    "OVNET_ClientGetMDInfo",
    "OVNET_ClientPTZCtrl",
    "OVNET_ClientGetVideoParam",
    "OVNET_ClientSetVideoParam",
    "OVNET_QueryServerChannel",
    "OVNET_ReplaySeek",
    "OVNET_ReplayCurTime",
    "OVNET_ReplayTotalTime",
    "OVNET_SpeedSlow",
    "OVNET_SpeedNormal",
    "OVNET_SpeedFast",
    "OVNET_ReplayStepByStep",
    "OVNET_ReplayContinue",
    "OVNET_ReplayPause",
};

}  // namespace

TEST(Library, SharedLibraryExportsExactlyTheInterface) {
  const std::string out = RunCommand("nm -D --defined-only '" VIMRA_VIDLINK_SO "'");
  std::set<std::string> names;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    if (size_t sp = line.rfind(' '); sp != std::string::npos) names.insert(line.substr(sp + 1));
    start = end + 1;
  }
  const std::set<std::string> expected(std::begin(kExports), std::end(kExports));
  EXPECT_EQ(expected.size(), 54u);
  EXPECT_EQ(names, expected);
  // The header declares each of them.
  const std::string header = ReadFile(VIMRA_VIDLINK_HEADER);
  for (const char* name : kExports) EXPECT_NE(header.find(std::string(" ") + name + "("), std::string::npos) << name;
}

TEST(Library, WaitTimesReplaceOutOfRangeValues) {
  const struct {
    int32_t in[3];
    int32_t out[3];
  } cases[] = {
      {{0, -2, -1}, {5, 1, 10}},
      {{5, -1, 10}, {5, -1, 10}},
      {{-7, 0, 0}, {5, 0, 0}},
      {{30, 3, 2}, {30, 3, 2}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OVNET_SetWaitTime(c.in[0], c.in[1], c.in[2]), 1);
    EXPECT_EQ(Library().connectTimeoutSec, c.out[0]);
    EXPECT_EQ(Library().attempts, c.out[1]);
    EXPECT_EQ(Library().waitSec, c.out[2]);
  }
}

TEST(Library, NullHandlesGiveTheFailureValues) {
  const struct {
    const char* name;
    std::function<intptr_t()> call;
    intptr_t expected;
  } cases[] = {
      {"GetClientState", [] { return OVNET_GetClientState(nullptr); }, 0xFFFF},
      {"ClientSetWnd", [] { return OVNET_ClientSetWnd(nullptr, nullptr); }, 1},
      {"ClientStop", [] { return OVNET_ClientStop(nullptr); }, 0},
      {"CloseFile", [] { return OVNET_CloseFile(nullptr); }, 0},
      {"ClientStartView", [] { return OVNET_ClientStartView(nullptr); }, 0},
      {"ClientStopView", [] { return OVNET_ClientStopView(nullptr); }, 0},
      {"ClientRefreshWnd", [] { return OVNET_ClientRefreshWnd(nullptr); }, 0},
      {"ClientRotate180", [] { return reinterpret_cast<intptr_t>(OVNET_ClientRotate180(nullptr, 1)); }, 0},
      {"ClientVerticalFlip", [] { return reinterpret_cast<intptr_t>(OVNET_ClientVerticalFlip(nullptr, 1)); }, 0},
      {"SetVertBlank", [] { return reinterpret_cast<intptr_t>(OVNET_SetVertBlank(nullptr, 1)); }, 0},
      {"SetRestoreFrame", [] { return reinterpret_cast<intptr_t>(OVNET_SetRestoreFrame(nullptr, 1)); }, 0},
      {"ClientShowMDRegion", [] { return OVNET_ClientShowMDRegion(nullptr, 1); }, 0},
      {"GetClientParam",
       [] {
         OVNET_ClientParam p;
         return OVNET_GetClientParam(nullptr, &p);
       },
       0},
      {"GetBitStreamInfo",
       [] {
         int32_t a, b;
         return OVNET_GetBitStreamInfo(nullptr, &a, &b);
       },
       0},
      {"ClientStartRecord", [] { return OVNET_ClientStartRecord(nullptr, "/tmp/x", 1); }, 0},
      {"ClientStopRecord", [] { return OVNET_ClientStopRecord(nullptr); }, 0},
      {"ClientStartAlarmRecord", [] { return OVNET_ClientStartAlarmRecord(nullptr, "/tmp/x", 1); }, 0},
      {"ClientStopAlarmRecord", [] { return OVNET_ClientStopAlarmRecord(nullptr); }, 0},
      {"ClientCapturePicture", [] { return OVNET_ClientCapturePicture(nullptr, "/tmp/x.jpg"); }, 0},
      {"ClientPlayAudio", [] { return OVNET_ClientPlayAudio(nullptr); }, 0},
      {"ClientStopAudio", [] { return OVNET_ClientStopAudio(nullptr); }, 0},
      {"ClientStartTalk", [] { return OVNET_ClientStartTalk(nullptr); }, 0},
      {"ClientStartAlarmOut", [] { return OVNET_ClientStartAlarmOut(nullptr); }, 0},
      {"ClientStopAlarmOut", [] { return OVNET_ClientStopAlarmOut(nullptr); }, 0},
      {"ClientStopAlarm", [] { return OVNET_ClientStopAlarm(nullptr, 1); }, 0},
      {"ClientStartMD", [] { return OVNET_ClientStartMD(nullptr); }, 0},
      {"ClientStopMD", [] { return OVNET_ClientStopMD(nullptr); }, 0},
      {"ClientSaveMDInfo",
       [] {
         OVNET_MDInfo i{};
         return OVNET_ClientSaveMDInfo(nullptr, &i);
       },
       0},
      {"ClientGetMDInfo",
       [] {
         OVNET_MDInfo i{};
         return OVNET_ClientGetMDInfo(nullptr, &i);
       },
       0},
      {"ClientPTZCtrl", [] { return OVNET_ClientPTZCtrl(nullptr, 1, 1); }, 0},
      {"ClientGetVideoParam",
       [] {
         uint8_t a, b, c;
         return OVNET_ClientGetVideoParam(nullptr, &a, &b, &c);
       },
       0},
      {"ClientSetVideoParam", [] { return OVNET_ClientSetVideoParam(nullptr, 1, 2, 3, 0); }, 0},
      {"ReplaySeek", [] { return OVNET_ReplaySeek(nullptr, 1); }, 0},
      {"ReplayCurTime", [] { return OVNET_ReplayCurTime(nullptr); }, 0},
      {"ReplayTotalTime", [] { return OVNET_ReplayTotalTime(nullptr); }, 0},
      {"SpeedSlow", [] { return OVNET_SpeedSlow(nullptr); }, 0},
      {"SpeedNormal", [] { return OVNET_SpeedNormal(nullptr); }, 0},
      {"SpeedFast", [] { return OVNET_SpeedFast(nullptr); }, 0},
      {"ReplayStepByStep", [] { return OVNET_ReplayStepByStep(nullptr); }, 0},
      {"ReplayContinue", [] { return OVNET_ReplayContinue(nullptr); }, 0},
      {"ReplayPause", [] { return OVNET_ReplayPause(nullptr); }, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
  OVNET_VideoEnhanceMode(nullptr, 1);
  OVNET_ClientStopTalk(nullptr);
}

TEST(Library, StartRefusesBadRecords) {
  StartLibrary();
  NotifyLog log;
  const struct {
    const char* what;
    std::function<void(OVNET_ClientInfo&)> change;
  } cases[] = {
      {"transport 3", [](OVNET_ClientInfo& i) { i.transport = 3; }},
      {"transport -1", [](OVNET_ClientInfo& i) { i.transport = -1; }},
      // Texts that would add lines to the RTSP requests or end a quoted value.
      {"host with CR LF", [](OVNET_ClientInfo& i) { std::snprintf(i.host, sizeof i.host, "127.0.0.1\r\nX: y"); }},
      {"user with a quote", [](OVNET_ClientInfo& i) { std::snprintf(i.user, sizeof i.user, "ad\"min"); }},
      {"password with LF", [](OVNET_ClientInfo& i) { std::snprintf(i.password, sizeof i.password, "1\n2"); }},
      {"empty port", [](OVNET_ClientInfo& i) { std::snprintf(i.host, sizeof i.host, "127.0.0.1:"); }},
      {"port out of range", [](OVNET_ClientInfo& i) { std::snprintf(i.host, sizeof i.host, "127.0.0.1:70000"); }},
  };
  for (const auto& c : cases) {
    OVNET_ClientInfo info = MakeInfo(1, 554, &log);
    c.change(info);
    EXPECT_EQ(OVNET_ClientStart(&info), nullptr) << c.what;
  }
  EXPECT_EQ(OVNET_ClientStart(nullptr), nullptr);

  OVNET_ClientInfo info = MakeInfo(1, 554, &log);
  EXPECT_EQ(OVNET_ClientStart_Trans(&info, "10.0.0.1\nchannel:5", 554, 1, "u", "p", 1), nullptr);
  EXPECT_EQ(OVNET_ClientStart_Trans(&info, "10.0.0.1", 554, 1, std::string(32, 'u').c_str(), "p", 1), nullptr);
  EXPECT_EQ(OVNET_ClientStart_Trans(&info, "10.0.0.1", 554, 1, "u", nullptr, 1), nullptr);
  EXPECT_EQ(log.Count(), 0u);
}

TEST(Library, ClientSettingsAreKept) {
  // A client that cannot connect: the settings exports work on it all the
  // same.
  vimra::devsim::DevSimOptions options;
  options.refuse = true;
  vimra::devsim::DevSim sim(options);
  ASSERT_TRUE(sim.Start());
  StartLibrary(5, -1, 10);
  NotifyLog log;
  OVNET_ClientInfo info = MakeInfo(1, sim.Port(), &log);
  OVNET_HANDLE h = OVNET_ClientStart(&info);
  ASSERT_NE(h, nullptr);
  auto* ctx = static_cast<ClientContext*>(h);
  EXPECT_EQ(ctx->self, ctx);
  EXPECT_EQ(ctx->regionDisplayBits, 2);
  EXPECT_EQ(OVNET_ClientRotate180(h, 1), h);
  EXPECT_EQ(OVNET_ClientVerticalFlip(h, 1), h);
  EXPECT_EQ(OVNET_SetVertBlank(h, 4), h);
  EXPECT_EQ(OVNET_SetRestoreFrame(h, 7), h);
  EXPECT_EQ(OVNET_ClientShowMDRegion(h, 3), 1);
  int window = 0;
  EXPECT_EQ(OVNET_ClientSetWnd(h, &window), 1);
  OVNET_VideoEnhanceMode(h, 1);
  EXPECT_EQ(OVNET_ClientStartView(h), 1);
  EXPECT_EQ(ctx->View(), 1);
  EXPECT_EQ(OVNET_ClientStopView(h), 1);
  EXPECT_EQ(OVNET_ClientPlayAudio(h), 1);
  EXPECT_EQ(ctx->audioOn, 1);
  EXPECT_EQ(OVNET_ClientStopAudio(h), 1);
  EXPECT_EQ(OVNET_ClientStartAlarmOut(h), 1);
  EXPECT_EQ(ctx->source->IsAlarmOut(), 1);
  EXPECT_EQ(OVNET_ClientStopAlarmOut(h), 1);
  EXPECT_EQ(ctx->source->IsAlarmOut(), 0);
  EXPECT_EQ(ctx->rotate180, 1);
  EXPECT_EQ(ctx->verticalFlip, 1);
  EXPECT_EQ(ctx->vertBlank, 4);
  EXPECT_EQ(ctx->restoreFrame, 7);
  EXPECT_EQ(ctx->regionDisplayBits, 3);
  EXPECT_EQ(ctx->VideoWnd(), &window);
  EXPECT_EQ(ctx->EnhanceMode(), 1);
  // No record runs, and an empty path never starts one.
  EXPECT_EQ(OVNET_ClientStopRecord(h), 1);
  EXPECT_EQ(OVNET_ClientStartRecord(h, "", 10), 0);
  EXPECT_EQ(OVNET_ClientStartRecord(h, nullptr, 10), 0);
  EXPECT_EQ(OVNET_ClientStopAlarmRecord(h), 1);
  EXPECT_EQ(OVNET_ClientStartAlarmRecord(h, "", 10), 0);
  EXPECT_EQ(OVNET_ClientStop(h), 1);
}

TEST(Library, NotificationsGoToTheCallbackOrAreDroppedOrPosted) {
  static std::vector<std::tuple<void*, uint32_t, uintptr_t, intptr_t>> posted;
  posted.clear();
  ClientContext ctx;
  ctx.self = &ctx;
  NotifyLog log;
  ctx.info.userValue = reinterpret_cast<uintptr_t>(&log);
  ctx.info.notifyMsg = 11024 + 30;

  // The callback gets (handle, class, value, user value); what it throws is
  // swallowed.
  OVNET_Startup(0, 0, &RecordNotification, 0);
  Notify(&ctx, OVNET_EVT_MOTION, 9);
  EXPECT_EQ(log.Count(), 1u);
  OVNET_Startup(
      0, 0, [](OVNET_HANDLE, int32_t, int32_t, uintptr_t) -> int { throw 1; }, 0);
  Notify(&ctx, OVNET_EVT_STATE, 0);

  // Without a callback and without a window: dropped.
  OVNET_Startup(0, 0, nullptr, 0);
  SetWindowPostFunc([](void* w, uint32_t m, uintptr_t wp, intptr_t lp) { posted.emplace_back(w, m, wp, lp); });
  Notify(&ctx, OVNET_EVT_STATE, 3);
  EXPECT_TRUE(posted.empty());
  // With a window: posted as (message, class, value).
  int window = 0;
  ctx.info.notifyWnd = &window;
  Notify(&ctx, OVNET_EVT_ALARMIN, 5);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], std::make_tuple(static_cast<void*>(&window), 11024u + 30, uintptr_t{4}, intptr_t{5}));
  SetWindowPostFunc(nullptr);
  EXPECT_EQ(log.Count(), 1u);
}

TEST(Library, StartupSendsPostedNotificationsToThePlatformWindow) {
  auto window = vimra::FakeWindow::Create();
  ClientContext ctx;
  ctx.self = &ctx;
  ctx.info.notifyWnd = reinterpret_cast<void*>(window->Handle());
  ctx.info.notifyMsg = vimra::WM_USER + 77;
  OVNET_Startup(0, 0, nullptr, 0);
  Notify(&ctx, OVNET_EVT_MOTION, 6);
  ASSERT_TRUE(window->WaitForMessages(1, 20000));
  const auto m = window->Messages().front();
  EXPECT_EQ(m.msg, vimra::WM_USER + 77);
  EXPECT_EQ(m.wParam, uintptr_t{OVNET_EVT_MOTION});
  EXPECT_EQ(m.lParam, intptr_t{6});
  // A window that went away drops the message harmlessly.
  window.reset();
  Notify(&ctx, OVNET_EVT_MOTION, 7);
}

TEST(Library, DiagnosticLogAppendsTimedLines) {
  TempHome home;
  WriteDiagLog("Open Record file failed!error : %d\n", 13);
  WriteDiagLog("second\n");
  const std::string text = ReadFile(home.file("Log/ov_log.txt"));
  // "HH-MM-SS  message" per entry.
  const std::string first = "Open Record file failed!error : 13\n";
  ASSERT_EQ(text.size(), 10 + first.size() + 10 + 7) << text;
  for (size_t at : {size_t{0}, 10 + first.size()}) {
    for (size_t i : {0, 1, 3, 4, 6, 7}) EXPECT_TRUE(isdigit(text[at + i])) << text;
    EXPECT_EQ(text.substr(at + 2, 1) + text.substr(at + 5, 1) + text.substr(at + 8, 2), "--  ");
  }
  EXPECT_EQ(text.substr(10, first.size()), first);
  EXPECT_EQ(text.substr(20 + first.size()), "second\n");
}

TEST(Library, DiagnosticLogKeepsEachEntryOneLineAndTheUsersOnly) {
  {
    // A device's text with line breaks cannot forge entries.
    TempHome home;
    WriteDiagLog("refused: %s\n", "bad\r\n12-00-00  forged entry\n");
    const std::string text = ReadFile(home.file("Log/ov_log.txt"));
    EXPECT_EQ(text.substr(10), "refused: bad  12-00-00  forged entry\n");
    struct stat st {};
    ASSERT_EQ(stat(home.file("Log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(stat(home.file("Log/ov_log.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  {
    // A link planted in the log's place is not written through.
    TempHome home;
    WriteFile(home.file("target"), "kept");
    ASSERT_EQ(mkdir(home.file("Log").c_str(), 0700), 0);
    ASSERT_EQ(symlink(home.file("target").c_str(), home.file("Log/ov_log.txt").c_str()), 0);
    WriteDiagLog("entry\n");
    EXPECT_EQ(ReadFile(home.file("target")), "kept");
  }
}

TEST(Library, EvenPortSearchEndsAt65534) {
  UdpPortHolder holder(65534);
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_EQ(BindEvenPort(fd, AF_INET, 65534), 0);
  close(fd);
}
