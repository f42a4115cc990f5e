// The record player end to end, offscreen: a record made by the stream
// library's recorder from the device simulator is played in a pane,
// paused, sought and snapped; then a query to the record file server
// finds it, fills the result list and the calendar, and downloads it.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTabWidget>
#include <QToolButton>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "CDownLoadedDlg.h"
#include "CFileListDlg.h"
#include "CFileSpreadTable.h"
#include "CImageDlg.h"
#include "COVMediaSlider.h"
#include "COVPlayerView.h"
#include "CQueryRecFileDlg.h"
#include "DevSim.h"
#include "MediaStreamer.h"
#include "OVDepot.h"
#include "PlayerFixture.h"
#include "RecordTree.h"
#include "TextListModel.h"
#include "Vidlink.h"
#include "VideoWidget.h"

namespace {

using namespace vimra;
using namespace vimra::replayer;

// The library's notifications while the record is made. The callback is a
// plain function, so they live in a global that each case empties first: a
// repeated run would otherwise find the last run's "playing" and "record
// ended" and go on before its own record exists.
struct Notices {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<int32_t, int32_t>> events;
  void Clear() {
    std::lock_guard<std::mutex> lock(mu);
    events.clear();
  }
  bool Wait(int32_t cls, int32_t value) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const auto& e : events)
        if (e.first == cls && e.second == value) return true;
      return false;
    });
  }
};
Notices gNotices;

int OnNotice(OVNET_HANDLE, int32_t cls, int32_t value, uintptr_t) {
  std::lock_guard<std::mutex> lock(gNotices.mu);
  gNotices.events.emplace_back(cls, value);
  gNotices.cv.notify_all();
  return 0;
}

// Records the simulator's stream for `seconds` through the library's own
// recorder (its public calls only).
void MakeRecord(const std::string& path, int seconds) {
  devsim::DevSim sim;
  sim.SetStreamerFactory(devsim::MediaStreamerFactory(sim));
  ASSERT_TRUE(sim.Start());
  ASSERT_EQ(OVNET_Startup(0, 0, &OnNotice, 0), 1);
  OVNET_ClientInfo info;
  std::memset(&info, 0, sizeof info);
  info.transport = OVNET_TRANSPORT_RTSP_TCP;
  info.channel = 1;
  std::snprintf(info.host, sizeof info.host, "127.0.0.1:%u", sim.Port());
  std::snprintf(info.user, sizeof info.user, "%s", sim.Options().user.c_str());
  std::snprintf(info.password, sizeof info.password, "%s", sim.Options().password.c_str());
  OVNET_HANDLE h = OVNET_ClientStart(&info);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(gNotices.Wait(OVNET_EVT_STATE, 0));  // playing
  ASSERT_EQ(OVNET_ClientStartRecord(h, path.c_str(), seconds), 1);
  ASSERT_TRUE(gNotices.Wait(OVNET_EVT_RECORD, 4));  // ended by its limit
  OVNET_ClientStop(h);
  OVNET_Cleanup();
}

// True when the picture holds more than the pane's plain background: the
// simulator's test pattern has many colours.
bool ShowsAPicture(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 8)
    for (int x = 0; x < image.width(); x += 8) colours.insert(image.pixel(x, y));
  return colours.size() > 20;
}

class PlaybackEndToEnd : public test::PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    gNotices.Clear();
  }
};

TEST_F(PlaybackEndToEnd, PlaysARecordOfTheSimulatorAndFindsItOnTheServer) {
  const auto roots = test::MakeRecordRoots(home.path(), home.file("roots"), "D");
  const std::string name = test::RecordName("Gate", "127.0.0.1", 554, 1, 2012, 5, 1, 23, 50, 0);
  const std::string dayFolder = roots[0] + "/Record/Normal/2012-05-01";
  std::filesystem::create_directories(dayFolder);
  const std::string record = dayFolder + "/" + name;
  // Long enough that a loaded machine still sees the position pass 2 s
  // before the player comes round to the start at the file's end.
  MakeRecord(record, 8);
  ASSERT_TRUE(test::FileExists(record));

  COVAVPlayer player;
  ASSERT_EQ(player.OV_Initial(0), 0);
  MakeFrame(player);
  COVPlayerView* view = frame->View();
  view->InitialUpdate("Replayer \"" + record + "\"");
  PlayerCore& core = view->Core();
  ASSERT_TRUE(core.Pane(0).Playing());
  const int length = core.ActiveLength();
  EXPECT_GE(length, 2);
  EXPECT_EQ(view->Slider()->Maximum(), length);

  // It plays: pictures reach the pane and the position moves on, past
  // where a seek to the start can land (below).
  VideoWidget* video = view->PaneWidget(0)->Video();
  ASSERT_TRUE(Until([&] { return ShowsAPicture(video->grab().toImage()); }));
  // The view's own timer moves the slider, once a second. The waits leave
  // it to that timer: run from the poll, each turn redrew the controls and
  // loaded their icons again, hundreds of times a second, and on a busy
  // machine that took the processor from the player the case waits for.
  ASSERT_TRUE(Until([&] { return view->Slider()->Position() >= 2; }));
  EXPECT_EQ(view->TimeLabel()->text().right(5), QString::asprintf("%02d:%02d", length / 60, length % 60));

  // Paused: the play button shows play, the position holds.
  view->OnButton(COVPlayerView::kPlay);
  EXPECT_TRUE(core.Pane(0).Paused());
  EXPECT_EQ(view->Button(COVPlayerView::kPlay)->property("bitmap").toInt(), kBitmapPlay);

  // Sought back to the start by the slider, still paused. A seek to 0
  // shows the key frame after the first one, about a second in: whether its
  // time reads 0 or 1 depends on when the recorder got the key frames. A
  // picture already queued may also be shown before it.
  emit view->Slider()->positionMoving(0);
  emit view->Slider()->positionReleased(0);
  ASSERT_TRUE(Until([&] { return view->Slider()->Position() <= 1; }));
  EXPECT_EQ(view->TimeLabel()->text().left(5), QString::asprintf("00:%02d", view->Slider()->Position()));
  EXPECT_TRUE(core.Pane(0).Paused());

  // A snapshot of the held picture, where the player says.
  view->OnButton(COVPlayerView::kSnapshot);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(captions[0], "Succeeded");
  const std::string prefix = "Snapshot succeeded, the picture is saved in ";
  ASSERT_EQ(messages[0].rfind(prefix, 0), 0u) << messages[0];
  const std::string snapshot = messages[0].substr(prefix.size());
  EXPECT_EQ(snapshot.rfind(home.path() + "/Capture/Playback/", 0), 0u);
  QImage jpeg;
  ASSERT_TRUE(jpeg.load(QString::fromStdString(snapshot)));
  EXPECT_TRUE(ShowsAPicture(jpeg));
  EXPECT_TRUE(ShowsAPicture(video->grab().toImage()));
  Save(frame.get(), "replayer_playing.png");

  // Played on, the file comes round again at its end.
  view->OnButton(COVPlayerView::kPlay);
  core.Pane(0).Faster();
  core.Pane(0).Faster();
  const AVHandle first = core.Pane(0).Handle();
  ASSERT_TRUE(Until([&] { return core.Pane(0).Handle() != first; }));
  EXPECT_TRUE(core.Pane(0).Playing());

  // The record file server finds it by the device's name.
  COVDepot depot;
  ASSERT_NE(depot.StartService(0, "127.0.0.1"), 0);
  CQueryRecFileDlg* page = frame->QueryPage();
  page->nameList->setEditText("gat");
  page->startDate->setDate(QDate(2012, 5, 1));
  page->endDate->setDate(QDate(2012, 5, 2));
  page->remote->setChecked(true);
  page->serverAddress->setText("127.0.0.1");
  page->serverPort->setText(QString::number(depot.ServicePort()));
  page->OnSearch();
  ASSERT_TRUE(page->Running());
  ASSERT_TRUE(Until([&] { return !page->Running(); }));
  CFileListDlg* results = frame->ResultPage();
  ASSERT_EQ(results->Count(), 1);
  const records::RecFileEntry found = results->Entry(0);
  EXPECT_EQ(found.path, "D:\\Record\\Normal\\2012-05-01\\" + name);
  EXPECT_EQ(found.remote, 1u);
  EXPECT_EQ(results->Model()->At(0).cells[2], "Normal");
  EXPECT_EQ(frame->FileTabs()->tabText(0), "File list: 1");
  // A query by name puts the calendar in the panes' place.
  CFileSpreadTable* calendar = view->Calendar();
  EXPECT_FALSE(core.PanesVisible());
  EXPECT_TRUE(calendar->isVisible());
  // The day the record starts (from its name) and the day it was written.
  ASSERT_EQ(calendar->Calendar().Days().size(), 2u);
  EXPECT_EQ(calendar->Calendar().Days()[0].year, 2012);
  calendar->ClickDay(0);
  EXPECT_EQ(results->Count(), 1);
  EXPECT_EQ(calendar->Calendar().MinuteMap()[23 * 60 + 55], '1');
  Save(frame.get(), "replayer_calendar.png");

  // A double click fetches it; it lands in the downloaded list and plays.
  results->OpenRow(0);
  CDownLoadedDlg* downloaded = frame->DownloadedPage();
  ASSERT_TRUE(Until([&] { return downloaded->Model()->Count() == 1; }));
  EXPECT_EQ(test::ReadFile(home.file("DownLoad/" + name)), test::ReadFile(record));
  downloaded->OpenRow(0);
  EXPECT_TRUE(core.PanesVisible());
  EXPECT_EQ(core.ActivePane().Path(), home.file("DownLoad/" + name));
  EXPECT_TRUE(messages.size() == 1u) << messages.back();
  frame.reset();
}

}  // namespace
