// The main frame's rules without its window: the decoding of device status
// notifications, the private messages, the switch of play modes and the
// monitor set-up, against a frame that records every call.
#include <filesystem>
#include <map>
#include <memory>

#include "CIDevice.h"
#include "ClientFixture.h"
#include "FrameCommands.h"
#include "FrameMessages.h"
#include "LangPack.h"
#include "Profile.h"
#include "Util.h"

namespace vimra {
namespace {

using test::ClientDbTest;

// An IP camera whose view, record and talk queries answer from public fields the test sets, so
// each dispatch case can put the device in a chosen state.
class TestDevice : public CIDevice {
 public:
  TestDevice(uint32_t id, int playStream, int recStream) : CIDevice(Info(id, playStream, recStream)) {}
  int IsViewOpen() const override { return viewOpen; }
  int32_t IsRecording() const override { return recording; }
  int32_t IsTalking() const override { return talking; }
  // The end of a record counts only while recording, so a leftover recordEnded has no effect once
  // the record is off.
  int32_t IsRecordEnded() const override { return recording && recordEnded; }
  int viewOpen = 0;
  int recording = 0;
  int recordEnded = 0;  // the library reported the end of the record
  int talking = 0;

 private:
  // The name "Gate" is what the roll-over log lines carry. The host and HTTP port form the device
  // page URL that the selection test expects.
  static DeviceInfo Info(uint32_t id, int playStream, int recStream) {
    DeviceInfo info;
    info.Type = kTypeIpCamera;
    info.ID = id;
    info.Name = "Gate";
    info.Host = "10.0.0.5";
    info.HttpPort = 8080;
    info.PlayStreamMode = playStream;
    info.RecStreamMode = recStream;
    return info;
  }
};

// Records every call as "Name args"; answers from its fields.
class RecordingFrame : public IFrameCalls {
 public:
  std::vector<std::string> calls;
  std::map<uint32_t, CIDevice*> devices;
  int screens = 1;
  int currentTab = 0;
  int playMode = kFreePlay;
  int viewsOpen = 0;
  // When set, StopAllViews leaves viewsOpen unchanged, which simulates a view that could not be
  // stopped.
  bool stopLeavesViewsOpen = false;
  int answer = 1;  // the question boxes' answer
  bool freePlayCommandWorks = true;
  int monitorChoice = 0;  // 0: the dialog is cancelled
  bool mainView = true;
  bool recordStartFails = false;  // no record file can be made

  // An ID missing from the map gives nullptr; this is how the tests model a message about a device
  // that has gone.
  CIDevice* GetDevice(uint32_t id) override {
    auto it = devices.find(id);
    return it == devices.end() ? nullptr : it->second;
  }
  int ScreenCount() override { return screens; }
  int CurrentViewTab() override { return currentTab; }
  int GetPlayMode() override { return playMode; }
  void SetPlayMode(int mode) override {
    Add("SetPlayMode " + std::to_string(mode));
    playMode = mode;
  }
  int AnyViewOpen() override { return viewsOpen; }
  void StopAllViews() override {
    Add("StopAllViews");
    if (!stopLeavesViewsOpen) viewsOpen = 0;
  }
  int Confirm(const std::string& text, const std::string& caption) override {
    Add("Confirm " + text + " / " + caption);
    return answer;
  }
  // The free play command runs SwitchPlayMode on this same frame, as the real command would. The
  // switch's own calls then follow this entry in the log, and clearing freePlayCommandWorks leaves
  // them out.
  void SendCommand(int id) override {
    Add("SendCommand " + std::to_string(id));
    if (id == ID_FREE_PLAY && freePlayCommandWorks) SwitchPlayMode(*this, kFreePlay);
  }
  void StopDeviceView(CIDevice* d) override { Add("StopDeviceView", d); }
  // Turning the record on succeeds unless recordStartFails is set. This lets the dispatcher see a
  // restart fail and fall back to KeepForNextRecordDrive.
  void SetDeviceRecord(CIDevice* d, int on, int silent) override {
    Add("SetDeviceRecord", d, std::to_string(on) + " " + std::to_string(silent));
    if (auto* t = dynamic_cast<TestDevice*>(d)) t->recording = on && !recordStartFails;
  }
  void RefreshPlayerState(CIDevice* d) override { Add("RefreshPlayerState", d); }
  void EndDeviceTalk(CIDevice* d, int reason) override { Add("EndDeviceTalk", d, std::to_string(reason)); }
  void DeviceRecordCommand(CIDevice* d, int command) override {
    Add("DeviceRecordCommand", d, std::to_string(command));
  }
  void StartLiveView(int screen, CIDevice* d) override { Add("StartLiveView", d, std::to_string(screen)); }
  void SelectPlayerOfDevice(int screen, CIDevice* d) override {
    Add("SelectPlayerOfDevice", d, std::to_string(screen));
  }
  void StartPatrolAll() override { Add("StartPatrolAll"); }
  void StopPatrolAll() override { Add("StopPatrolAll"); }
  // A choice of 0 returns false, which stands for a cancelled dialog; the chosen count is written
  // even then.
  bool RunMonitorDialog(int* count) override {
    Add("RunMonitorDialog");
    *count = monitorChoice;
    return monitorChoice > 0;
  }
  bool HasMainView() override { return mainView; }
  void ShowWaitCursor(bool) override {}
  void RemoveScreenTabs() override { Add("RemoveScreenTabs"); }
  void DestroyExtraScreens() override { Add("DestroyExtraScreens"); }
  void CreateScreens(int count) override { Add("CreateScreens " + std::to_string(count)); }
  void AddScreenTab(int screen, const std::string& caption) override {
    Add("AddScreenTab " + std::to_string(screen) + " " + caption);
  }
  void ListUpdateDevice(CIDevice* d, int kind, int value) override {
    Add("ListUpdateDevice", d, std::to_string(kind) + " " + std::to_string(value));
  }
  void SendDeviceViewState(CIDevice* d, int state) override { Add("SendDeviceViewState", d, std::to_string(state)); }
  void OnDeviceConfig(CIDevice* d) override { Add("OnDeviceConfig", d); }
  void ShowDevicePage(const std::string& url) override { Add("ShowDevicePage " + url); }
  void ClearGroupTree() override { Add("ClearGroupTree"); }
  void FillGroupTree() override { Add("FillGroupTree"); }
  void PostAlarmEvent(CIDevice* d, int type, int slot) override {
    Add("PostAlarmEvent", d, std::to_string(type) + " " + std::to_string(slot));
  }
  void OnAlarmPopup(uint32_t id) override { Add("OnAlarmPopup " + std::to_string(id)); }
  void OnAlarmEmap(uint32_t id) override { Add("OnAlarmEmap " + std::to_string(id)); }
  void OnAlarmRecord(uint32_t id, int seconds) override {
    Add("OnAlarmRecord " + std::to_string(id) + " " + std::to_string(seconds));
  }
  void KeepForNextRecordDrive(CIDevice* d) override { Add("KeepForNextRecordDrive", d); }
  void ClearScheduleRefs(int32_t id) override { Add("ClearScheduleRefs " + std::to_string(id)); }
  void ClearTriggerRefs(int32_t id) override { Add("ClearTriggerRefs " + std::to_string(id)); }

 private:
  void Add(const std::string& call) { calls.push_back(call); }
  // Calls on a device are logged as "Name id args", with "null" for a missing device and no
  // trailing space when there are no args.
  void Add(const std::string& name, CIDevice* d, const std::string& args = "") {
    std::string call = name + " " + (d ? std::to_string(d->GetID()) : std::string("null"));
    if (!args.empty()) call += " " + args;
    calls.push_back(call);
  }
};

class FrameRulesTest : public ClientDbTest {
 protected:
  // The log is cleared first, so each call returns only that message's calls. Every message in
  // these tests must also report the default result, including the ones the frame ignores.
  std::vector<std::string> Dispatch(uint32_t msg, uintptr_t w, intptr_t l) {
    frame_.calls.clear();
    EXPECT_EQ(DispatchFrameMessage(frame_, msg, w, l), FrameMessageResult::kDefault);
    return frame_.calls;
  }
  // Everything the daily text log holds, whatever day it is.
  std::string Log() {
    std::string all;
    std::error_code ec;
    // The error_code form turns a missing log folder into an empty result instead of an exception.
    // All files are joined, so the day's name need not be known.
    for (const auto& entry : std::filesystem::directory_iterator(GetLogDir(), ec))
      all += test::ReadFile(entry.path().string());
    return all;
  }
  std::string Ini(const std::string& section, const std::string& key) {
    // config.ini lives in the temporary home. "<missing>" marks a key that was never written.
    return ProfileString(home_.file("config.ini"), section, key, "<missing>");
  }

  RecordingFrame frame_;
};

using Calls = std::vector<std::string>;

TEST_F(FrameRulesTest, DeviceStatusDecodesByClassValueAndStream) {
  struct Case {
    const char* what;
    int playStream, recStream, recording;
    int evtClass, value, slot;
    Calls calls;
    bool recordStartFails = false;
    int recordEnded = 0;
  };
  // For class 1, the slot picks the stream: 0 is live and 1 is record. When both stream modes are
  // equal, the one stream serves both, so losing it stops the view and the record together. For
  // class 6, value 0 means started, 1 stopped and 4 file ended. A stop or an end turns the record
  // off only while it is on, and an end always starts the next file.
  const Case cases[] = {
      {"gave up on the live stream", 0, 1, 0, 1, 5, 0, {"StopDeviceView 10", "RefreshPlayerState 10"}},
      {"gave up on the record stream", 0, 1, 0, 1, 5, 1, {"SetDeviceRecord 10 0 0", "ListUpdateDevice 10 6 5"}},
      {"gave up on the one stream of both",
       1,
       1,
       0,
       1,
       5,
       1,
       {"StopDeviceView 10", "SetDeviceRecord 10 0 0", "RefreshPlayerState 10", "ListUpdateDevice 10 6 5"}},
      {"playing on both", 0, 0, 0, 1, 0, 0, {"RefreshPlayerState 10", "ListUpdateDevice 10 6 0"}},
      {"lost on neither stream", 1, 1, 0, 1, 3, 0, {}},
      {"motion", 0, 0, 0, 2, 0x0F, 1, {"PostAlarmEvent 10 0 1"}},
      {"alarm input", 0, 0, 0, 4, 3, 0, {"PostAlarmEvent 10 1 0"}},
      {"record started", 0, 0, 1, 6, 0, 0, {"ListUpdateDevice 10 1 0"}},
      {"record stopped", 0, 0, 0, 6, 1, 0, {"ListUpdateDevice 10 4 1"}},
      {"record ended by the library while recording",
       0,
       0,
       1,
       6,
       1,
       0,
       {"SetDeviceRecord 10 0 1", "ListUpdateDevice 10 4 1"},
       false,
       1},
      {"late stop notice of a record started again since", 0, 0, 1, 6, 1, 0, {"ListUpdateDevice 10 4 1"}},
      {"file ended while recording", 0, 0, 1, 6, 4, 0, {"SetDeviceRecord 10 0 1", "SetDeviceRecord 10 1 1"}},
      {"file ended after a stop by hand", 0, 0, 0, 6, 4, 0, {"SetDeviceRecord 10 1 1"}},
      {"file ended, the next one cannot be made",
       0,
       0,
       1,
       6,
       4,
       0,
       {"SetDeviceRecord 10 0 1", "SetDeviceRecord 10 1 1", "KeepForNextRecordDrive 10"},
       true},
      {"alarm record started", 0, 0, 1, 6, 2, 0, {}},
      {"alarm record ended", 0, 0, 1, 6, 5, 0, {}},
      {"unknown class", 0, 0, 0, 3, 0, 0, {}},
  };
  // The roll-over lines need the log folder to exist; Log() reads it back after the loop.
  std::filesystem::create_directories(GetLogDir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh device for each case keeps the recording and recordEnded state of one case out of
    // the next.
    TestDevice device(10, c.playStream, c.recStream);
    device.recording = c.recording;
    device.recordEnded = c.recordEnded;
    frame_.devices = {{10, &device}};
    frame_.recordStartFails = c.recordStartFails;
    // The packed wParam carries the event class and value; lParam carries the slot.
    EXPECT_EQ(Dispatch(DeviceStatusMessage(10), DeviceStatusWParam(c.evtClass, c.value), c.slot), c.calls);
  }
  // Each roll-over writes its line to the daily log.
  size_t lines = 0;
  // Log() is read again on each pass, but its text does not change. The three cases with value 4
  // are the roll-overs, hence the three lines.
  for (size_t at = Log().find("Record packet finish. device:Gate"); at != std::string::npos;
       at = Log().find("Record packet finish. device:Gate", at + 1))
    ++lines;
  EXPECT_EQ(lines, 3u);
}

// The library ended a device's talk, or cannot connect it: the talk goes
// off with the library's reason. A notice that comes after the user turned
// the talk off, or that another talk of the device posted, changes nothing.
TEST_F(FrameRulesTest, TalkThatTheLibraryEndedGoesOff) {
  TestDevice device(10, 0, 0);
  frame_.devices = {{10, &device}};
  device.talking = 1;
  // The talk number travels in lParam and must match the device's current talk. talk + 1 stands
  // for another talk of the same device and is ignored, as is any notice once talking is off.
  const intptr_t talk = device.TalkNumber();
  EXPECT_EQ(Dispatch(DeviceStatusMessage(10), DeviceStatusWParam(8, 0), talk), Calls{"EndDeviceTalk 10 0"});
  EXPECT_EQ(Dispatch(DeviceStatusMessage(10), DeviceStatusWParam(8, 1), talk), Calls{"EndDeviceTalk 10 1"});
  EXPECT_EQ(Dispatch(DeviceStatusMessage(10), DeviceStatusWParam(8, 1), talk + 1), Calls{});
  device.talking = 0;
  EXPECT_EQ(Dispatch(DeviceStatusMessage(10), DeviceStatusWParam(8, 1), 0), Calls{});
}

TEST_F(FrameRulesTest, AMessageOfADeviceThatWentIsIgnored) {
  TestDevice device(10, 0, 0);
  frame_.devices = {{10, &device}};
  // Device 20 is not in the map, so every message naming it does nothing. WM_DEVICE_RECORD takes
  // the command in wParam and the device in lParam, the other way round from WM_PLAY_DEVICE and
  // WM_DEVICE_CONFIG.
  EXPECT_EQ(Dispatch(DeviceStatusMessage(20), DeviceStatusWParam(1, 5), 0), Calls{});
  EXPECT_EQ(Dispatch(WM_PLAY_DEVICE, 20, 0), Calls{});
  EXPECT_EQ(Dispatch(WM_DEVICE_CONFIG, 20, 0), Calls{});
  EXPECT_EQ(Dispatch(WM_DEVICE_RECORD, 0, 20), Calls{});
  EXPECT_EQ(Dispatch(WM_DEVICE_RECORD, 2, 10), Calls{"DeviceRecordCommand 10 2"});
  EXPECT_EQ(Dispatch(WM_DEVICE_VIEWSTATE, 10, 4), Calls{"SendDeviceViewState 10 4"});
}

TEST_F(FrameRulesTest, PlayAndSelectionGoToTheCurrentScreenInFreePlayOnly) {
  TestDevice device(10, 0, 0);
  frame_.devices = {{10, &device}};
  frame_.screens = 2;
  frame_.currentTab = 1;
  // With two screens and tab 1 current, the live view starts on screen 1.
  EXPECT_EQ(Dispatch(WM_PLAY_DEVICE, 10, 0), Calls{"StartLiveView 10 1"});
  frame_.playMode = kPatrolPlay;
  EXPECT_EQ(Dispatch(WM_PLAY_DEVICE, 10, 0), Calls{});  // patrol owns the panes
  frame_.playMode = kFreePlay;
  frame_.currentTab = 2;  // the device state tab
  EXPECT_EQ(Dispatch(WM_PLAY_DEVICE, 10, 0), Calls{});
  EXPECT_EQ(Dispatch(WM_DEVICE_SELECTED, 10, 0), Calls{"ShowDevicePage http://10.0.0.5:8080/Pages/system.html"});
  device.SetHost("evil.example/x?");  // not a host: no page
  // A host holding a path and a query is not accepted as a host, so no page is shown.
  EXPECT_EQ(Dispatch(WM_DEVICE_SELECTED, 10, 0), Calls{});
  frame_.currentTab = 0;
  // On a screen tab, the selection goes on even for ID 0, which matches no device and is passed on
  // as null.
  EXPECT_EQ(Dispatch(WM_DEVICE_SELECTED, 0, 0), Calls{"SelectPlayerOfDevice null 0"});
  frame_.currentTab = -1;  // no main view
  EXPECT_EQ(Dispatch(WM_PLAY_DEVICE, 10, 0), Calls{});
}

TEST_F(FrameRulesTest, PrivateMessagesReachTheirHandlers) {
  EXPECT_EQ(Dispatch(WM_SCHEDULE_DELETED, 3, 0), Calls{"ClearScheduleRefs 3"});
  EXPECT_EQ(Dispatch(WM_TRIGGER_DELETED, 4, 0), Calls{"ClearTriggerRefs 4"});
  EXPECT_EQ(Dispatch(WM_ALARM_POPUP, 10, 0), Calls{"OnAlarmPopup 10"});
  EXPECT_EQ(Dispatch(WM_ALARM_EMAP, 10, 0), Calls{"OnAlarmEmap 10"});
  EXPECT_EQ(Dispatch(WM_ALARM_RECORD, 10, 30), Calls{"OnAlarmRecord 10 30"});
  // An unhandled WM_USER message makes no calls but still returns the default result.
  EXPECT_EQ(Dispatch(WM_USER + 35, 10, 0), Calls{});  // not the frame's
}

TEST_F(FrameRulesTest, RecordInfoMarksOrDeletesTheDayOfItsDrive) {
  const std::string disk = home_.file("disk1");
  ASSERT_EQ(system(("mkdir -p '" + disk + "/Record/Normal'").c_str()), 0);
  // The RECORD ROOTS section maps drive D to the temporary disk; the day's record_info.ini sits
  // under its Record/Normal folder.
  test::WriteFile(home_.file("config.ini"), "[RECORD ROOTS]\nD=" + disk + "\n");
  // The low byte is the drive letter. Bits 8 to 15 hold the year counted from 1980, so 30 gives
  // 2010 and 45 gives 2025. Bits 16 to 19 hold the month and bits 20 and up the day.
  const uintptr_t packed = 'D' | (30u << 8) | (2u << 16) | (3u << 20);  // D:, 2010-02-03
  EXPECT_EQ(DecodeRecordInfo(packed).section, "2010-02-03");
  EXPECT_EQ(DecodeRecordInfo('E' | (45u << 8) | (12u << 16) | (31u << 20)).section, "2025-12-31");

  const std::string file = disk + "/Record/Normal/record_info.ini";
  // lParam 0 marks the day's section with "delete dir=1". lParam 1 removes that day's section and
  // leaves the other days.
  Dispatch(WM_RECORD_INFO, packed, 0);
  EXPECT_EQ(ProfileString(file, "2010-02-03", "delete dir"), "1");
  test::WriteFile(file, test::ReadFile(file) + "[2010-02-04]\ndelete dir=1\n");
  Dispatch(WM_RECORD_INFO, packed, 1);
  EXPECT_EQ(ProfileSectionNames(file), std::vector<std::string>{"2010-02-04"});
  // A drive that names no record root: nothing is written anywhere.
  Dispatch(WM_RECORD_INFO, 'Q' | (30u << 8) | (2u << 16) | (3u << 20), 0);
  EXPECT_EQ(ProfileSectionNames(file), std::vector<std::string>{"2010-02-04"});
}

TEST_F(FrameRulesTest, ModeSwitchAsksBeforeStoppingOpenViews) {
  const std::string question = "Confirm " + lang::GetLangString(204) + " / " + lang::GetLangString(199);
  struct Case {
    int from, to, viewsOpen, answer;
    Calls calls;
    const char* ini;
  };
  // Going to patrol stops the views, starts patrol and writes patrol=1. Going back stops patrol
  // before the views and writes patrol=0. Open views bring the question first, and a refusal stops
  // everything with nothing written. Switching to the current mode does nothing.
  const Case cases[] = {
      {kFreePlay, kPatrolPlay, 0, 1, {"StopAllViews", "StartPatrolAll", "SetPlayMode 2"}, "1"},
      {kFreePlay, kPatrolPlay, 1, 1, {question, "StopAllViews", "StartPatrolAll", "SetPlayMode 2"}, "1"},
      {kFreePlay, kPatrolPlay, 1, 0, {question}, "<missing>"},
      {kPatrolPlay, kFreePlay, 0, 1, {"StopPatrolAll", "StopAllViews", "SetPlayMode 1"}, "0"},
      {kPatrolPlay, kFreePlay, 1, 1, {question, "StopPatrolAll", "StopAllViews", "SetPlayMode 1"}, "0"},
      {kPatrolPlay, kFreePlay, 1, 0, {question}, "<missing>"},
      {kFreePlay, kFreePlay, 1, 1, {}, "<missing>"},
      {kPatrolPlay, kPatrolPlay, 1, 1, {}, "<missing>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to) + ", views " + std::to_string(c.viewsOpen) +
                 ", answer " + std::to_string(c.answer));
    // The ini is removed before each case, so "<missing>" proves that a refused or empty switch
    // wrote nothing.
    std::remove(home_.file("config.ini").c_str());
    frame_.calls.clear();
    frame_.playMode = c.from;
    frame_.viewsOpen = c.viewsOpen;
    frame_.answer = c.answer;
    SwitchPlayMode(frame_, c.to);
    EXPECT_EQ(frame_.calls, c.calls);
    EXPECT_EQ(Ini("PLAY", "patrol"), c.ini);
  }
}

TEST_F(FrameRulesTest, MonitorSetUpBuildsTheScreensWithTheirCaptions) {
  const std::string video = lang::GetLangString(153);
  // A single screen's tab is the plain video caption. With several screens the first tab gets "-1"
  // and the others their 1-based number.
  EXPECT_EQ(ScreenTabCaption(0, 1), video);
  EXPECT_EQ(ScreenTabCaption(0, 2), video + "-1");
  EXPECT_EQ(ScreenTabCaption(1, 2), "2");

  frame_.monitorChoice = 3;
  // The order matters: views stop before the dialog, and tabs, the group tree and extra screens go
  // before the new screens are built. Only then are the tabs added and the group tree refilled.
  RunMonitorSetup(frame_);
  EXPECT_EQ(frame_.calls, (Calls{"StopAllViews", "RunMonitorDialog", "RemoveScreenTabs", "ClearGroupTree",
                                 "DestroyExtraScreens", "CreateScreens 3", "AddScreenTab 0 " + video + "-1",
                                 "AddScreenTab 1 2", "AddScreenTab 2 3", "FillGroupTree"}));
  frame_.calls.clear();
  frame_.monitorChoice = 1;
  RunMonitorSetup(frame_);
  EXPECT_EQ(frame_.calls,
            (Calls{"StopAllViews", "RunMonitorDialog", "RemoveScreenTabs", "ClearGroupTree", "DestroyExtraScreens",
                   "CreateScreens 1", "AddScreenTab 0 " + video, "FillGroupTree"}));
}

TEST_F(FrameRulesTest, MonitorSetUpEndsWhenAViewCannotGoOrTheUserKeepsPatrol) {
  const std::string question = "Confirm " + lang::GetLangString(204) + " / " + lang::GetLangString(199);
  frame_.monitorChoice = 2;
  // A view whose stop the user may not make keeps its screen.
  frame_.viewsOpen = 1;
  // The question comes because a view is open. The view stays open after StopAllViews, so the
  // set-up ends before the dialog.
  frame_.stopLeavesViewsOpen = true;
  RunMonitorSetup(frame_);
  EXPECT_EQ(frame_.calls, (Calls{question, "StopAllViews"}));

  // In patrol play the free play command asks; the refusal ends the set-up.
  frame_.calls.clear();
  frame_.stopLeavesViewsOpen = false;
  // In patrol play the set-up first sends the free play command, whose switch asks the question;
  // the refusal ends the set-up right there.
  frame_.playMode = kPatrolPlay;
  frame_.answer = 0;
  RunMonitorSetup(frame_);
  EXPECT_EQ(frame_.calls, (Calls{"SendCommand 32859", question}));

  // Accepted: patrol ends, then the dialog; a cancelled dialog ends there.
  frame_.calls.clear();
  frame_.answer = 1;
  frame_.monitorChoice = 0;
  // Once accepted, the switch runs in full and writes patrol=0. The dialog is then cancelled, so
  // nothing is torn down.
  RunMonitorSetup(frame_);
  EXPECT_EQ(frame_.calls, (Calls{"SendCommand 32859", question, "StopPatrolAll", "StopAllViews", "SetPlayMode 1",
                                 "RunMonitorDialog"}));
  EXPECT_EQ(Ini("PLAY", "patrol"), "0");
}

}  // namespace
}  // namespace vimra
