// The record player's rules without widgets: its inputs, the panes and the
// view's playback, the geometry, the query form, the calendar and the time
// marks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FakeAVPlayer.h"
#include "PlayerCore.h"
#include "PlayerGeometry.h"
#include "PlayerInputs.h"
#include "QueryForm.h"
#include "RecordCalendar.h"
#include "RecordText.h"
#include "ReplayerStrings.h"
#include "TestSupport.h"

namespace {

using namespace vimra;
using namespace vimra::replayer;
using test::FakeAVPlayer;

// ---- Inputs -----------------------------------------------------------------------

TEST(PlayerInputs, CommandLineTokens) {
  // Each case pairs a command line with the tokens it splits into and the files picked from them;
  // the first token is the text before the first quote with its trailing space kept, so "Replayer
  // \"a.h264\"" gives "Replayer " then "a.h264".
  struct Case {
    std::string line;
    std::vector<std::string> tokens;
    std::vector<std::string> files;
  } cases[] = {
      {"Replayer \"a.h264\" \"b.txt\" \"c.H264\"", {"Replayer ", "a.h264", "b.txt", "c.H264"}, {"a.h264", "c.H264"}},
      {"\"/opt/Replayer\" skipped \"a.h264\"", {"/opt/Replayer", "a.h264"}, {"a.h264"}},
      {"Replayer -Soft", {"Replayer -Soft"}, {}},
      {"Replayer \"open.h264", {"Replayer "}, {}},
      // The walk ends after a file at position 3.
      {"R \"1.h264\" \"2.h264\" \"3.h264\" \"4.h264\"",
       {"R ", "1.h264", "2.h264", "3.h264", "4.h264"},
       {"1.h264", "2.h264", "3.h264"}},
      {"", {""}, {}},
  };
  // The tokens show the splitting rules: unquoted text between quoted parts ("skipped") is
  // dropped, an unclosed quote loses its tail, and an empty line still gives one empty token.
  // Files are the later tokens ending in .h264 in either case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(TokenizeCommandLine(c.line), c.tokens);
    EXPECT_EQ(FilesToPlay(TokenizeCommandLine(c.line)), c.files);
  }
}

// BuildCommandLine goes the other way. File arguments come out quoted, and one holding a double
// quote is dropped. The program path is quoted in the case with a space and bare in the others,
// and the -Soft option stays bare despite its space.
TEST(PlayerInputs, ArgumentsBecomeTheCommandLine) {
  EXPECT_EQ(BuildCommandLine({"/opt/Replayer", "-Soft-Front door"}), "/opt/Replayer -Soft-Front door");
  EXPECT_EQ(BuildCommandLine({"/opt/Replayer", "/rec/a b.h264", "bad\"name.h264"}), "/opt/Replayer \"/rec/a b.h264\"");
  EXPECT_EQ(BuildCommandLine({"/opt/My -Soft/Replayer", "/rec/a.h264"}), "\"/opt/My -Soft/Replayer\" \"/rec/a.h264\"");
  // A built line tokenizes back to the same files, upper-case extension included.
  const std::string line = BuildCommandLine({"/opt/Replayer", "/rec/a.h264", "/rec/b.H264"});
  EXPECT_EQ(FilesToPlay(TokenizeCommandLine(line)), (std::vector<std::string>{"/rec/a.h264", "/rec/b.H264"}));
}

// "-Soft" alone turns the switch on with no name, and "-Soft-<name>" adds a name. "-Soft-Soft"
// turns it on but gives an empty name.
TEST(PlayerInputs, SoftDeviceName) {
  struct Case {
    const char* line;
    bool soft;
    const char* name;
  } cases[] = {
      {"Replayer", false, ""},
      {"Replayer -Soft", true, ""},
      {"Replayer -Soft-Front door", true, "Front door"},
      {"Replayer -Soft-Soft", true, ""},
      {"Replayer -Soft \"a.h264\"", true, ""},
      {"\"/opt/My Soft/Replayer\" -Soft-Gate", true, "Gate"},
      // "Soft" in the program's path, in a file's, or in another option
      // once counted as the switch.
      {"/opt/Software/Replayer", false, ""},
      {"\"/opt/My -Soft/Replayer\"", false, ""},
      {"Replayer \"/rec/Soft/a.h264\"", false, ""},
      {"Replayer \"/rec/x -Soft-y.h264\"", false, ""},
      {"Replayer -Software", false, ""},
  };
  // Together the cases show the switch counts only as a bare word of its own. It is ignored inside
  // quoted paths and file names, in "/opt/Software" and in "-Software".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HasSoft(c.line), c.soft);
    EXPECT_EQ(SoftDeviceName(c.line), c.name);
  }
}

// Every field gets a distinct value, so the round trip catches a field landing in another's place.
// It runs once for each value of select, and the encoded block is always kRecServerInfoSize bytes.
TEST(PlayerInputs, RecServerInfoBlocks) {
  RecServerInfo info;
  info.deviceName = "Front door";
  info.deviceAddress = "10.1.1.20";
  info.channel = 3;
  info.serverAddress = "192.168.0.2";
  info.mappedAddress = "example.org";
  info.port = 6001;
  info.kind = 2;
  info.wholeDevice = 1;
  for (uint32_t select : {0u, 1u}) {
    info.select = select;
    const std::string bytes = EncodeRecServerInfo(info);
    ASSERT_EQ(bytes.size(), kRecServerInfoSize);
    const RecServerInfo back = DecodeRecServerInfo(bytes);
    EXPECT_EQ(back.deviceName, "Front door");
    EXPECT_EQ(back.deviceAddress, "10.1.1.20");
    EXPECT_EQ(back.channel, 3u);
    EXPECT_EQ(back.serverAddress, "192.168.0.2");
    EXPECT_EQ(back.mappedAddress, "example.org");
    EXPECT_EQ(back.port, 6001u);
    EXPECT_EQ(back.select, select);
    EXPECT_EQ(back.kind, 2u);
    EXPECT_EQ(back.wholeDevice, 1u);
    // The port's offset, byte by byte.
    EXPECT_EQ(static_cast<uint8_t>(bytes[2052]), 6001 & 0xFF);
    // select is read four bytes after the port's first byte, so its low byte at 2056 reads back as
    // 0 or 1.
    EXPECT_EQ(static_cast<uint8_t>(bytes[2056]), select);
  }

  // A name filling its whole field without a terminator ends at the field.
  std::string bytes = EncodeRecServerInfo(info);
  // Writes 'A' into the low byte of every two-byte unit of the first 512 bytes, so no zero unit
  // ends the name. The decode keeps 255 characters, and the device address after the field still
  // reads whole.
  for (size_t i = 0; i < 512; i += 2) {
    bytes[i] = 'A';
    bytes[i + 1] = 0;
  }
  EXPECT_EQ(DecodeRecServerInfo(bytes).deviceName, std::string(255, 'A'));
  EXPECT_EQ(DecodeRecServerInfo(bytes).deviceAddress, "10.1.1.20");
  // A short block reads as zero-filled; a long one is cut.
  const RecServerInfo shortBlock = DecodeRecServerInfo(EncodeRecServerInfo(info).substr(0, 1028));
  EXPECT_EQ(shortBlock.deviceAddress, "10.1.1.20");
  EXPECT_EQ(shortBlock.channel, 3u);
  EXPECT_EQ(shortBlock.serverAddress, "");
  EXPECT_EQ(shortBlock.port, 0u);
  // Bytes past the block's size are ignored, so the port still reads 6001.
  EXPECT_EQ(DecodeRecServerInfo(EncodeRecServerInfo(info) + std::string(100, '\x7f')).port, 6001u);
}

// The first four bytes are read low byte first, so 01 02 03 04 gives 0x04030201, and bytes beyond
// four are ignored. A two-byte tag comes back with 0xFFFF in its upper half, and an empty input
// gives no tag.
TEST(PlayerInputs, ClientTags) {
  EXPECT_EQ(DecodeClientTag(std::string("\x08\x00\x00\x00\x09\x09\x09\x09", 8)), 8u);
  EXPECT_EQ(DecodeClientTag(std::string("\x08\x00", 2)), 0xFFFF0008u);
  EXPECT_EQ(DecodeClientTag(std::string("\x01\x02\x03\x04", 4)), 0x04030201u);
  EXPECT_EQ(DecodeClientTag(""), std::nullopt);
}

// The block holds a path as two-byte units from offset 8. ReadSharedBlock gives nothing for a
// missing file, one shorter than kSharedBlockSize, or a symbolic link.
TEST(PlayerInputs, SharedBlock) {
  test::TempDir dir;
  const std::string block = dir.file("OVPLAYER");
  EXPECT_EQ(ReadSharedBlock(block), std::nullopt);  // none
  ASSERT_TRUE(WriteSharedBlock(block, "/rec/Front door.h264"));
  EXPECT_EQ(ReadSharedBlock(block), "/rec/Front door.h264");
  // A path filling all 260 units ends at the field's end.
  std::string bytes(kSharedBlockSize, '\0');
  // Only the low byte of each unit is set and no zero unit remains; the read still yields 259
  // characters.
  for (size_t i = 8; i < kSharedBlockSize; i += 2) bytes[i] = 'p';
  test::WriteFile(block, bytes);
  EXPECT_EQ(ReadSharedBlock(block), std::string(259, 'p'));
  // Too short to map.
  test::WriteFile(block, bytes.substr(0, kSharedBlockSize - 1));
  EXPECT_EQ(ReadSharedBlock(block), std::nullopt);
  // A link is not followed.
  test::WriteFile(dir.file("real"), bytes);
  std::filesystem::remove(block);
  std::filesystem::create_symlink(dir.file("real"), block);
  EXPECT_EQ(ReadSharedBlock(block), std::nullopt);
}

// ---- Panes ------------------------------------------------------------------------

std::string StateOf(const PlaybackPane& p) {
  // A pane without an engine handle reads "stopped" after Stop and "empty" before any play. The "
  // file" suffix shows HasFile, so "stopped a.h264" keeps its path with no file open.
  std::string state = !p.Handle() ? (p.Stopped() ? "stopped" : "empty") : p.Paused() ? "paused" : "playing";
  return state + " " + p.Path() + (p.HasFile() ? " file" : "");
}

// PlayAction returns 0 when nothing changes, 1 when a file starts or resumes, and 2 when it
// pauses. Repeating the open path toggles between playing and paused.
TEST(PlaybackPane, StateTable) {
  FakeAVPlayer player;
  player.lengths = {{"a.h264", 60}, {"b.h264", 30}, {"zero.h264", 0}};
  PlaybackPane pane(player, 0);
  struct Step {
    const char* action;  // "play <path>" or "stop"
    int result;
    const char* state;
  } steps[] = {
      {"play zero.h264", 0, "empty "},                                    // a file of length 0 does not open
      {"play none.h264", 0, "empty "},           {"play ", 0, "empty "},  // nothing pending
      {"play a.h264", 1, "playing a.h264 file"}, {"play zero.h264", 0, "playing a.h264 file"},  // the open file stays
      {"play a.h264", 2, "paused a.h264 file"},  {"play a.h264", 1, "playing a.h264 file"},
      {"play a.h264", 2, "paused a.h264 file"},  {"stop", 0, "stopped a.h264"},
      {"play ", 1, "playing a.h264 file"},  // the stopped pane's own file again
      {"play b.h264", 1, "playing b.h264 file"}, {"stop", 0, "stopped b.h264"},
      {"play zero.h264", 0, "stopped b.h264"},
  };
  // All steps act on one pane, so the order matters. An empty path after a stop reopens the pane's
  // last file.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.action);
    const std::string action = s.action;
    if (action == "stop") {
      pane.Stop();
    } else {
      EXPECT_EQ(pane.PlayAction(action.substr(5)), s.result);
    }
    EXPECT_EQ(StateOf(pane), s.state);
  }
  // Every file opened was closed again, but the last.
  EXPECT_TRUE(player.open.empty());
}

// Opening sends open, mute, play and speed to the engine in that order, with the handle last, 1
// for the first file. The pane starts silent, and ToggleSound returns the new sound state.
TEST(PlaybackPane, OpeningMutesAndKeepsTheSpeed) {
  FakeAVPlayer player;
  player.lengths = {{"a.h264", 60}};
  PlaybackPane pane(player, 0);
  // With no file, a speed step is ignored and the step stays 0.
  pane.Faster();  // no file: nothing
  EXPECT_EQ(pane.Speed(), 0);
  ASSERT_EQ(pane.PlayAction("a.h264"), 1);
  EXPECT_EQ(player.Take(), (std::vector<std::string>{"open a.h264", "mute 1", "play 1", "speed 0 1"}));
  EXPECT_FALSE(pane.Sound());
  EXPECT_TRUE(pane.ToggleSound());
  EXPECT_FALSE(pane.ToggleSound());

  // Up to 4 and no further; down to -4 and no further; the engine hears
  // the step every time.
  for (int i = 0; i < 5; ++i) pane.Faster();
  // Five steps from 0 are held at 4, and the fake's speed under handle 1 shows the same.
  EXPECT_EQ(pane.Speed(), 4);
  EXPECT_EQ(player.speed[1], 4);
  player.Take();
  pane.Faster();
  EXPECT_EQ(player.Take(), std::vector<std::string>{"speed 4 1"});
  // From 4, eight Slower calls reach -4 and the ninth is held at that limit.
  for (int i = 0; i < 9; ++i) pane.Slower();
  EXPECT_EQ(pane.Speed(), -4);
  player.Take();
  pane.Slower();
  EXPECT_EQ(player.Take(), std::vector<std::string>{"speed -4 1"});
  // The next file plays at the pane's step.
  pane.Stop();
  player.Take();
  // The second open gets handle 2, and its last engine call sets the kept step, -4, not 0.
  ASSERT_EQ(pane.PlayAction("a.h264"), 1);
  EXPECT_EQ(player.Take().back(), "speed -4 2");
}

// HandOverFile puts each path in the next pane without a file, and the pane that took the last one
// ends up active. Selecting pane 0 then points the slider at its length of 10.
TEST(PlayerCore, FilesLoopAtTheirEnd) {
  FakeAVPlayer player;
  player.lengths = {{"a.h264", 10}, {"b.h264", 20}};
  PlayerCore core(player);
  core.HandOverFile("a.h264");
  core.HandOverFile("b.h264");  // the next pane without a file
  EXPECT_EQ(core.Pane(0).Path(), "a.h264");
  EXPECT_EQ(core.Pane(1).Path(), "b.h264");
  EXPECT_EQ(core.Active(), 1);
  core.SelectPane(0);
  EXPECT_EQ(core.Controls().sliderMax, 10);

  // Halfway: the position shows.
  const AVHandle a = core.Pane(0).Handle();
  const AVHandle b = core.Pane(1).Handle();
  // The fake reports the engine position per handle from playTime. OnTimer reads it and shows
  // position over length as mm:ss.
  player.playTime[a] = 5;
  core.OnTimer();
  EXPECT_EQ(core.Controls().sliderPos, 5);
  EXPECT_EQ(core.Controls().timeText, "00:05/00:10");

  // The active pane at its end starts again and shows pause on the button.
  core.PlayButton();  // paused
  EXPECT_EQ(core.Controls().playBitmap, kBitmapPlay);
  // A position equal to the length counts as the end. The timer reopens the file under a new
  // handle and plays it, although the pane was paused.
  player.playTime[a] = 10;
  player.Take();
  core.OnTimer();
  EXPECT_NE(core.Pane(0).Handle(), a);
  EXPECT_TRUE(core.Pane(0).Playing());
  EXPECT_EQ(core.Controls().playBitmap, kBitmapPause);
  EXPECT_EQ(core.Controls().playTip, IDS_PAUSE);
  EXPECT_EQ(core.Controls().timeText, "00:00/00:00");

  // Another pane at its end starts again silently, under its own file.
  player.playTime[b] = 25;
  core.OnTimer();
  EXPECT_NE(core.Pane(1).Handle(), b);
  EXPECT_EQ(core.Pane(1).Path(), "b.h264");
  EXPECT_EQ(core.Active(), 0);
  EXPECT_EQ(player.open.size(), 2u);

  // While the thumb is dragged the timer leaves the slider alone.
  core.OnSliderMoving(7);
  player.playTime[core.Pane(0).Handle()] = 10;
  core.OnTimer();
  EXPECT_EQ(core.Controls().sliderPos, 7);
  core.OnSliderReleased(7);
}

// The first move of a drag pauses a playing pane, a repeated value seeks once, each new value
// seeks, and the release resumes. A length of 100 seconds shows as 01:40.
TEST(PlayerCore, SeekingPausesWhileDraggingAndPlaysOnAtTheRelease) {
  FakeAVPlayer player;
  player.lengths = {{"a.h264", 100}};
  PlayerCore core(player);
  core.HandOverFile("a.h264");
  player.Take();
  core.OnSliderMoving(30);
  core.OnSliderMoving(30);
  core.OnSliderMoving(40);
  core.OnSliderReleased(40);
  EXPECT_EQ(player.Take(), (std::vector<std::string>{"pause 1", "seek 30 1", "seek 40 1", "resume 1"}));
  EXPECT_EQ(core.Controls().timeText, "00:40/01:40");
  // A paused pane stays paused; a key's move seeks on its own.
  core.PlayButton();
  player.Take();
  // A paused pane gets only seeks, with no pause on the drag and no resume at the release. A
  // release with no move before it, as a key sends, seeks on its own.
  core.OnSliderMoving(50);
  core.OnSliderReleased(50);
  core.OnSliderReleased(51);
  EXPECT_EQ(player.Take(), (std::vector<std::string>{"seek 50 1", "seek 51 1"}));
  // A hover past the length shows the length, so 130 becomes 01:40; once stopped, the tip is
  // empty.
  core.OnSliderHover(130);
  EXPECT_EQ(core.Controls().sliderTip, "01:40");
  core.StopButton();
  core.OnSliderHover(10);
  EXPECT_EQ(core.Controls().sliderTip, "");
}

// TogglePaneCount switches between four panes and one, keeping the active pane and calling
// onLayout each time.
TEST(PlayerCore, OneOrFourPanes) {
  FakeAVPlayer player;
  PlayerCore core(player);
  int layouts = 0;
  core.onLayout = [&] { ++layouts; };
  // The press on pane 3 selects it, the double click shows it alone.
  core.SelectPane(3);
  core.TogglePaneCount(3);
  EXPECT_EQ(core.PaneCount(), 1);
  EXPECT_EQ(core.Active(), 3);
  core.SelectPane(3);
  core.TogglePaneCount(3);
  EXPECT_EQ(core.PaneCount(), 4);
  EXPECT_EQ(core.Active(), 3);
  EXPECT_EQ(layouts, 2);
  // An index beyond the count selects the first pane.
  core.SelectPane(7);
  EXPECT_EQ(core.Active(), 0);
  EXPECT_TRUE(core.Pane(0).Selected());
  EXPECT_FALSE(core.Pane(3).Selected());
  // The play button of an empty pane with no pending file does nothing.
  core.PlayButton();
  EXPECT_TRUE(player.calls.empty());
}

// SnapshotPath adds Playback, a date folder and a time file name under the root, with or without
// its trailing slash.
TEST(PlayerCore, Snapshots) {
  FakeAVPlayer player;
  player.lengths = {{"a.h264", 100}};
  PlayerCore core(player);
  const LocalTime at{2012, 5, 1, 10, 20, 30};
  EXPECT_EQ(SnapshotPath("/srv/Capture", at), "/srv/Capture/Playback/2012_05_01/10_20_30.jpg");
  EXPECT_EQ(SnapshotPath("/srv/Capture/", at), "/srv/Capture/Playback/2012_05_01/10_20_30.jpg");

  // The outcomes run as follows: NoFile before any file, and Saved once the date folders are made.
  // Failed comes when the engine returns -1, and FolderFailed when a plain file stands where a
  // folder must go.
  test::TempDir dir;
  EXPECT_EQ(core.Snapshot(dir.path(), at).outcome, SnapshotOutcome::NoFile);
  core.HandOverFile("a.h264");
  const SnapshotResult saved = core.Snapshot(dir.file("Capture"), at);
  EXPECT_EQ(saved.outcome, SnapshotOutcome::Saved);
  EXPECT_EQ(saved.path, dir.file("Capture/Playback/2012_05_01/10_20_30.jpg"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("Capture/Playback/2012_05_01")));
  // The engine's last call gets the full path and handle 1.
  EXPECT_EQ(player.calls.back(), "snapshot " + saved.path + " 1");
  player.snapshotResult = -1;
  EXPECT_EQ(core.Snapshot(dir.file("Capture"), at).outcome, SnapshotOutcome::Failed);
  test::WriteFile(dir.file("file"), "x");  // a file where a folder must go
  EXPECT_EQ(core.Snapshot(dir.file("file"), at).outcome, SnapshotOutcome::FolderFailed);
}

// ---- Geometry -----------------------------------------------------------------------

TEST(PlayerGeometry, GridAndSinglePane) {
  // A one-pixel border leaves 400 by 300, which four cells split into halves, 1 to 200 and 201 to
  // 400 across, 1 to 150 and 151 to 300 down. One pane covers 1 to 401 by 1 to 301.
  EXPECT_EQ(GridCell(4, 0, 402, 302), (PaneRect{1, 1, 200, 150}));
  EXPECT_EQ(GridCell(4, 1, 402, 302), (PaneRect{201, 1, 400, 150}));
  EXPECT_EQ(GridCell(4, 2, 402, 302), (PaneRect{1, 151, 200, 300}));
  EXPECT_EQ(GridCell(4, 3, 402, 302), (PaneRect{201, 151, 400, 300}));
  EXPECT_EQ(GridCell(1, 0, 402, 302), (PaneRect{1, 1, 401, 301}));
  EXPECT_EQ(SinglePane(402, 302), (PaneRect{1, 1, 401, 301}));
  // GridCell gives nothing for a too-narrow width, an index of 4 or a count of 3.
  EXPECT_EQ(GridCell(4, 0, 100, 302), std::nullopt);  // too small to lay out
  EXPECT_EQ(GridCell(4, 4, 402, 302), std::nullopt);
  EXPECT_EQ(GridCell(3, 0, 402, 302), std::nullopt);
}

// The expected centres run from 7 at 0 to 193 at 100, 186 apart, so 25 lands at 7 + 46.5, rounded
// to 54. ValueAt maps each x back to its value.
TEST(PlayerGeometry, SliderValueAndPosition) {
  const SliderMetrics m{0, 100, 200, 2, 2, 10};  // a track of 186 pixels
  struct Case {
    int value;
    int x;
  } cases[] = {{0, 7}, {50, 100}, {100, 193}, {25, 54}};
  for (const Case& c : cases) {
    EXPECT_EQ(ThumbCenter(m, c.value), c.x) << c.value;
    EXPECT_EQ(ValueAt(m, c.x), c.value) << c.x;
  }
  // ValueAt clamps points outside the track to the range's ends; an empty range puts the thumb at
  // the track's start, 7.
  EXPECT_EQ(ValueAt(m, -50), 0);
  EXPECT_EQ(ValueAt(m, 500), 100);
  EXPECT_EQ(ThumbCenter({0, 0, 200, 2, 2, 10}, 0), 7);  // an empty range
}

TEST(PlayerGeometry, FullScreenPutsTheViewOverTheScreen) {
  // A window at (100, 50) whose view starts 8 pixels in and 60 down.
  const PaneRect window{100, 50, 900, 650};
  const PaneRect view{108, 110, 700, 600};
  // The window moves so the view's top-left lands on the screen's origin. Its right and bottom
  // grow by screen minus view size, here 1220 and 480.
  const PaneRect r = FullScreenRect(window, view, 1920, 1080);
  EXPECT_EQ(r, (PaneRect{-8, -60, 900 + 1920 - 700, 650 + 1080 - 600}));
  // The view's offsets inside the window are kept: it covers 0,0 .. 1920,1080.
  EXPECT_EQ(r.left + (view.left - window.left), 0);
  EXPECT_EQ(r.top + (view.top - window.top), 0);
}

// ---- The query form ------------------------------------------------------------------

QueryForm RemoteForm() {
  // This form passes every check: a search by name for "Gate" over one whole day, a remote server
  // on port 6000, and drives C to D for a local search.
  QueryForm f;
  f.mode = records::kSearchByName;
  f.nameText = "Gate";
  f.start = {2012, 5, 1, 0, 0, 0};
  f.end = {2012, 5, 1, 23, 59, 59};
  f.remote = true;
  f.serverAddress = "127.0.0.1";
  f.portText = "6000";
  f.driveLetters = {'C', 'D'};
  f.startDrive = 0;
  f.endDrive = 1;
  return f;
}

// CheckQueryForm returns a message id and a control to focus, both 0 when the form passes. Each
// case starts from RemoteForm.
TEST(QueryForm, ValidationTable) {
  struct Case {
    const char* what;
    std::function<void(QueryForm&)> change;
    bool busy;
    uint32_t message;
    int focus;
  } cases[] = {
      {"valid", [](QueryForm&) {}, false, 0, 0},
      {"no device name", [](QueryForm& f) { f.nameText.clear(); }, false, IDS_ENTER_DEVICE_NAME, IDC_DEVICE_NAME},
      {"no device address",
       [](QueryForm& f) {
         // By address, the address text is required in place of the name.
         f.mode = records::kSearchByAddress;
         f.addressText.clear();
       },
       false, IDS_ENTER_DEVICE_ADDRESS, IDC_DEVICE_ADDRESS},
      {"end equals start", [](QueryForm& f) { f.end = f.start; }, false, IDS_END_NOT_AFTER_START, IDC_START_DATE},
      {"end before start", [](QueryForm& f) { f.end = {2012, 4, 30, 23, 0, 0}; }, false, IDS_END_NOT_AFTER_START,
       IDC_START_DATE},
      {"an unreadable end is no comparison", [](QueryForm& f) { f.end = {2012, 4, 30, -1, 0, 0}; }, false, 0, 0},
      {"a query runs", [](QueryForm&) {}, true, IDS_QUERY_RUNNING, 0},
      {"no server", [](QueryForm& f) { f.serverAddress.clear(); }, false, IDS_ENTER_SERVER_ADDRESS, IDC_SERVER_ADDRESS},
      {"port 1024", [](QueryForm& f) { f.portText = "1024"; }, false, IDS_PORT_RANGE, IDC_SERVER_PORT},
      {"port 1025", [](QueryForm& f) { f.portText = "1025"; }, false, 0, 0},
      {"port 65535", [](QueryForm& f) { f.portText = "65535"; }, false, 0, 0},
      {"port 65536", [](QueryForm& f) { f.portText = "65536"; }, false, IDS_PORT_RANGE, IDC_SERVER_PORT},
      {"port -6000", [](QueryForm& f) { f.portText = "-6000"; }, false, IDS_PORT_RANGE, IDC_SERVER_PORT},
      {"no port", [](QueryForm& f) { f.portText.clear(); }, false, IDS_PORT_RANGE, IDC_SERVER_PORT},
      {"local: end disk before start disk",
       [](QueryForm& f) {
         // Drive order is checked for a local search, here start index 1 after end index 0.
         f.remote = false;
         f.startDrive = 1;
         f.endDrive = 0;
       },
       false, IDS_END_DISK_BEFORE_START, IDC_START_DRIVE},
      {"local while busy: refused by the start, not here", [](QueryForm& f) { f.remote = false; }, true, 0, 0},
  };
  // The port cases bound the accepted range at 1025 to 65535, and empty or negative text fails the
  // same way. An end hour of -1 skips the order check instead of failing it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QueryForm f = RemoteForm();
    c.change(f);
    // Busy refuses only a remote query, with no focus; a local one passes this check while busy.
    const QueryCheck check = CheckQueryForm(f, "All", c.busy);
    EXPECT_EQ(check.message, c.message);
    EXPECT_EQ(check.focus, c.focus);
  }
}

// A valid remote form yields the address, the port parsed from its text, and a query with text,
// exact flag 1, channel, file type and start status 0. Both times are OLE dates from the form's
// fields.
TEST(QueryForm, RequestsFromTheForm) {
  QueryForm f = RemoteForm();
  f.exact = true;
  f.channel = 2;
  f.fileType = 1;
  QueryCheck check = CheckQueryForm(f, "All", false);
  ASSERT_TRUE(check.remote);
  EXPECT_EQ(check.address, "127.0.0.1");
  EXPECT_EQ(check.port, 6000);
  EXPECT_EQ(check.query.text, "Gate");
  EXPECT_EQ(check.query.exactMatch, 1u);
  EXPECT_EQ(check.query.channel, 2u);
  EXPECT_EQ(check.query.fileType, 1u);
  EXPECT_EQ(check.query.startStatus, 0u);
  EXPECT_DOUBLE_EQ(check.query.start, records::OleDateFromFields({2012, 5, 1, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(check.query.end, records::OleDateFromFields({2012, 5, 1, 23, 59, 59}));

  // "All" asks for every device; the text is cut to its field.
  f.nameText = "All";
  EXPECT_EQ(CheckQueryForm(f, "All", false).query.text, "");
  // The field keeps 127 of these 300 characters.
  f.nameText = std::string(300, 'n');
  EXPECT_EQ(CheckQueryForm(f, "All", false).query.text, std::string(127, 'n'));

  // A local form yields a disk search instead: drive indexes 0 and 1 become C and D, and the
  // filter keeps the mode, the text and a valid start.
  f.remote = false;
  f.mode = records::kSearchByAddress;
  f.addressText = "10.1";
  check = CheckQueryForm(f, "All", false);
  ASSERT_FALSE(check.remote);
  EXPECT_EQ(check.search.firstLetter, 'C');
  EXPECT_EQ(check.search.lastLetter, 'D');
  EXPECT_EQ(check.search.filter.text, "10.1");
  EXPECT_EQ(check.search.filter.mode, records::kSearchByAddress);
  EXPECT_TRUE(check.search.filter.startValid);
}

// ---- Calendar and time marks ------------------------------------------------------------

records::RecFileEntry EntryAt(records::DateTimeFields start, records::DateTimeFields end, const char* path) {
  records::RecFileEntry e;
  e.path = path;
  e.start = records::EpochFromLocal(start);
  e.end = records::EpochFromLocal(end);
  e.fileType = 1;
  return e;
}

// Listed counts what ResultUpkeep hands back: clears of the list, each listed entry's path, and
// caption updates.
struct Listed {
  std::vector<std::string> paths;
  int clears = 0;
  int captions = 0;
  ResultUpkeep Upkeep() {
    return {[this] { ++clears; }, [this](const records::RecFileEntry& e) { paths.push_back(e.path); },
            [this] { ++captions; }};
  }
};

// Marked lists the minutes whose map character is '1', so 23:50 to 23:59 appears as 1430 through
// 1439.
std::string Marked(const std::string& map) {
  std::string out;
  for (size_t m = 0; m < map.size(); ++m)
    if (map[m] == '1') out += std::to_string(m) + " ";
  return out;
}

// Range writes the same text for a span with both ends included.
std::string Range(int from, int to) {
  std::string out;
  for (int m = from; m <= to; ++m) out += std::to_string(m) + " ";
  return out;
}

// A record from 23:50 to 00:10 marks only its first day's last ten minutes. Finish gives it two
// days, and a click on the second lists nothing but marks 0 to 10.
TEST(RecordCalendar, RecordAcrossMidnight) {
  RecordCalendar cal;
  cal.Reset(IDS_DEVICE_NAME, "Gate");
  cal.Add(EntryAt({2012, 5, 1, 23, 50, 0}, {2012, 5, 2, 0, 10, 0}, "night"));
  // Its first day is marked to its end, nothing wraps to the morning.
  EXPECT_EQ(Marked(cal.MinuteMap()), Range(1430, 1439));
  cal.Finish();
  ASSERT_EQ(cal.Days().size(), 2u);
  EXPECT_EQ(cal.Days()[0].day, 1);
  EXPECT_EQ(cal.Days()[1].day, 2);

  Listed first;
  // A click calls the clear and caption hooks once each and lists the clicked day's records.
  cal.Click(0, first.Upkeep());
  EXPECT_EQ(first.paths, std::vector<std::string>{"night"});
  EXPECT_EQ(Marked(cal.MinuteMap()), Range(1430, 1439));
  EXPECT_EQ(first.clears, 1);
  EXPECT_EQ(first.captions, 1);
  Listed second;
  cal.Click(1, second.Upkeep());
  EXPECT_TRUE(second.paths.empty());
  EXPECT_EQ(Marked(cal.MinuteMap()), Range(0, 10));
  EXPECT_EQ(cal.Selected(), 1);
}

// Days come out sorted by date after Finish, whatever the order they were added in, and two
// entries on one day make one day.
TEST(RecordCalendar, DaysSortedAtTheEnd) {
  RecordCalendar cal;
  cal.Reset(IDS_DEVICE_ADDRESS, "10.1.1.20");
  cal.Add(EntryAt({2012, 5, 5, 10, 0, 0}, {2012, 5, 5, 10, 5, 0}, "c"));
  cal.Add(EntryAt({2011, 12, 31, 8, 0, 0}, {2011, 12, 31, 8, 1, 0}, "a"));
  cal.Add(EntryAt({2012, 5, 1, 9, 0, 0}, {2012, 5, 1, 9, 30, 0}, "b"));
  cal.Add(EntryAt({2012, 5, 1, 11, 0, 0}, {2012, 5, 1, 11, 1, 0}, "b2"));
  cal.Finish();
  std::vector<int> days;
  for (const auto& d : cal.Days()) days.push_back(d.year * 10000 + d.month * 100 + d.day);
  EXPECT_EQ(days, (std::vector<int>{20111231, 20120501, 20120505}));
  EXPECT_EQ(cal.TotalHeight(), 70 * 1 + 50 * 4 + 30 * 5 + 40);
  // DayAt maps a point inside a day's cell to that day's index and gives -1 for a point outside
  // every cell, such as (5, 5).
  EXPECT_EQ(cal.DayAt(cal.DayCell(1).left + 5, cal.DayCell(1).top + 5), 1);
  EXPECT_EQ(cal.DayAt(5, 5), -1);
}

// While busy, Add still marks hour 10. ClickHour returns false, calls no hook and leaves no hour
// selected.
TEST(TimeMarks, ClicksListTheirRecordsAndWaitForTheQuery) {
  TimeMarks marks;
  marks.Clear();
  marks.SetBusy(true);
  marks.Add(EntryAt({2012, 5, 1, 10, 20, 0}, {2012, 5, 1, 10, 30, 0}, "a"));
  marks.Add(EntryAt({2012, 5, 1, 10, 45, 0}, {2012, 5, 1, 10, 50, 0}, "b"));
  EXPECT_TRUE(marks.Hours()[10].marked);
  Listed busy;
  EXPECT_FALSE(marks.ClickHour(10, busy.Upkeep()));
  EXPECT_EQ(busy.clears, 0);
  EXPECT_EQ(marks.SelectedHour(), -1);

  // Once idle, hour 10 lists both records in the order added and marks their start minutes, 20 and
  // 45; minute 45 lists only "b".
  marks.SetBusy(false);
  Listed hour;
  EXPECT_TRUE(marks.ClickHour(10, hour.Upkeep()));
  EXPECT_EQ(hour.paths, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(marks.Minutes()[20].marked);
  EXPECT_TRUE(marks.Minutes()[45].marked);
  Listed minute;
  EXPECT_TRUE(marks.ClickMinute(45, minute.Upkeep()));
  EXPECT_EQ(minute.paths, std::vector<std::string>{"b"});
  // An hour without records only empties the list.
  Listed empty;
  // An hour without records clears the list without a caption call and takes the selection off
  // hour 10.
  EXPECT_TRUE(marks.ClickHour(3, empty.Upkeep()));
  EXPECT_EQ(empty.clears, 1);
  EXPECT_EQ(empty.captions, 0);
  EXPECT_TRUE(empty.paths.empty());
  EXPECT_FALSE(marks.Hours()[10].selected);
}

}  // namespace
