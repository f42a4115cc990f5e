// The broadcast tool: its files and settings, the rules of its lists, the
// door, siren and power commands against the simulated device, the
// recording controls, and the dialog as users see it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "COVTriggerDlg.h"
#include "ChineseTexts.h"
#include "Database.h"
#include "DevSim.h"
#include "DialogControls.h"
#include "DoorCommands.h"
#include "HeraldApp.h"
#include "HeraldController.h"
#include "HeraldFiles.h"
#include "HeraldPictures.h"
#include "HeraldStrings.h"
#include "Ipc.h"
#include "LangPack.h"
#include "MixerControls.h"
#include "Profile.h"
#include "QtApp.h"
#include "Schema.h"
#include "TestSupport.h"
#include "Util.h"
#include "VideoWidget.h"
#include "Window.h"
#include "FreshDatabases.h"

using namespace vimra;
using namespace vimra::herald;
using vimra::test::Control;
using Clock = std::chrono::steady_clock;
using vimra::devsim::ControlFault;
using vimra::devsim::DevSim;
using vimra::devsim::DevSimOptions;

namespace {

// Packs each id as four bytes, lowest byte first, so IdsFile({30, 20}) is 8 bytes: 0x1E 00 00 00
// then 0x14 00 00 00. An empty list gives an empty string. The tests build Broadcast.dat contents
// with it and compare written files against it.
std::string IdsFile(std::initializer_list<uint32_t> ids) {
  std::string bytes;
  for (uint32_t id : ids) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((id >> (8 * k)) & 0xFF));
  }
  return bytes;
}

// Records the streams the lists start and stop.
class FakeAudio : public BroadcastAudio {
 public:
  // Each call records which device asked and hands out the next handle. Handles count up from 100,
  // so the first stream started is 100 and the second is 101; the dialog test's expected stop
  // order depends on this.
  OVAudioHandle StartStream(BroadcastDevice& device) override {
    started.push_back(device.id);
    return next++;
  }
  // Only records the handle. Nothing checks that it was ever started.
  void StopStream(OVAudioHandle handle) override { stopped.push_back(handle); }
  std::vector<uint32_t> started;
  std::vector<OVAudioHandle> stopped;
  OVAudioHandle next = 100;
};

// A fresh program folder with the system database open and five devices:
// 10 a video server, 20 and 30 IP cameras (the simulated device's port), 40
// a channel and 50 another kind, which the tool does not list.
struct HeraldHome {
  // The simulator is started before the rows are inserted because each row's RtspPort is the
  // simulator's port. The members are already built when this body runs, so the temporary home
  // exists before the databases are created in it. Types 1, 3 and 2 give three listed devices, and
  // type 4 is left out.
  HeraldHome() {
    LoadHeraldLanguage();
    EXPECT_TRUE(sim.Start());
    // A return of 1 counts as success for both database calls and for each insert.
    EXPECT_EQ(test::CreateFreshDatabases(), 1);
    EXPECT_EQ(db::OpenSystemDb(), 1);
    const struct {
      int id;
      int type;
      const char* name;
    } rows[] = {{10, 1, "Gate"}, {20, 3, "Yard"}, {30, 3, "Hall"}, {40, 2, "Gate ch1"}, {50, 4, "Alarm box"}};
    for (const auto& r : rows) {
      EXPECT_EQ(db::ExecSql(db::SystemDb(),
                            "INSERT INTO [Device] ([ID], [Type], [Name], [Host], [RtspPort]) VALUES (?, ?, ?, ?, ?)",
                            {r.id, r.type, r.name, "127.0.0.1", static_cast<int>(sim.Port())}),
                1);
    }
  }
  // Closes the database and resets the language so the next test starts with neither. The members
  // are then destroyed in reverse order: the simulator first, then the temporary home.
  ~HeraldHome() {
    db::CloseSystemDb();
    lang::ResetLanguageForTest();
  }

  // Declared before sim, so the home folder is created first and removed last.
  test::TempHome home;
  DevSim sim;
};

// Projects rows to device names so a whole list can be compared in one assertion.
std::vector<std::string> Names(const std::vector<ListRow>& rows) {
  std::vector<std::string> names;
  for (const ListRow& r : rows) names.push_back(r.device->name);
  return names;
}

// Projects rows to their picture ids, such as kImageDevice or kImageSounding.
std::vector<int> Images(const std::vector<ListRow>& rows) {
  std::vector<int> images;
  for (const ListRow& r : rows) images.push_back(r.image);
  return images;
}

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

TEST(HeraldFiles, BroadcastDatLocaleAndTitle) {
  test::TempDir dir;
  const std::string dat = dir.file("Broadcast.dat");
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<uint32_t> head;
  };
  // Each case gives the file bytes and the ids expected at the front of the list. "cut in a
  // number" is one whole id plus two stray bytes, and the stray pair is not read as an id. "longer
  // than 500 ids" is 8 + 2000 = 2008 bytes. Its third id is four 0x01 bytes, read as 0x01010101,
  // and the list is still cut to kBroadcastIds.
  const Case cases[] = {
      {"missing", "", {0}},
      {"cut in a number", IdsFile({7}) + std::string("\x09\x00", 2), {7, 0}},
      {"longer than 500 ids", IdsFile({1, 2}) + std::string(2000, '\x01'), {1, 2, 0x01010101}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empty bytes means no file is written. The read then goes to a path that was never created.
    if (!c.bytes.empty()) test::WriteFile(dat, c.bytes);
    const std::vector<uint32_t> ids = ReadBroadcastIds(c.bytes.empty() ? dir.file("none") : dat);
    // Whatever the file length, the result always has exactly kBroadcastIds entries, padded with
    // zeros.
    ASSERT_EQ(ids.size(), kBroadcastIds);
    // Only the first head.size() entries are compared. The rest just has to exist.
    EXPECT_EQ(std::vector<uint32_t>(ids.begin(), ids.begin() + static_cast<long>(c.head.size())), c.head);
  }
  // IsListedId stops at the first 0. So 30 is found, 20 after the zero is not, and 0 itself never
  // counts as listed.
  const std::vector<uint32_t> table = {10, 30, 0, 20};
  EXPECT_TRUE(IsListedId(table, 30));
  EXPECT_FALSE(IsListedId(table, 20));  // behind the end of the list
  EXPECT_FALSE(IsListedId(table, 0));

  const std::string ini = dir.file("config.ini");
  struct Locale {
    const char* lang;
    std::optional<int> locale;
  };
  // plang and slang are read from [LANG]. plang=4 with slang=2 gives 2052. plang=9 or plang=0 with
  // slang 1 or 2 gives 1033. With no slang there is no locale at all.
  const Locale locales[] = {
      {"plang=4\nslang=2\n", 2052},
      {"plang=9\nslang=1\n", 1033},
      {"plang=0\nslang=2\n", 1033},
      {"plang=4\n", std::nullopt},
  };
  for (const Locale& l : locales) {
    // Each case overwrites the whole file with only a [LANG] section.
    test::WriteFile(ini, std::string("[LANG]\n") + l.lang);
    EXPECT_EQ(ThreadLocaleFromIni(ini), l.locale) << l.lang;
  }
  // After the loop the file holds only [LANG], so there is no [STRING] broadcast key and no title.
  EXPECT_EQ(TitleFromIni(ini), std::nullopt);
  test::WriteFile(ini, "[STRING]\nbroadcast=Lobby broadcast\n");
  EXPECT_EQ(TitleFromIni(ini), "Lobby broadcast");
}

// The home is declared first so the database is open before any controller is built on audio_.
class HeraldLists : public ::testing::Test {
 protected:
  HeraldHome env_;
  FakeAudio audio_;
};

TEST_F(HeraldLists, BroadcastDatRoundTripAndSkippedTypes) {
  // The trailing 0 ends the list, so only 10 and 30 are broadcast.
  test::WriteFile(BroadcastDatPath(), IdsFile({10, 30, 0}));
  HeraldController c(audio_);
  // Before Fill the broadcast title is the fixed text. After Fill it carries the count.
  EXPECT_EQ(c.BroadcastTitle(), "Voice broadcast devices");
  ASSERT_TRUE(c.Fill(nullptr));
  // Devices 40 and 50 are missing from both lists because of their types.
  EXPECT_EQ(Names(c.DeviceRows()), (std::vector<std::string>{"Gate", "Yard", "Hall"}));
  EXPECT_EQ(Names(c.BroadcastRows()), (std::vector<std::string>{"Gate", "Hall"}));
  EXPECT_EQ(c.DeviceTitle(), "Device list (3)");
  EXPECT_EQ(c.BroadcastTitle(), "Broadcast list (2)");
  // A device's key is its id written in decimal.
  EXPECT_EQ(c.DeviceRows()[2].device->key, "30");

  // Row 0 is Gate, already broadcast, so adding it again is refused and returns false.
  EXPECT_FALSE(c.AddToBroadcast(0));  // already there
  // Row 1 (Yard) is appended at the end. Removing broadcast row 0 (Gate) then leaves Hall, Yard.
  ASSERT_TRUE(c.AddToBroadcast(1));
  ASSERT_TRUE(c.RemoveFromBroadcast(0));
  EXPECT_EQ(Names(c.BroadcastRows()), (std::vector<std::string>{"Hall", "Yard"}));
  // Each add or remove also writes the device's audiocast flag under its key in custom.ini.
  EXPECT_EQ(ProfileString(CustomIniPath(), "20", "audiocast"), "1");
  EXPECT_EQ(ProfileString(CustomIniPath(), "10", "audiocast"), "0");
  EXPECT_TRUE(audio_.started.empty());  // off air

  // Destroy writes the list back as 500 four-byte slots: 30 and 20 take 8 bytes and the remaining
  // 1992 bytes are zeros.
  c.Destroy();
  const std::string written = test::ReadFile(BroadcastDatPath());
  EXPECT_EQ(written, IdsFile({30, 20}) + std::string(2000 - 8, '\0'));
}

TEST_F(HeraldLists, StreamsFollowTheListWhileOnAir) {
  HeraldController c(audio_);
  ASSERT_TRUE(c.Fill(nullptr));
  // Starting with an empty list is refused, and the tool stays off air.
  EXPECT_EQ(c.StartOrStop(), HeraldController::StartStop::kListEmpty);
  EXPECT_FALSE(c.OnAir());

  ASSERT_TRUE(c.AddToBroadcast(0));
  EXPECT_EQ(c.StartOrStop(), HeraldController::StartStop::kStarted);
  // Only Gate is listed, so only its stream starts, with handle 100.
  EXPECT_EQ(audio_.started, std::vector<uint32_t>{10});
  // Added on air: its stream starts at once; removed: it stops.
  ASSERT_TRUE(c.AddToBroadcast(1));
  EXPECT_EQ(audio_.started, (std::vector<uint32_t>{10, 20}));
  // Yard's stream is the second one started, handle 101. Status news is matched to rows by this
  // handle.
  const OVAudioHandle yard = c.BroadcastRows()[1].device->stream;
  // Sounding and not-heard news change only the matching row's picture. Gate's row keeps the plain
  // device picture.
  c.AudioStatus(kOVAudioSounding, yard);
  EXPECT_EQ(Images(c.BroadcastRows()), (std::vector<int>{kImageDevice, kImageSounding}));
  c.AudioStatus(kOVAudioNotHeard, yard);
  EXPECT_EQ(Images(c.BroadcastRows()), (std::vector<int>{kImageDevice, kImageMuted}));
  ASSERT_TRUE(c.RemoveFromBroadcast(1));
  EXPECT_EQ(audio_.stopped, std::vector<OVAudioHandle>{yard});
  // The handle no longer belongs to any row, so the remaining row's picture stays unchanged.
  c.AudioStatus(kOVAudioSounding, yard);  // news of a stopped stream
  EXPECT_EQ(Images(c.BroadcastRows()), std::vector<int>{kImageDevice});

  // custom.ini that cannot be written: nothing changes.
  const QString customIni = QString::fromStdString(CustomIniPath());
  // A directory in place of custom.ini makes the flag write fail. The add is then refused and the
  // list keeps one row. The directory is removed afterwards so later writes work again.
  ASSERT_TRUE(QFile::remove(customIni) && QDir().mkpath(customIni));
  EXPECT_FALSE(c.AddToBroadcast(2));
  EXPECT_EQ(c.BroadcastRows().size(), 1u);
  ASSERT_TRUE(QDir().rmdir(customIni));

  // Asking is needed only while some listed device is still missing from the broadcast list.
  // AddAll appends Yard and Hall after Gate and starts their streams because the tool is on air.
  EXPECT_TRUE(c.AddAllNeedsAsking());
  c.AddAll();
  EXPECT_EQ(Names(c.BroadcastRows()), (std::vector<std::string>{"Gate", "Yard", "Hall"}));
  EXPECT_FALSE(c.AddAllNeedsAsking());
  c.AudioStatus(kOVAudioSounding, c.BroadcastRows()[0].device->stream);
  // Stopping resets every row to the device picture and zeroes each stream handle. Four stops in
  // all: Yard's earlier one plus the three stopped now.
  EXPECT_EQ(c.StartOrStop(), HeraldController::StartStop::kStopped);
  EXPECT_EQ(Images(c.BroadcastRows()), (std::vector<int>{kImageDevice, kImageDevice, kImageDevice}));
  EXPECT_EQ(audio_.stopped.size(), 4u);
  for (const ListRow& r : c.BroadcastRows()) EXPECT_EQ(r.device->stream, 0u);
  c.RemoveAll();
  EXPECT_TRUE(c.BroadcastRows().empty());
}

// These checks run on one controller in order. The door states set below stay in effect for the
// poll steps.
TEST_F(HeraldLists, AlarmMarksSelectionAndDoorPoll) {
  HeraldController c(audio_);
  ASSERT_TRUE(c.Fill(nullptr));
  // With nothing selected the door, siren and power commands are disabled.
  EXPECT_FALSE(c.Display().commandsEnabled);
  // Marks are matched by key, not by name. A 300-byte block is refused even though it begins with
  // a valid key.
  EXPECT_TRUE(c.AlarmMarks(kEmergencyAlarm, "30"));
  EXPECT_FALSE(c.AlarmMarks(kInfraredAlarm, std::string("30") + std::string(298, '\0')));  // 300 bytes
  EXPECT_FALSE(c.AlarmMarks(kInfraredAlarm, "Hall"));
  EXPECT_EQ(c.DeviceRows()[2].device->alarmMarks, kEmergencyAlarm);

  // Selecting Hall shows its marks as texts. Only the emergency mark is set, so the infrared text
  // is empty.
  c.ClickDevice(2);
  EXPECT_EQ(c.Display().name, "Hall");
  EXPECT_EQ(c.Display().emergency, "Emergency alarm present");
  EXPECT_EQ(c.Display().infrared, "");
  EXPECT_TRUE(c.Display().commandsEnabled);
  // Another device: the marks of the one before are cleared.
  c.ClickDevice(0);
  EXPECT_EQ(c.DeviceRows()[2].device->alarmMarks, 0);
  c.ClickDevice(std::nullopt);
  EXPECT_FALSE(c.Display().commandsEnabled);
  EXPECT_EQ(c.Display().name, "");

  // The poll cursor walks the rows, showing each one's door state.
  c.DoorPollEvent().Reset();
  // The first poll puts the cursor on row 0.
  c.DoorPoll();
  EXPECT_EQ(c.PollCursor(), c.DeviceRows()[0].device);
  EXPECT_TRUE(c.DoorPollEvent().IsSet());
  c.DeviceRows()[0].device->doorState = kDoorOpen;
  c.DeviceRows()[1].device->doorState = kDoorClosed;
  // Three more polls visit rows 1, 2 and then 0 again, wrapping at the end of the list. Each
  // visited row shows its door picture, and row 2's door is unknown, so it keeps the plain
  // picture.
  for (int i = 0; i < 3; ++i) c.DoorPoll();
  EXPECT_EQ(Images(c.DeviceRows()), (std::vector<int>{kImageDoorOpen, kImageDoorClosed, kImageDevice}));
  EXPECT_EQ(c.PollCursor(), c.DeviceRows()[0].device);
}

TEST(HeraldDoor, ResolveHostAddr) {
  const struct {
    const char* host;
    bool ok;
  } cases[] = {
      {"127.0.0.1", true}, {"localhost", true},  {"", false},
      {"0.0.0.0", false},  {"1.2.3.999", false}, {"no-such-device.invalid", false},
  };
  for (const auto& c : cases) {
    // Zeroed before each call. On success the address must be loopback in network byte order.
    in_addr a{};
    EXPECT_EQ(ResolveHostAddr(c.host, &a), c.ok) << c.host;
    if (c.ok) { EXPECT_EQ(a.s_addr, htonl(INADDR_LOOPBACK)) << c.host; }
  }
}

class HeraldDoorCommands : public ::testing::Test {
 protected:
  // Row 1 is Yard, an IP camera whose port is the simulator's, so commands reach the simulator.
  void SetUp() override {
    ASSERT_TRUE(c_.Fill(nullptr));
    c_.ClickDevice(1);
  }
  // The outcome of a button and the request it sent ("" for none).
  std::pair<CommandOutcome, std::string> Press(int button) {
    // Only a request that arrives during this press is returned. A press refused before sending
    // yields "", and if several arrive only the last is kept.
    const size_t before = env_.sim.Requests().size();
    const CommandOutcome outcome = c_.Command(button);
    const std::vector<std::string> requests = env_.sim.Requests();
    return {outcome, requests.size() > before ? requests.back() : std::string()};
  }

  HeraldHome env_;
  FakeAudio audio_;
  // Declared after env_ and audio_, so the database is open and the fake exists when the
  // controller is built.
  HeraldController c_{audio_};
};

// The cases run in order on the same selected device. Each case starts from the door state the one
// before left, so reordering them changes the expected results.
TEST_F(HeraldDoorCommands, RequestsAndRepliesAgainstTheSimulator) {
  using Kind = CommandOutcome::Kind;
  const std::string door = "CMD:DOORSTATE MCTP/1.0 CS\n";
  struct Case {
    const char* name;
    ControlFault fault;
    int doorOpen;
    int button;
    Kind kind;
    uint32_t text;
    std::string request;
    int doorState;  // of the selected device afterwards
  };
  const Case cases[] = {
      // Lock before any query: the door is not known to be closed.
      {"lock unknown", ControlFault::kNone, 0, kLock, Kind::kMessage, kTextCloseDoorFirst, "", kDoorUnknown},
      {"query, open", ControlFault::kNone, 1, kGetDoorState, Kind::kDoorText, kTextDoorOpen,
       door + "@1@0@0@0@0@0@\nEND\n", kDoorOpen},
      {"lock open", ControlFault::kNone, 1, kLock, Kind::kMessage, kTextCloseDoorFirst, "", kDoorOpen},
      {"query, closed", ControlFault::kNone, 0, kGetDoorState, Kind::kDoorText, kTextDoorClosed,
       door + "@1@0@0@0@0@0@\nEND\n", kDoorClosed},
      {"lock", ControlFault::kNone, 0, kLock, Kind::kStatus, kTextLocked, door + "@2@0@1@0@0@0@\nEND\n", kDoorClosed},
      {"unlock", ControlFault::kNone, 0, kUnlock, Kind::kStatus, kTextUnlocked, door + "@2@0@0@0@0@0@\nEND\n",
       kDoorClosed},
      {"siren on", ControlFault::kNone, 0, kSirenOn, Kind::kStatus, kTextSwitchedOn,
       "CMD:RING  MCTP/1.0 CS\n@1@0@0@0@\nEND\n", kDoorClosed},
      {"siren off", ControlFault::kNone, 0, kSirenOff, Kind::kStatus, kTextSwitchedOff,
       "CMD:RING  MCTP/1.0 CS\n@0@0@0@0@\nEND\n", kDoorClosed},
      {"power on", ControlFault::kNone, 0, kPowerOn, Kind::kStatus, kTextSwitchedOn,
       "CMD:POWER  MCTP/1.0 CS\n@1@0@0@0@\nEND\n", kDoorClosed},
      {"power off", ControlFault::kNone, 0, kPowerOff, Kind::kStatus, kTextSwitchedOff,
       "CMD:POWER  MCTP/1.0 CS\n@0@0@0@0@\nEND\n", kDoorClosed},
      // The result number 0: the fifth of the door reply, the third of RING.
      {"query, result 0", ControlFault::kBadStatus, 1, kGetDoorState, Kind::kDoorText, kTextDoorStateFailed,
       door + "@1@0@0@0@0@0@\nEND\n", kDoorQueryFailed},
      {"siren, result 0", ControlFault::kBadStatus, 0, kSirenOn, Kind::kMessage, kTextSwitchOnFailed,
       "CMD:RING  MCTP/1.0 CS\n@1@0@0@0@\nEND\n", kDoorQueryFailed},
      // Four reply lines, whatever the numbers.
      {"query, four lines", ControlFault::kExtraLine, 1, kGetDoorState, Kind::kDoorText, kTextDoorStateFailed,
       door + "@1@0@0@0@0@0@\nEND\n", kDoorQueryFailed},
      {"power off, four lines", ControlFault::kExtraLine, 0, kPowerOff, Kind::kMessage, kTextSwitchOffFailed,
       "CMD:POWER  MCTP/1.0 CS\n@0@0@0@0@\nEND\n", kDoorQueryFailed},
      {"lock after a failed query", ControlFault::kNone, 0, kLock, Kind::kMessage, kTextCloseDoorFirst, "",
       kDoorQueryFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fault and door setting are changed on the simulator before each press.
    env_.sim.UpdateOptions([&](DevSimOptions& o) {
      o.controlFault = c.fault;
      o.doorOpen = c.doorOpen;
    });
    const auto [outcome, request] = Press(c.button);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.textId, c.text);
    EXPECT_EQ(request, c.request);
    // Lock and unlock keep the state the last query left. A failed query or a failed command sets
    // kDoorQueryFailed, and lock then stays refused.
    EXPECT_EQ(c_.Selected()->doorState, c.doorState);
  }
  // The door text still shows the outcome of the last failed query.
  EXPECT_EQ(c_.Display().door, "Getting the door state failed!");
}

// A device that refuses the connection fails at once on loopback, well
// within the connect time-out; a host that does not resolve fails without
// a connection.
TEST(HeraldDoor, UnreachableDevicesFailWithinTheirTime) {
  // Connections to this port are refused.
  test::RefusingPort refusing;
  const struct {
    const char* host;
    uint16_t port;
  } targets[] = {{"127.0.0.1", refusing.Port()}, {"no-such-device.invalid", refusing.Port()}};
  for (const auto& t : targets) {
    SCOPED_TRACE(t.host);
    const auto start = Clock::now();
    int state = kDoorUnknown;
    // Every call returns 0 on failure, and the query also marks the state as failed.
    EXPECT_EQ(QueryDoorState(t.host, t.port, &state), 0);
    EXPECT_EQ(state, kDoorQueryFailed);
    EXPECT_EQ(SetSiren(t.host, t.port, 1), 0);
    EXPECT_EQ(SetPower(t.host, t.port, 0), 0);
    EXPECT_EQ(SetDoorLock(t.host, t.port, 1), 0);
    // The limit is one door-query connect time-out plus one command connect time-out for each of
    // the three commands.
    EXPECT_LT(MsSince(start), kDoorQueryTimeouts.connectMs + 3 * kCommandTimeouts.connectMs);
  }
}

namespace {

// A mixer whose sources and volumes the test sets.
class FakeMixer : public RecordMixer {
 public:
  // Per-source settings the test writes directly: whether the source exists, whether it has a
  // volume, and its volume and maximum.
  struct Source {
    bool present = true;
    bool hasVolume = true;
    uint32_t volume = 0;
    uint32_t max = 0;
  };
  const char* Kind() const override { return "fake"; }
  bool HasSource(RecordSource s) const override { return sources[Index(s)].present; }
  bool IsSelected(RecordSource s) const override { return selected == s; }
  // Selection always succeeds and replaces the previous source.
  bool Select(RecordSource s) override {
    selected = s;
    return true;
  }
  bool HasVolume(RecordSource s) const override { return sources[Index(s)].hasVolume; }
  uint32_t Volume(RecordSource s) const override { return sources[Index(s)].volume; }
  uint32_t MaxVolume(RecordSource s) const override { return sources[Index(s)].max; }
  bool SetVolume(RecordSource s, uint32_t value) override {
    sources[Index(s)].volume = value;
    return true;
  }
  // The microphone is slot 0 and every other source is slot 1.
  static int Index(RecordSource s) { return s == RecordSource::kMicrophone ? 0 : 1; }

  Source sources[2];
  RecordSource selected = RecordSource::kMicrophone;
  // Filled by the dialog's opener, so the test can announce changes as if they came from the
  // mixer.
  MixerNotify notify;
};

class HeraldDialog : public test::WithQtApp<QApplication> {
 protected:
  static void Save(QWidget* w, const char* name) { vimra::test::SaveScreenshot(w, VIMRA_SCREENSHOT_DIR, name); }
  // A dialog with a recording fake for the streams and no mixer unless given.
  std::unique_ptr<COVTriggerDlg> MakeDialog(FakeMixer* mixer = nullptr) {
    // The dialog owns the fake. audio_ stays valid only while that dialog lives.
    auto audio = std::make_unique<FakeAudio>();
    audio_ = audio.get();
    // With no mixer given the opener returns nullptr, and the dialog runs without recording
    // controls.
    auto opener = [mixer](MixerNotify notify) -> std::unique_ptr<RecordMixer> {
      if (!mixer) return nullptr;
      // The dialog owns what it opens: it gets a forwarder to the test's.
      mixer->notify = std::move(notify);
      // The dialog destroys what the opener returns. Forward passes each call on to the test's
      // mixer, which lives on the test's stack and must not be freed by the dialog.
      struct Forward : RecordMixer {
        explicit Forward(FakeMixer* m) : m_(m) {}
        const char* Kind() const override { return m_->Kind(); }
        bool HasSource(RecordSource s) const override { return m_->HasSource(s); }
        bool IsSelected(RecordSource s) const override { return m_->IsSelected(s); }
        bool Select(RecordSource s) override { return m_->Select(s); }
        bool HasVolume(RecordSource s) const override { return m_->HasVolume(s); }
        uint32_t Volume(RecordSource s) const override { return m_->Volume(s); }
        uint32_t MaxVolume(RecordSource s) const override { return m_->MaxVolume(s); }
        bool SetVolume(RecordSource s, uint32_t v) override { return m_->SetVolume(s, v); }
        FakeMixer* m_;
      };
      return std::make_unique<Forward>(mixer);
    };
    auto dialog = std::make_unique<COVTriggerDlg>(std::move(audio), opener);
    // Messages are collected instead of shown. Questions are always answered yes, so nothing waits
    // on a box.
    dialog->SetMessageHandler([this](const QString& text) { messages_ << text; });
    dialog->SetQuestionHandler([](const QString&) { return true; });
    return dialog;
  }
  QModelIndex Row(COVTriggerDlg* d, int list, int row) { return Control<QTableView>(d, list)->model()->index(row, 0); }
  // Clicks the centre of the row's first cell, and with twice set adds a double click after the
  // single click.
  void ClickRow(COVTriggerDlg* d, int list, int row, bool twice = false) {
    QTableView* view = Control<QTableView>(d, list);
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    if (twice) QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  }

  // Built after the QApplication base, so widgets can be made in any test.
  HeraldHome env_;
  FakeAudio* audio_ = nullptr;
  QStringList messages_;
};

}  // namespace

TEST_F(HeraldDialog, ListsStreamsMarksAndCommandsAsUsersSeeThem) {
  test::TempDir runtime;
  // Registration and locks go to a temporary runtime folder.
  test::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
  test::WriteFile(BroadcastDatPath(), IdsFile({30}));
  test::WriteFile(ConfigIniPath(), "[STRING]\nbroadcast=Lobby broadcast\n");
  LoadHeraldLanguage();
  auto dialog = MakeDialog();
  ASSERT_TRUE(dialog->InitDialog());
  // The registration is kept for the whole test, so the window can be found through the registry
  // below.
  const auto registration = RegisterHeraldWindow(*dialog);
  ASSERT_TRUE(registration);
  dialog->show();
  EXPECT_EQ(dialog->windowTitle(), "Lobby broadcast");
  QTableView* devices = Control<QTableView>(dialog.get(), COVTriggerDlg::kDeviceList);
  QTableView* broadcast = Control<QTableView>(dialog.get(), COVTriggerDlg::kBroadcastList);
  EXPECT_EQ(devices->model()->headerData(0, Qt::Horizontal), "Device list (3)");
  EXPECT_EQ(broadcast->model()->headerData(0, Qt::Horizontal), "Broadcast list (1)");
  QPushButton* lock = Control<QPushButton>(dialog.get(), kLock);
  // Commands stay disabled until a device is selected.
  EXPECT_FALSE(lock->isEnabled());
  // No mixer: the recording controls are there, disabled.
  for (int id : {COVTriggerDlg::kMicCheck, COVTriggerDlg::kMixCheck})
    EXPECT_FALSE(Control<QCheckBox>(dialog.get(), id)->isEnabled());
  EXPECT_FALSE(Control<QSlider>(dialog.get(), COVTriggerDlg::kMicSlider)->isEnabled());

  // On air; a device added by a double click starts at once; its stream's
  // news comes as a posted message.
  QPushButton* startStop = Control<QPushButton>(dialog.get(), COVTriggerDlg::kStartStop);
  EXPECT_EQ(startStop->text(), "Start Broadcast");
  QTest::mouseClick(startStop, Qt::LeftButton);
  EXPECT_EQ(startStop->text(), "Stop Broadcast");
  // Double-clicking Gate while on air adds it and starts its stream at once, after Hall's.
  ClickRow(dialog.get(), COVTriggerDlg::kDeviceList, 0, true);
  EXPECT_EQ(audio_->started, (std::vector<uint32_t>{30, 10}));
  EXPECT_EQ(broadcast->model()->headerData(0, Qt::Horizontal), "Broadcast list (2)");
  // Handle 100 is Hall's stream, the first one started, and Hall is row 0 of the broadcast list.
  ASSERT_TRUE(PostWindowMessage(dialog->Binding().Handle(), WM_AUDIO_STATUS, kOVAudioSounding, 100));
  QTRY_COMPARE_WITH_TIMEOUT(
      Row(dialog.get(), COVTriggerDlg::kBroadcastList, 0).data(Qt::DecorationRole).value<QPixmap>().cacheKey(),
      HeraldPicture(kImageSounding).cacheKey(), 5000);

  // Alarm marks through the window registry; a block over 255 bytes is
  // ignored. The row turns red at the next repaint.
  const std::optional<ipc::WindowInfo> window = ipc::FindWindow(std::string(kWindowClass), std::nullopt);
  ASSERT_TRUE(window);
  // 2 + 298 = 300 bytes, over the 255-byte limit, so Yard must stay unmarked.
  const std::string tooLong = "20" + std::string(298, ' ');
  ASSERT_TRUE(ipc::SendCopyData(*window, kInfraredAlarm, tooLong.data(), tooLong.size()));
  ASSERT_TRUE(ipc::SendCopyData(*window, kEmergencyAlarm, "30", 2));
  const QModelIndex hall = Row(dialog.get(), COVTriggerDlg::kDeviceList, 2);
  QTRY_COMPARE_WITH_TIMEOUT(hall.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0), 5000);
  // Row 1 is Yard, untouched by the oversized block.
  EXPECT_EQ(dialog->Controller().DeviceRows()[1].device->alarmMarks, 0);

  ClickRow(dialog.get(), COVTriggerDlg::kDeviceList, 2);
  EXPECT_EQ(Control<QLabel>(dialog.get(), COVTriggerDlg::kSelectedName)->text(), "Hall");
  EXPECT_EQ(Control<QLabel>(dialog.get(), COVTriggerDlg::kEmergencyText)->text(), "Emergency alarm present");
  EXPECT_TRUE(lock->isEnabled());
  env_.sim.UpdateOptions([](DevSimOptions& o) { o.doorOpen = 1; });
  QTest::mouseClick(Control<QPushButton>(dialog.get(), kGetDoorState), Qt::LeftButton);
  EXPECT_EQ(Control<QLabel>(dialog.get(), COVTriggerDlg::kDoorText)->text(), "Open");
  QTest::mouseClick(Control<QPushButton>(dialog.get(), kSirenOn), Qt::LeftButton);
  EXPECT_EQ(Control<QLabel>(dialog.get(), COVTriggerDlg::kStatusLine)->text(), "Switched on!");
  // The last query found the door open, so lock sends nothing and only shows the message.
  QTest::mouseClick(lock, Qt::LeftButton);
  EXPECT_EQ(messages_, QStringList{"Make sure the door is closed before locking!"});

  // An outside door poller's message.
  dialog->Controller().DoorPollEvent().Reset();
  ASSERT_TRUE(ipc::PostMessage(*window, WM_DOOR_POLL, 0, 0));
  // The audio status message is refused when sent through the registry. Only the door poll message
  // is accepted there.
  EXPECT_FALSE(ipc::PostMessage(*window, WM_AUDIO_STATUS, kOVAudioSounding, 100));
  QTRY_VERIFY_WITH_TIMEOUT(dialog->Controller().DoorPollEvent().IsSet(), 5000);
  // A device beside the selected one with an alarm: its row is red.
  ASSERT_TRUE(ipc::SendCopyData(*window, kInfraredAlarm, "20", 2));
  const QModelIndex yard = Row(dialog.get(), COVTriggerDlg::kDeviceList, 1);
  QTRY_COMPARE_WITH_TIMEOUT(yard.data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 0, 0), 5000);
  Save(dialog.get(), "herald.png");

  // Esc does nothing; closing writes the list back.
  QTest::keyClick(dialog.get(), Qt::Key_Escape);
  EXPECT_TRUE(dialog->isVisible());
  dialog->close();
  // Hall, then Gate, then the zero that ends the list.
  EXPECT_EQ(test::ReadFile(BroadcastDatPath()).substr(0, 12), IdsFile({30, 10, 0}));
  // Gate's stream, 101, is stopped before Hall's, 100.
  EXPECT_EQ(audio_->stopped, (std::vector<OVAudioHandle>{101, 100}));
}

TEST_F(HeraldDialog, RecordingSourceAndVolume) {
  FakeMixer mixer;
  // The slider shows percent of the maximum, so 100 of 200 reads 50.
  mixer.sources[0] = {true, true, 100, 200};  // the microphone, at half
  mixer.sources[1] = {true, false, 0, 0};     // the stereo mix, without a volume control
  auto dialog = MakeDialog(&mixer);
  ASSERT_TRUE(dialog->InitDialog());
  QCheckBox* mic = Control<QCheckBox>(dialog.get(), COVTriggerDlg::kMicCheck);
  QCheckBox* mix = Control<QCheckBox>(dialog.get(), COVTriggerDlg::kMixCheck);
  QSlider* micLevel = Control<QSlider>(dialog.get(), COVTriggerDlg::kMicSlider);
  QSlider* mixLevel = Control<QSlider>(dialog.get(), COVTriggerDlg::kMixSlider);
  EXPECT_TRUE(mic->isChecked());
  EXPECT_FALSE(mix->isChecked());
  EXPECT_EQ(micLevel->value(), 50);
  EXPECT_FALSE(mixLevel->isEnabled());

  // Checking one source unchecks the other, and a second click cannot leave neither source
  // selected.
  mix->click();
  EXPECT_EQ(mixer.selected, RecordSource::kStereoMix);
  EXPECT_FALSE(mic->isChecked());
  mix->click();  // unchecking records nothing else
  EXPECT_EQ(mixer.selected, RecordSource::kStereoMix);
  EXPECT_TRUE(mix->isChecked());
  // 30 percent of a maximum of 200 is 60.
  micLevel->setValue(30);
  EXPECT_EQ(mixer.sources[0].volume, 60u);

  // A change made elsewhere reaches the controls through the notification.
  mixer.sources[0].volume = 200;
  // After the notification the controls reread the mixer: 200 of 200 shows 100.
  mixer.notify(MixerChange::kVolume);
  QTRY_COMPARE_WITH_TIMEOUT(micLevel->value(), 100, 5000);

  // Without a mixer the source checkboxes are disabled.
  MixerControls none(nullptr);
  EXPECT_FALSE(none.Of(RecordSource::kMicrophone).checkEnabled);
}

TEST_F(HeraldDialog, TheThreadLocaleChoosesTheTexts) {
  test::WriteFile(ConfigIniPath(), "[LANG]\nplang=4\nslang=2\n");
  // The language index maps 2052 to the Chinese string file, which is copied beside it.
  test::WriteFile(GetAppDir() + "Broadcast.ini", "[Language ID to File]\n2052=Broadcast-zh.ini\n");
  test::WriteFile(GetAppDir() + "Broadcast-zh.ini", test::ReadFile(HERALD_ZH_INI));
  LoadHeraldLanguage();
  // plang=4 with slang=2 gives 2052, as in the ini table above.
  EXPECT_EQ(ApplyThreadLocale(), 2052);
  auto dialog = MakeDialog();
  ASSERT_TRUE(dialog->InitDialog());
  EXPECT_EQ(Control<QPushButton>(dialog.get(), kGetDoorState)->text(), "获取门状态");
  EXPECT_EQ(Control<QCheckBox>(dialog.get(), COVTriggerDlg::kMixCheck)->text(), "立体混音");
  EXPECT_EQ(Control<QTableView>(dialog.get(), COVTriggerDlg::kDeviceList)->model()->headerData(0, Qt::Horizontal),
            "设备列表 (3)");
  dialog->show();
  Save(dialog.get(), "herald-zh.png");

  // Rewriting the ini and applying again switches the thread to 1033.
  test::WriteFile(ConfigIniPath(), "[LANG]\nplang=9\nslang=1\n");
  EXPECT_EQ(ApplyThreadLocale(), 1033);
  EXPECT_EQ(CurrentThreadLocale(), 1033);
}

// Started before the client ever ran, the tool finds no database: it says
// so, and why, and stays empty.
TEST_F(HeraldDialog, WithoutTheDatabaseItSaysWhyAndStaysEmpty) {
  // Closing the database and moving to a fresh home leaves no databases to open.
  db::CloseSystemDb();
  test::TempHome fresh;
  auto dialog = MakeDialog();
  EXPECT_FALSE(dialog->InitDialog());
  // Exactly one message, and it names the missing file and the folder.
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0].toStdString(),
            "connect database failed\n\nThere is no system database (Data/system data.mdb) in the program folder " +
                fresh.path() + "/. Start the client once: it creates the databases.");
  // The list stays empty after the failure.
  EXPECT_EQ(Control<QTableView>(dialog.get(), COVTriggerDlg::kDeviceList)->model()->rowCount(), 0);
}

// The reason stayed English in Chinese: it has its text in the tool's
// language file, as every text of the tool has.
TEST_F(HeraldDialog, WithoutTheDatabaseItSaysWhyInItsLanguage) {
  db::CloseSystemDb();
  test::TempHome fresh;
  test::WriteFile(ConfigIniPath(), "[LANG]\nplang=4\nslang=2\n");
  test::WriteFile(GetAppDir() + "Broadcast.ini", "[Language ID to File]\n2052=Broadcast-zh.ini\n");
  test::WriteFile(GetAppDir() + "Broadcast-zh.ini", test::ReadFile(HERALD_ZH_INI));
  LoadHeraldLanguage();
  ASSERT_EQ(ApplyThreadLocale(), 2052);
  auto dialog = MakeDialog();
  EXPECT_FALSE(dialog->InitDialog());
  ASSERT_EQ(messages_.size(), 1);
  EXPECT_EQ(messages_[0].toStdString(),
            "connect database failed\n\n程序文件夹 " + fresh.path() +
                "/ 中没有系统数据库（Data/system data.mdb）。请先启动一次客户端：它会创建数据库。");
  dialog->show();
  // EnglishLeft lists texts still in English, so an empty result means the whole dialog is
  // translated.
  EXPECT_EQ(test::EnglishLeft(dialog.get()), std::vector<std::string>{});
  test::ExpectEveryTextInChinese(kHeraldStrings, kHeraldStringCount);

  // The message box itself: its button stayed English.
  COVTriggerDlg plain(std::make_unique<FakeAudio>(),
                      [](MixerNotify) -> std::unique_ptr<RecordMixer> { return nullptr; });
  std::vector<std::string> box;
  // The zero-delay timer fires inside the modal box's event loop. It inspects the box and rejects
  // it so InitDialog can return.
  QTimer::singleShot(0, &plain, [&box] {
    QWidget* shown = QApplication::activeModalWidget();
    ASSERT_NE(shown, nullptr);
    box = test::EnglishLeft(shown);
    static_cast<QDialog*>(shown)->reject();
  });
  EXPECT_FALSE(plain.InitDialog());
  EXPECT_EQ(box, std::vector<std::string>{});
}

// One broadcast tool per program folder: a second start, with a runtime
// folder of its own, finds the first through the folder's lock, shows its
// window and ends.
TEST_F(HeraldDialog, ASecondStartShowsTheFirstWindow) {
  test::TempDir runtime;
  test::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
  auto dialog = MakeDialog();
  ipc::SingleInstance instance;
  // The folder lock is taken before publishing, so the second process finds this instance through
  // the lock.
  ASSERT_EQ(instance.AcquireProgramFolder(GetAppDir(), kLockFile), ipc::SingleInstance::Result::kAcquired);
  const auto registration = RegisterHeraldWindow(*dialog);
  ASSERT_TRUE(registration);
  ASSERT_TRUE(instance.Publish(*registration));
  ASSERT_FALSE(dialog->isVisible());
  test::TempDir otherRuntime;
  test::ChildProcess second;
  // The second start gets its own runtime folder and an offscreen platform. It must find the first
  // instance, raise its window and exit with 0.
  ASSERT_TRUE(second.Start({HERALD_PROGRAM}, {"XDG_RUNTIME_DIR=" + otherRuntime.path(), "QT_QPA_PLATFORM=offscreen"}));
  EXPECT_EQ(second.Wait(30000), 0);
  QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 5000);
  // The tool itself raises the same way.
  dialog->hide();
  // RaiseRunningHerald succeeds only when it reaches the published instance, which shows the
  // hidden window again.
  ASSERT_TRUE(RaiseRunningHerald());
  QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 5000);
}

// The machine's own mixer, whatever it has (none in CI): opened, read and
// closed without changing anything; the tests' sound settings mean none.
TEST(HeraldMixer, OpensTheMachinesMixerOrNone) {
  {
    // Unset, so the machine's default mixer is tried. Getting no mixer is also accepted.
    test::ScopedEnv audio("VIMRA_AUDIO", nullptr);
    std::unique_ptr<RecordMixer> mixer = OpenRecordMixer([](MixerChange) {});
    if (mixer) {
      EXPECT_TRUE(std::string(mixer->Kind()) == "pulse" || std::string(mixer->Kind()) == "alsa");
      for (RecordSource s : {RecordSource::kMicrophone, RecordSource::kStereoMix}) {
        // Volumes are compared with the maximum only where the source has a volume.
        if (mixer->HasVolume(s)) { EXPECT_LE(mixer->Volume(s), mixer->MaxVolume(s)); }
      }
    }
  }
  // "null" selects no mixer, so no callback is ever needed and nullptr is passed.
  test::ScopedEnv audio("VIMRA_AUDIO", "null");
  EXPECT_EQ(OpenRecordMixer(nullptr), nullptr);
}

// The audio library's news reaches the dialog as a posted message: the
// simulated device takes the stream and its row shows the sounding
// picture; closing the dialog ends every stream.
TEST_F(HeraldDialog, TheAudioLibrarysNewsReachesTheRows) {
  // A null input device lets the real broadcast run without a microphone.
  test::ScopedEnv mic("VIMRA_AUDIO_IN", "null");
  // Only Yard is listed, so starting opens exactly one stream to the simulator.
  test::WriteFile(BroadcastDatPath(), IdsFile({20}));
  COVTriggerDlg dialog(MakeOVAudioBroadcast(), [](MixerNotify) { return nullptr; });
  ASSERT_TRUE(dialog.InitDialog());
  dialog.show();
  QTest::mouseClick(Control<QPushButton>(&dialog, COVTriggerDlg::kStartStop), Qt::LeftButton);
  EXPECT_EQ(OVAudio_StreamCount(), 1);
  QTRY_COMPARE_WITH_TIMEOUT(
      Row(&dialog, COVTriggerDlg::kBroadcastList, 0).data(Qt::DecorationRole).value<QPixmap>().cacheKey(),
      HeraldPicture(kImageSounding).cacheKey(), 20000);
  // The simulator must have received a TALK request from the stream.
  EXPECT_TRUE(env_.sim.WaitForRequest("CMD:TALK", 1, 0));
  dialog.close();
  // Closing the dialog ends the stream it started.
  EXPECT_EQ(OVAudio_StreamCount(), 0);
}
