// The device list: where rows go, the change kinds, sorting, colours, the
// stop-all question and the record player launch.
#include <QSignalSpy>
#include <atomic>

#include "CDeviceList.h"
#include "CompanionLaunch.h"
#include "DeviceMessages.h"
#include "DeviceWindowRules.h"
#include "DeviceUiFixture.h"
#include "Ipc.h"
#include "LangPack.h"
#include "TestSupport.h"

namespace vimra {
namespace {

using test::TestCamera;
using test::TestDevices;

// Fixture for a CDeviceList whose window messages go to MessageLog and whose stop-all hook only
// counts. Members are built in declaration order, so boxes_, devices_, log_ and stopAll_ must stay
// above list_, because Hooks() reads them while list_ is built. model_ must stay below list_.
// boxes_ is first, so its message handler is in place before the list exists and is removed only
// after the list is gone.
class DeviceListTest : public test::WithQtApp<QApplication> {
 protected:
  CDeviceList::Hooks Hooks() {
    CDeviceList::Hooks h;
    // Assigning through the base reference fills only the DeviceWindowHooks part of h: the lookup
    // and the send and post recorders. The list's own extra hook is set on the next line.
    static_cast<DeviceWindowHooks&>(h) = log_.Hooks(devices_.Lookup());
    h.stopAllRecording = [this] { ++stopAll_; };
    return h;
  }
  // Column 2 of every row, top to bottom.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    // Column 2 holds the device name, so this gives the visible row order, such as {"Yard",
    // "Yard-1", "Gate"}.
    for (int r = 0; r < model_->rowCount(); ++r) out.push_back(model_->Text(r, 2).toStdString());
    return out;
  }
  // Pass only ids made by AddCamera here. The cast is unchecked, so a server or channel id would
  // give a pointer of the wrong type.
  TestCamera* Camera(uint32_t id) { return static_cast<TestCamera*>(devices_.Get(id)); }

  test::MessageBoxes boxes_;
  TestDevices devices_;
  test::MessageLog log_;
  int stopAll_ = 0;
  // Hooks() captures this and reads log_ and devices_, which are already built because they are
  // declared above.
  CDeviceList list_{Hooks()};
  // The model belongs to list_; this is a borrowed pointer and is valid only while list_ lives.
  DeviceListModel* model_ = list_.Model();
};

// The devices are added in the order camera, server, camera, server. Servers still come out above
// every camera, in the order they were added, and each server is followed by its channel rows.
// Cameras also keep the order they were added: Gate before Door.
TEST_F(DeviceListTest, AServerLandsAboveTheCamerasWithItsChannels) {
  list_.AddDevice(devices_.AddCamera(10, "Gate", "10.0.0.9"));
  list_.AddDevice(devices_.AddServer(20, "Yard", "10.0.0.2", 2));
  list_.AddDevice(devices_.AddCamera(30, "Door", "10.0.0.8"));
  list_.AddDevice(devices_.AddServer(40, "Hall", "10.0.0.3", 1));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Yard", "Yard-1", "Yard-2", "Hall", "Hall-1", "Gate", "Door"}));

  // The cells of a server, a channel and a camera.
  auto row = [&](int r) {
    std::vector<std::string> cells;
    // kDeviceListColumns is seven here, as the seven-cell expectations below show.
    for (int c = 0; c < kDeviceListColumns; ++c) cells.push_back(model_->Text(r, c).toStdString());
    return cells;
  };
  // A server row shows the type text (with its trailing space), the address and the transport,
  // which is "Direct" for a device whose transport type was never set. A channel row shows only
  // its name and channel number.
  EXPECT_EQ(row(0), (std::vector<std::string>{"", "DVS ", "Yard", "10.0.0.2", "", "Direct", ""}));
  EXPECT_EQ(row(2), (std::vector<std::string>{"", "", "Yard-2", "", "2", "", ""}));
  devices_.Get(30)->SetTransType(1);
  // After SetTransType(1), a kListSettings update rebuilds the row from the device, so the
  // transport cell now reads "Relay". The camera's channel number 1 fills column 4.
  list_.UpdateDevice(devices_.Get(30), kListSettings, -1);
  EXPECT_EQ(row(6), (std::vector<std::string>{"", "IP Camera", "Door", "10.0.0.8", "1", "Relay", ""}));

  // A channel alone is never removed; a server goes with its channels.
  list_.RemoveDevice(devices_.Get(21));
  // Removing channel 21 on its own leaves all seven rows in place.
  EXPECT_EQ(model_->rowCount(), 7);
  // Removing server 20 also drops its two channel rows, so seven rows become four.
  list_.RemoveDevice(devices_.Get(20));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Hall", "Hall-1", "Gate", "Door"}));
  list_.RemoveDevice(devices_.Get(10));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Hall", "Hall-1", "Door"}));
}

// Each sort keeps the server and channel rows at the top. Only the camera rows below them are
// reordered, and equal keys keep their previous order.
TEST_F(DeviceListTest, SortingOrdersOnlyCamerasAndKeepsTies) {
  list_.AddDevice(devices_.AddServer(10, "Yard", "200.0.0.2", 1));
  list_.AddDevice(devices_.AddCamera(20, "Bx", "200.0.0.1"));
  list_.AddDevice(devices_.AddCamera(30, "Ba", "10.0.0.1"));
  list_.AddDevice(devices_.AddCamera(40, "Ab", "10.0.0.2"));
  // Row 2 is the first camera row, Bx, because Yard and Yard-1 sit above it.
  list_.SelectRow(2);  // Bx

  model_->SortByColumn(3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Yard", "Yard-1", "Ba", "Ab", "Bx"}));
  EXPECT_EQ(model_->DeviceIdAt(list_.SelectedRow()), 20u);  // the selection stays on its device
  // The order before this sort is Ba, Ab, Bx. 'A' sorts before 'B', so Ab moves first. Ba and Bx
  // tie on 'B' and keep their order.
  model_->SortByColumn(2);                                  // first characters only; "Ba" stays before "Bx"
  EXPECT_EQ(Names(), (std::vector<std::string>{"Yard", "Yard-1", "Ab", "Ba", "Bx"}));
  model_->SortByColumn(2);  // again: the same, not reversed
  EXPECT_EQ(Names(), (std::vector<std::string>{"Yard", "Yard-1", "Ab", "Ba", "Bx"}));

  Camera(30)->state[0] = kStateConnecting;
  Camera(20)->state[0] = kStatePlaying;
  // Ba is connecting, Bx is playing and Ab is still at state 0. The expected order Ba, Bx, Ab
  // shows that the sort ranks a connecting record stream above a playing one, and both above state
  // 0.
  model_->SortByColumn(6);  // descending by the record stream's state
  EXPECT_EQ(Names(), (std::vector<std::string>{"Yard", "Yard-1", "Ba", "Bx", "Ab"}));
  model_->SortByColumn(4);  // no sort by channel
  EXPECT_EQ(Names(), (std::vector<std::string>{"Yard", "Yard-1", "Ba", "Bx", "Ab"}));
}

TEST_F(DeviceListTest, RecordStreamStatesWriteTheRecordingColumnOnlyWhileRecording) {
  TestCamera* camera = devices_.AddCamera(10, "Gate", "10.0.0.9");
  list_.AddDevice(camera);
  // The spy counts dataChanged signals, so it shows whether an update repainted the row or was
  // skipped entirely.
  QSignalSpy repaints(model_, &QAbstractItemModel::dataChanged);

  list_.UpdateDevice(camera, kListRecordStreamState, 1);
  EXPECT_EQ(model_->Text(0, 6), "");
  EXPECT_EQ(repaints.count(), 0);  // not recording: not even repainted

  // From here on, each kListRecordStreamState update writes column 6. The table maps the state
  // value passed in to the text shown; values 3 and 9 leave the cell blank.
  camera->recording = 1;
  struct Case {
    int value;
    const char* text;
  } cases[] = {{1, "Connecting..."},
               {0, "Manual Recording"},
               {2, "Manual Recording"},
               {4, "Reconnecting..."},
               {5, "Reconnecting..."},
               {6, "Wrong user name or password"},
               {3, ""},
               {9, ""}};
  for (const Case& c : cases) {
    list_.UpdateDevice(camera, kListRecordStreamState, c.value);
    EXPECT_EQ(model_->Text(0, 6).toStdString(), c.text) << c.value;
  }
  // There are eight updates and eight signals: each update while recording repaints, even when the
  // resulting text is empty.
  EXPECT_EQ(repaints.count(), 8);
  // With a scheduled recording, value 0 reads "Automatic Recording" instead of "Manual Recording".
  camera->scheduled = 1;
  list_.UpdateDevice(camera, kListRecordStreamState, 0);
  EXPECT_EQ(model_->Text(0, 6).toStdString(), "Automatic Recording");
  // kListRecordStopped clears the column whatever the value. kListRecordStarted then writes the
  // text again from the camera's flags, which are still recording and scheduled.
  list_.UpdateDevice(camera, kListRecordStopped, 0);
  EXPECT_EQ(model_->Text(0, 6).toStdString(), "");
  list_.UpdateDevice(camera, kListRecordStarted, 0);
  EXPECT_EQ(model_->Text(0, 6).toStdString(), "Automatic Recording");

  // After a language switch the column is built from the stream state.
  camera->SetRecStreamMode(1);
  camera->state[1] = kStatePlaying;
  list_.RefreshTexts();
  EXPECT_EQ(model_->Text(0, 6).toStdString(), "Sub Stream (Automatic Recording)");
}

// While link 0 is in kStateRefused, every value passed in (retrying 4, connecting 1, 6 again)
// keeps the password message. Only after the state leaves kStateRefused does value 0 give the
// normal text.
TEST_F(DeviceListTest, ARefusedRecordStreamKeepsItsTextThroughTheRetries) {
  TestCamera* camera = devices_.AddCamera(10, "Gate", "10.0.0.9");
  list_.AddDevice(camera);
  camera->recording = 1;
  camera->state[0] = kStateRefused;
  for (int value : {6, 4, 1, 6}) {
    list_.UpdateDevice(camera, kListRecordStreamState, value);
    EXPECT_EQ(model_->Text(0, 6).toStdString(), "Wrong user name or password") << value;
  }
  camera->state[0] = kStatePlaying;
  list_.UpdateDevice(camera, kListRecordStreamState, 0);
  EXPECT_EQ(model_->Text(0, 6).toStdString(), "Manual Recording");
}

// Colours are read from the camera each time data() is asked. Changing the fields below is
// therefore enough, with no UpdateDevice call in between.
TEST_F(DeviceListTest, RowsTakeTheirKindsAndRecordingColours) {
  list_.AddDevice(devices_.AddServer(10, "Yard", "10.0.0.2", 1));
  TestCamera* camera = devices_.AddCamera(20, "Gate", "10.0.0.9");
  list_.AddDevice(camera);
  EXPECT_EQ(model_->index(0, 2).data(Qt::BackgroundRole).value<QColor>(), kServerRowColour);
  // Row 2 is the camera, below Yard and Yard-1. Camera rows have no background of their own.
  EXPECT_FALSE(model_->index(2, 2).data(Qt::BackgroundRole).isValid());
  auto text = [&] { return model_->index(2, 2).data(Qt::ForegroundRole).value<QColor>(); };
  EXPECT_EQ(text(), QColor(Qt::black));
  camera->recording = 1;
  camera->state[0] = kStatePlaying;
  EXPECT_EQ(text(), kRecordGoodTextColour);
  camera->state[0] = kStateLost;
  EXPECT_EQ(text(), kRecordBrokenTextColour);
}

TEST_F(DeviceListTest, CommandsPostTheDeviceIdAndStopAllAsksFirst) {
  list_.AddDevice(devices_.AddCamera(20, "Gate", "10.0.0.9"));
  list_.OnCommand(ID_LIST_START_RECORD);  // no row selected: nothing
  list_.SelectRow(0);
  list_.OnCommand(ID_LIST_START_RECORD);
  list_.OnCommand(ID_LIST_STOP_RECORD);
  list_.OnCommand(ID_LIST_DEVICE_CONFIG);
  // Recording commands post WM_DEVICE_RECORD with 0 to start and 1 to stop in wParam, and the
  // device id in lParam. Configuration puts the id in wParam instead.
  EXPECT_EQ(log_.posted, (std::vector<test::Message>{
                             {WM_DEVICE_RECORD, 0, 20}, {WM_DEVICE_RECORD, 1, 20}, {WM_DEVICE_CONFIG, 20, 0}}));
  // An answer of 0 to the question leaves the stop-all hook uncalled. An answer of 1 calls it
  // once. The question is shown both times.
  boxes_.answer = 0;
  list_.OnCommand(ID_LIST_STOP_ALL_RECORD);
  EXPECT_EQ(stopAll_, 0);
  boxes_.answer = 1;
  list_.OnCommand(ID_LIST_STOP_ALL_RECORD);
  EXPECT_EQ(stopAll_, 1);
  EXPECT_EQ(boxes_.shown, (std::vector<std::string>(2, "Stop all recordings?")));
}

// Each test gets a temporary home with a config.ini naming player.sh and a window text that
// includes the home path. The script records each launch's arguments in args.txt, so a start is
// visible and a raise-only launch leaves args.txt absent.
class RecordPlayerTest : public DeviceListTest {
 protected:
  void SetUp() override {
    test::WriteFile(home_.file("config.ini"),
                    "[Replay]\napp name=player.sh\nwindow text=Player " + home_.path() + "\n");
    // Each start appends its arguments, one per line, then "--".
    test::WriteFile(home_.file("player.sh"),
                    "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$(dirname \"$0\")/args.txt\"\n"
                    "echo -- >> \"$(dirname \"$0\")/args.txt\"\n");
    // The script must be executable for LaunchPlayback to start it; 0700 gives the owner read,
    // write and execute.
    chmod(home_.file("player.sh").c_str(), 0700);
    // One server (row 0) with a single channel, id 11 (row 1). The channel is renamed to contain
    // quotes, a semicolon and shell words, and the row is refreshed with kListSettings.
    list_.AddDevice(devices_.AddServer(10, "Yard", "10.0.0.2", 1));
    devices_.Get(11)->SetName("Yard \"north\"; rm -rf x");
    list_.UpdateDevice(devices_.Get(11), kListSettings, -1);
  }
  // Returns "" until the script has written something, so WaitUntil can poll this while the player
  // runs as a separate process.
  std::string Args() { return test::FileExists(home_.file("args.txt")) ? test::ReadFile(home_.file("args.txt")) : ""; }

  test::TempHome home_;
  test::TempDir runtime_;
  // XDG_RUNTIME_DIR points at runtime_'s fresh directory for as long as the fixture lives. xdg_ is
  // declared after runtime_, so the directory exists first.
  test::ScopedEnv xdg_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
};

TEST_F(RecordPlayerTest, AServerStartsNothingAChannelPassesItsNameAsOneArgument) {
  list_.SelectRow(0);
  // Row 0 is the server, and a server row starts nothing.
  EXPECT_EQ(list_.LaunchPlayback(), LaunchResult::kNotStarted);
  list_.SelectRow(1);
  EXPECT_EQ(list_.LaunchPlayback(), LaunchResult::kStarted);
  // The channel name follows the "-Soft-" prefix unchanged, on a single line, so the player
  // received it as one argument. "--" is the script's end-of-launch marker.
  const std::string expected = "-Soft-Yard \"north\"; rm -rf x\n--\n";
  EXPECT_TRUE(test::WaitUntil([&] { return Args() == expected; })) << Args();
}

// A window registered under the configured window text counts as a running player. LaunchPlayback
// then asks that window to raise instead of starting the script.
TEST_F(RecordPlayerTest, ARunningPlayerIsOnlyRaised) {
  std::atomic<int> raised{0};
  ipc::WindowHandlers handlers;
  handlers.raise = [&](bool showNormal) { raised = showNormal ? 2 : 1; };
  // The text "Player " plus the home path equals config.ini's window text, which is what lets the
  // launch find this window.
  auto window = ipc::RegisterWindow("Replayer", "Player " + home_.path(), std::move(handlers));
  ASSERT_TRUE(window);
  list_.SelectRow(1);
  EXPECT_EQ(list_.LaunchPlayback(), LaunchResult::kRaised);
  EXPECT_TRUE(test::WaitUntil([&] { return raised != 0; }));
  // The raise handler stores 2 when called with showNormal true, so the launch asked for a restore
  // as well as a raise.
  EXPECT_EQ(raised, 2);  // brought forward, restored when minimised
  // An empty Args() means args.txt was never written, so the script did not run.
  EXPECT_EQ(Args(), "");
}

}  // namespace
}  // namespace vimra
