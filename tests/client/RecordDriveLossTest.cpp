// Recording when a record drive stops answering or stops taking data, in
// the main frame against the device simulator, on real folders and with the
// real recorder. Each record root is a link to its disk's folder; taking the
// disk away leaves the link pointing nowhere, so that the root's free space
// cannot be read and no record file can be made under it, as for an ordinary
// user whose drive's folder became unreadable, and for the super user
// alike. Files that are open stay open and are written on, as on a real
// disk. A file size limit on the process stands for a disk that fills up:
// the recorder's next write fails as it would there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CDeviceList.h"
#include "CIDevice.h"
#include "CMainFrame.h"
#include "CVideoPane.h"
#include "ClientFixture.h"
#include "DevSim.h"
#include "DeviceFakes.h"
#include "DeviceListModel.h"
#include "FrameMessages.h"
#include "LangPack.h"
#include "MediaStreamer.h"
#include "NoTimers.h"
#include "ScheduleStore.h"
#include "Util.h"
#include "Vidlink.h"

namespace vimra {
namespace {

namespace fs = std::filesystem;

using test::ProcessUntil;

// Path and size of every record file under a folder.
std::map<std::string, uintmax_t> RecordFiles(const std::string& dir) {
  std::map<std::string, uintmax_t> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) files[it->path().string()] = it->file_size();
  return files;
}

// True when every file holds data and, with `count`, there are that many.
bool AllHoldData(const std::map<std::string, uintmax_t>& files, size_t count) {
  if (files.size() != count) return false;
  for (const auto& [path, size] : files)
    if (size == 0) return false;
  return true;
}

// The names and sizes under `was` are all under `now` again, each at least
// as long and finished with its key-frame index.
bool KeptWhole(const std::map<std::string, uintmax_t>& was, const std::string& wasDir, const std::string& nowDir) {
  for (const auto& [path, size] : was) {
    const std::string now = nowDir + path.substr(wasDir.size());
    std::error_code ec;
    if (fs::file_size(now, ec) < size || ec) return false;
    const std::string text = test::ReadFile(now);
    if (text.size() < 8 || text.compare(text.size() - 8, 8, "ENDINDEX") != 0) return false;
  }
  return true;
}

// The size of the largest file under a folder.
uintmax_t LargestFile(const std::string& dir) {
  uintmax_t largest = 0;
  for (const auto& [path, size] : RecordFiles(dir)) largest = std::max(largest, size);
  return largest;
}

// While it lives no file of this process grows past `bytes`: a write past
// it fails with EFBIG, as a full disk fails it with ENOSPC, instead of
// ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(uintmax_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &signal_);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit small = old_;
    small.rlim_cur = static_cast<rlim_t>(bytes);
    set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    sigaction(SIGXFSZ, &signal_, nullptr);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool Set() const { return set_; }

 private:
  struct sigaction signal_ {};
  rlimit old_{};
  bool set_ = false;
};

class RecordDriveLoss : public test::ClientDbTest {
 protected:
  void SetUp() override {
    test::ClientDbTest::SetUp();
    for (char letter : {'D', 'E'}) {
      fs::create_directories(Disk(letter));
      fs::create_directory_symlink(Disk(letter), home_.file(std::string(1, letter)));
    }
    test::WriteFile(home_.file("config.ini"), "[RECORD ROOTS]\nD=" + home_.file("D") + "\nE=" + home_.file("E") + "\n");
    fs::create_directories(GetLogDir());
    OVNET_Startup(0, 0, &DeviceStatusCallback, 0);
  }
  void TearDown() override {
    if (frame_) frame_->CloseForShutdown();
    frame_.reset();
    sim_.reset();
    OVNET_Cleanup();
    test::ClientDbTest::TearDown();
  }

  std::string Disk(char letter) const { return home_.file(std::string("disk-") + letter); }
  std::string Away(char letter) const { return Disk(letter) + "-away"; }
  // The disk goes (its link then points nowhere), or comes back.
  void TakeAway(char letter) { fs::rename(Disk(letter), Away(letter)); }
  void Bring(char letter) { fs::rename(Away(letter), Disk(letter)); }

  // The daily text log's lines that start with prefix ("Message:" taken off).
  std::vector<std::string> LogLines(const std::string& prefix) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(GetLogDir(), ec)) {
      const std::string text = test::ReadFile(e.path().string());
      for (size_t at = text.find("Message:"); at != std::string::npos; at = text.find("Message:", at)) {
        at += 8;
        const std::string line = text.substr(at, text.find('\n', at) - at);
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
      }
    }
    return out;
  }

  // One disk check of the frame's timer, its findings taken.
  bool CheckDisks(CMainFrame& frame) {
    const uint64_t before = frame.Recording().ChecksDone();
    frame.CheckRecordDisks();
    return ProcessUntil([&] { return frame.Recording().ChecksDone() > before; });
  }

  // The recorder's file reached its length: the notice the stream library
  // posts, handled as the frame handles it.
  static void FileEnded(CMainFrame& frame, CIDevice* device) {
    frame.WindowProc(DeviceStatusMessage(device->GetID()), DeviceStatusWParam(kStatusRecord, kRecordPacketEnded),
                     device->GetRecStreamMode());
  }
  // The frame on D and E, with Gate recorded by hand in a player and Yard
  // by an always-on schedule, unseen; both write into their first files on
  // D, and the player and the device list show them recording.
  void StartRecording() {
    devsim::DevSimOptions options;
    options.fast = true;
    options.audio = "";
    sim_ = std::make_unique<devsim::DevSim>(options);
    sim_->SetStreamerFactory(devsim::MediaStreamerFactory(*sim_));
    ASSERT_TRUE(sim_->Start());

    FrameOptions o;
    o.timers = &timers_;
    o.searchPort = 0;
    frame_ = std::make_unique<CMainFrame>(o);
    CMainFrame& frame = *frame_;
    ASSERT_EQ(frame.OnCreate(), 0);
    frame.Config().RecDrive = "DE";
    frame.Config().RecProc_Full = 2;
    frame.Config().RecPacket = 1;
    frame.Config().DriveReserved = 0;  // whatever room the machine has
    frame.SetRecordDrive('D');
    ScheduleInfo always;
    InitScheduleRecord(&always);
    always.ID = 7;
    for (auto& cells : always.Cells) cells.fill(kCellRecord);
    frame.Schedules().Schedules().push_back(always);

    gate_ = new CIPCamera(test::SimulatorCamera(frame.Devices().TakeDeviceId(), "Gate", sim_->Port(), 1));
    ASSERT_EQ(frame.Devices().InsertDevice(gate_), 1);
    DeviceInfo yardInfo = test::SimulatorCamera(frame.Devices().TakeDeviceId(), "Yard", sim_->Port(), 2);
    yardInfo.RecScheduleID = 7;
    yard_ = new CIPCamera(yardInfo);
    ASSERT_EQ(frame.Devices().InsertDevice(yard_), 1);
    pane_ = frame.Screens().panes[0];
    pane_->SetLayout(4);
    frame.resize(1000, 700);
    frame.show();
    pane_->ShowInFreePlayer(gate_);
    gatePlayer_ = pane_->FindPlayerOfDevice(gate_);
    ASSERT_NE(gatePlayer_, nullptr);
    frame.DeviceStateWnd()->resize(1000, 120);
    manual_ = "1 " + lang::GetLangString(304) + " green";
    automatic_ = lang::GetLangString(305) + " green";

    frame.SetDeviceRecord(gate_, 1, 0);
    frame.CheckScheduledRecording();
    ASSERT_TRUE(gate_->IsRecording() && yard_->IsRecording());
    ASSERT_TRUE(ProcessUntil([&] { return AllHoldData(RecordFiles(Disk('D')), 2); }));
    ASSERT_TRUE(ProcessUntil([&] { return Shown(gate_, gatePlayer_) == manual_ && Shown(yard_) == automatic_; }));
  }

  // What the device list shows of a device's recording, and the record
  // button of its player.
  std::string Shown(CIDevice* device, CVideoPlayer* player = nullptr) const {
    DeviceListModel* list = frame_->DeviceStateWnd()->List()->Model();
    return (player ? std::to_string(player->Bar()->Button(1).state) + " " : std::string()) +
           list->Text(list->RowOf(device->GetID()), 6).toStdString() + " " +
           (DeviceRowTextColour(device) == kRecordGoodTextColour ? "green" : "other");
  }
  // What the user sees: the player and the device list.
  void Look(const std::string& name) const {
    test::SaveScreenshot(pane_, name + "_pane");
    test::SaveScreenshot(frame_->DeviceStateWnd(), name + "_list");
  }

  test::NoTimers timers_;
  std::unique_ptr<devsim::DevSim> sim_;
  std::unique_ptr<CMainFrame> frame_;
  CIDevice* gate_ = nullptr;
  CIDevice* yard_ = nullptr;
  CVideoPane* pane_ = nullptr;
  CVideoPlayer* gatePlayer_ = nullptr;
  std::string manual_, automatic_;
};

TEST_F(RecordDriveLoss, RecordingGoesOnOnTheNextDriveAndIsNotShownWhenNoDriveIsLeft) {
  StartRecording();
  if (HasFatalFailure()) return;
  CMainFrame& frame = *frame_;
  CIDevice* gate = gate_;
  CIDevice* yard = yard_;

  // D goes. Gate's file ends before the next disk check: its next file
  // cannot be made.
  const std::map<std::string, uintmax_t> onD = RecordFiles(Disk('D'));
  TakeAway('D');
  FileEnded(frame, gate);
  EXPECT_FALSE(gate->IsRecording());
  EXPECT_EQ(LogLines("StartRecord failed! device:Gate").size(), 1u);
  // The next check finds D unreadable and E with room: both recordings go
  // on there, and nothing on D is deleted.
  ASSERT_TRUE(CheckDisks(frame));
  EXPECT_EQ(frame.RecordDrive(), 'E');
  EXPECT_EQ(LogLines("get disk space failed!"), std::vector<std::string>{"get disk space failed! error:2 "});
  EXPECT_EQ(LogLines("Change record disk"), std::vector<std::string>{"Change record disk from D to E"});
  EXPECT_TRUE(gate->IsRecording());
  EXPECT_TRUE(yard->IsRecording());
  EXPECT_TRUE(yard->IsScheduleRecord());
  EXPECT_TRUE(ProcessUntil([&] { return AllHoldData(RecordFiles(Disk('E')), 2); }));
  EXPECT_TRUE(ProcessUntil([&] { return Shown(gate, gatePlayer_) == manual_ && Shown(yard) == automatic_; }))
      << Shown(gate, gatePlayer_) << " / " << Shown(yard);
  Look("record_drive_moved");
  // Gate's first file, and Yard's, still there and whole.
  EXPECT_EQ(RecordFiles(Away('D')).size(), 2u);
  EXPECT_TRUE(KeptWhole(onD, Disk('D'), Away('D')));

  // E goes too: the recordings go on in their files while they can...
  const std::map<std::string, uintmax_t> onE = RecordFiles(Disk('E'));
  TakeAway('E');
  ASSERT_TRUE(CheckDisks(frame));
  EXPECT_EQ(frame.RecordDrive(), 'E');
  EXPECT_TRUE(gate->IsRecording() && yard->IsRecording());
  // ...and once their files end, no new one can be made anywhere: neither
  // the panes nor the device list show them recording.
  FileEnded(frame, gate);
  FileEnded(frame, yard);
  frame.CheckScheduledRecording();
  ASSERT_TRUE(CheckDisks(frame));
  frame.CheckScheduledRecording();
  EXPECT_FALSE(gate->IsRecording());
  EXPECT_FALSE(yard->IsRecording());
  EXPECT_TRUE(ProcessUntil([&] { return Shown(gate, gatePlayer_) == "0  other" && Shown(yard) == " other"; }))
      << Shown(gate, gatePlayer_) << " / " << Shown(yard);
  EXPECT_EQ(LogLines("get disk space failed!").size(), 3u);
  EXPECT_EQ(LogLines("Change record disk").size(), 1u);
  EXPECT_TRUE(KeptWhole(onD, Disk('D'), Away('D')));
  EXPECT_EQ(RecordFiles(Away('E')).size(), 2u);
  EXPECT_TRUE(KeptWhole(onE, Disk('E'), Away('E')));
  Look("record_drive_none");

  // D back: the usual rules take it; the schedule records again there, and
  // what was stopped by hand stays stopped.
  Bring('D');
  ASSERT_TRUE(CheckDisks(frame));
  EXPECT_EQ(frame.RecordDrive(), 'D');
  EXPECT_EQ(LogLines("Change record disk").back(), "Change record disk from E to D");
  frame.CheckScheduledRecording();
  EXPECT_TRUE(yard->IsRecording());
  EXPECT_FALSE(gate->IsRecording());
  EXPECT_TRUE(ProcessUntil([&] { return Shown(yard) == automatic_; })) << Shown(yard);
  EXPECT_TRUE(ProcessUntil([&] { return AllHoldData(RecordFiles(Disk('D')), 3); }));
}

// A record file that can take no more data (a disk that fills up, a file
// size limit): the recorder ends the record. Neither the player nor the
// device list show it recording; the schedule records again once files can
// grow, and what was recorded by hand stays stopped.
TEST_F(RecordDriveLoss, RecordThatTheRecorderEndsOnAFailedWriteIsNotShownAsRecording) {
  StartRecording();
  if (HasFatalFailure()) return;
  CMainFrame& frame = *frame_;
  const std::string diagLog = home_.file("Log/ov_log.txt");
  const auto failedWrites = [&] {
    const std::string text = test::ReadFile(diagLog);
    size_t count = 0;
    for (size_t at = text.find("Write Record file failed!error : 27"); at != std::string::npos;
         at = text.find("Write Record file failed!error : 27", at + 1))
      ++count;
    return count;
  };
  {
    // Nothing else of the program folder has to grow past the largest
    // file in it; the two record files do.
    FileSizeLimit limit(LargestFile(home_.path()));
    ASSERT_TRUE(limit.Set());
    ASSERT_TRUE(ProcessUntil([&] { return failedWrites() == 2; })) << test::ReadFile(diagLog);
    EXPECT_TRUE(ProcessUntil([&] { return Shown(gate_, gatePlayer_) == "0  other" && Shown(yard_) == " other"; }))
        << Shown(gate_, gatePlayer_) << " / " << Shown(yard_);
  }
  EXPECT_FALSE(gate_->IsRecording());
  EXPECT_FALSE(yard_->IsRecording());
  Look("record_write_failed");
  // What reached the disk stays.
  EXPECT_TRUE(AllHoldData(RecordFiles(Disk('D')), 2));

  frame.CheckScheduledRecording();
  EXPECT_TRUE(yard_->IsRecording());
  EXPECT_TRUE(yard_->IsScheduleRecord());
  EXPECT_FALSE(gate_->IsRecording());
  EXPECT_TRUE(ProcessUntil([&] { return Shown(yard_) == automatic_; })) << Shown(yard_);
  EXPECT_EQ(Shown(gate_, gatePlayer_), "0  other");
  EXPECT_TRUE(ProcessUntil([&] { return AllHoldData(RecordFiles(Disk('D')), 3); }));
}

// A file that reaches its length is ended by the recorder, which says so
// twice (stopped, then ended by its length): the recording goes on in the
// next file, still the schedule's, and is shown so.
TEST_F(RecordDriveLoss, AFileThatReachesItsLengthGoesOnInTheNextOne) {
  StartRecording();
  if (HasFatalFailure()) return;
  // Yard's next file is one second long.
  yard_->StopRecord();
  ASSERT_TRUE(yard_->StartRecord(frame_->BuildRecordFileName(yard_, 0), 1));
  ASSERT_TRUE(ProcessUntil([&] { return LogLines("Record packet finish. device:Yard").size() == 1; }));
  EXPECT_TRUE(yard_->IsRecording());
  EXPECT_TRUE(yard_->IsScheduleRecord());
  EXPECT_TRUE(ProcessUntil([&] { return AllHoldData(RecordFiles(Disk('D')), 4); }));
  EXPECT_TRUE(ProcessUntil([&] { return Shown(yard_) == automatic_ && Shown(gate_, gatePlayer_) == manual_; }))
      << Shown(yard_) << " / " << Shown(gate_, gatePlayer_);
  EXPECT_TRUE(LogLines("StartRecord failed!").empty());
}

}  // namespace
}  // namespace vimra
