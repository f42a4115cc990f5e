// The record player's windows offscreen, over a player engine of the test:
// the frame's menus and settings, the inputs through the window registry,
// the query page, the panes and the slider, the downloaded page.
#include <sys/file.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTabWidget>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "CDownLoadedDlg.h"
#include "CFileListDlg.h"
#include "CImageDlg.h"
#include "COVMediaSlider.h"
#include "COVPlayerView.h"
#include "CQueryRecFileDlg.h"
#include "CSystemCfgSheet.h"
#include "FakeAVPlayer.h"
#include "Ipc.h"
#include "PlayerFixture.h"
#include "PlayerInputs.h"
#include "Profile.h"
#include "RecordTree.h"
#include "ReplayerApp.h"
#include "ReplayerSettings.h"
#include "TextListModel.h"

namespace {

using namespace vimra;
using namespace vimra::replayer;
using test::FakeAVPlayer;

// Each test builds its frame over this fake engine through MakeFrame. TearDown resets the frame
// before the fixture's members, this one included, are destroyed.
class PlayerWindow : public test::PlayerFixture {
 protected:
  // The second menu-bar entry. It has eight items while the language submenu is offered and six
  // when the command line chose a device.
  QMenu* ViewMenu() { return frame->menuBar()->actions()[1]->menu(); }
  FakeAVPlayer player;
};

// The window title is read from the REPLAY section's "Window Text" key in the home folder's
// config.ini. An empty value falls back to "Replayer", and a non-empty one replaces it.
TEST_F(PlayerWindow, SettingsMenusAndTitle) {
  MakeFrame(player);
  // The folders' defaults are written back.
  EXPECT_EQ(ProfileString(ReplayerIniPath(), "Download", "Path"), home.path() + "/DownLoad");
  EXPECT_EQ(ProfileString(ReplayerIniPath(), "Capture", "Path"), home.path() + "/Capture");
  EXPECT_EQ(frame->View()->CaptureFolder(), home.path() + "/Capture");
  QList<QAction*> items = ViewMenu()->actions();
  // The eight items: the sixth index is the separator before the Language submenu, which is the
  // last item.
  ASSERT_EQ(items.size(), 8);
  EXPECT_TRUE(items[6]->isSeparator());
  EXPECT_NE(items[7]->menu(), nullptr);  // Language
  EXPECT_EQ(PlayerWindowTitle(), "Replayer");
  WritePrivateProfileString("REPLAY", "Window Text", "", (home.path() + "/config.ini").c_str());
  EXPECT_EQ(PlayerWindowTitle(), "Replayer");
  WritePrivateProfileString("REPLAY", "Window Text", "Record player", (home.path() + "/config.ini").c_str());
  EXPECT_EQ(PlayerWindowTitle(), "Record player");
  EXPECT_EQ(frame->minimumSize(), QSize(700, 500));
  // Only the first nine characters are checked, the program name and a blank, so the rest of the
  // about text may change freely.
  EXPECT_EQ(CMainFrame::AboutText().left(9), "Replayer ");
  Save(frame.get(), "replayer_frame.png");

  // Started by the client: no language menu, the device chosen.
  MakeFrame(player, "Replayer -Soft-front DOOR");
  // MakeFrame replaced the earlier frame, so this menu belongs to the frame started with the
  // "-Soft-" switch.
  items = ViewMenu()->actions();
  ASSERT_EQ(items.size(), 6);
  EXPECT_FALSE(items[5]->isSeparator());
  // The switch text "front DOOR" selects "Front door cam", so the device name is matched without
  // regard to case, and the switch need not hold the whole name.
  EXPECT_EQ(frame->QueryPage()->nameList->currentText(), "Front door cam");
  // A name the device table does not hold is typed into the list.
  MakeFrame(player, "Replayer -Soft-Back yard");
  // With no matching row in the Device table, the switch text itself becomes the name list's edit
  // text.
  EXPECT_EQ(frame->QueryPage()->nameList->currentText(), "Back yard");
  // "Soft" in the program's folder or an opened file's path is no switch.
  MakeFrame(player, BuildCommandLine({"/opt/Soft -Soft-Front/Replayer", "/rec/Soft/-Soft-Front.h264"}));
  // BuildCommandLine keeps each argument whole. A "-Soft-" inside the program path or a file path
  // is part of that argument, so the language menu stays.
  EXPECT_EQ(ViewMenu()->actions().size(), 8);
  // Index 0 is the "All" entry, so no device was chosen.
  EXPECT_EQ(frame->QueryPage()->nameList->currentIndex(), 0);
  // The lists: names of all but encoders, addresses of all but channels.
  QComboBox* names = frame->QueryPage()->nameList;
  QComboBox* addresses = frame->QueryPage()->addressList;
  EXPECT_EQ(names->count(), 3);      // All, Front door cam, Encoder ch1
  EXPECT_EQ(addresses->count(), 3);  // All, 10.1.1.20, 10.1.1.30
  EXPECT_EQ(addresses->itemText(2), "10.1.1.30");
}

TEST_F(PlayerWindow, LanguageSwitch) {
  // The map file sends 2052 to the Chinese file and 1033 to the English one. The Chinese file's
  // [String] section gives three page texts, and its numbered section gives the text of the item
  // with command 32790.
  test::WriteFile(home.file("Replayer-zh.ini"),
                  "[Language Info]\nLanguage ID=2052\n[String]\n103=查询\n104=文件列表\n124=搜索\n"
                  "[177]\n32790=下载路径设置\n");
  // The English file carries only its id, so choosing English brings back the built-in texts, as
  // the last two checks show.
  test::WriteFile(home.file("Replayer-en.ini"), "[Language Info]\nLanguage ID=1033\n");
  test::WriteFile(home.file("Replayer.ini"), "[Language ID to File]\n2052=Replayer-zh.ini\n1033=Replayer-en.ini\n");
  MakeFrame(player);
  EXPECT_EQ(frame->LanguageId(), kLangEnglish);
  EXPECT_EQ(frame->Action(ID_CONFIGURE)->text(), "&Configure");
  frame->OnCommand(ID_LANG_CHINESE);
  EXPECT_EQ(frame->LanguageId(), kLangChinese);
  EXPECT_TRUE(frame->Action(ID_LANG_CHINESE)->isChecked());
  EXPECT_EQ(frame->Action(ID_CONFIGURE)->text(), "下载路径设置");
  EXPECT_EQ(frame->WorkTabs()->tabText(0), "查询");
  EXPECT_EQ(frame->FileTabs()->tabText(0), "文件列表");
  EXPECT_EQ(frame->QueryPage()->search->text(), "搜索");
  // The Chinese file gives no text for the name list's first entry, so it keeps its built-in
  // "All".
  EXPECT_EQ(frame->QueryPage()->nameList->itemText(0), "All");
  frame->OnCommand(ID_LANG_ENGLISH);
  EXPECT_EQ(frame->Action(ID_CONFIGURE)->text(), "&Configure");
  EXPECT_EQ(frame->WorkTabs()->tabText(0), "Query");
}

TEST_F(PlayerWindow, FullScreenAndTopMost) {
  MakeFrame(player);
  // ID_TOPMOST toggles, so a second call clears the stay-on-top flag that the first one set.
  frame->OnCommand(ID_TOPMOST);
  EXPECT_TRUE(frame->IsTopMost());
  EXPECT_TRUE(frame->windowFlags() & Qt::WindowStaysOnTopHint);
  frame->OnCommand(ID_TOPMOST);
  EXPECT_FALSE(frame->windowFlags() & Qt::WindowStaysOnTopHint);

  frame->OnCommand(ID_FULLSCREEN);
  EXPECT_TRUE(frame->IsFullScreenOn());
  EXPECT_TRUE(frame->Action(ID_FULLSCREEN)->isChecked());
  // The view covers the screen; frame, menu and bars lie outside it.
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  // The view's new size is laid out by the event loop, so the test waits for it instead of
  // checking at once.
  ASSERT_TRUE(Until([&] { return frame->View()->size() == screen; }));
  EXPECT_GT(frame->width(), screen.width());  // the bars lie beside the screen
  Save(frame.get(), "replayer_full_screen.png");
  // Escape, with the player in front, turns it off again.
  frame->activateWindow();
  // The key press only reaches a window that is active, so the test waits for activation before
  // sending Escape.
  ASSERT_TRUE(Until([&] { return frame->isActiveWindow(); }));
  QTest::keyClick(frame.get(), Qt::Key_Escape);
  EXPECT_FALSE(frame->IsFullScreenOn());
  // Leaving full screen removes any size cap from the frame, so it can be resized freely again.
  EXPECT_EQ(frame->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(PlayerWindow, FoldersFromTheSettingsSheet) {
  MakeFrame(player);
  // The hook runs in place of the modal settings sheet. folderHook answers both folder choosers
  // with home/new, and returning true takes the sheet's values.
  frame->configureHook = [this](CSystemCfgSheet& sheet) {
    sheet.folderHook = [this] { return QString::fromStdString(home.file("new")); };
    sheet.Browse(true);
    sheet.Browse(false);
    return true;
  };
  std::filesystem::create_directories(home.file("new/Download"));
  // A file of 2 × 1048576 bytes is listed as "2.0 MB", since its size is divided by 1048576 and
  // shown with one decimal.
  test::WriteFile(home.file("new/Download/x.h264"), std::string(2 * 1048576, 'x'));
  frame->OnCommand(ID_CONFIGURE);
  EXPECT_EQ(frame->View()->DownloadFolder(), home.file("new/Download"));
  EXPECT_EQ(frame->View()->CaptureFolder(), home.file("new/Capture"));
  EXPECT_EQ(ProfileString(ReplayerIniPath(), "Download", "Path"), home.file("new/Download"));
  TextListModel* listed = frame->DownloadedPage()->Model();
  ASSERT_EQ(listed->Count(), 1);
  EXPECT_EQ(listed->At(0).cells, (QStringList{"x.h264", "2.0 MB"}));
  // The downloaded tab shows its count after a colon. With nothing listed it reads plain
  // "Downloaded", as the in-use test shows.
  EXPECT_EQ(frame->FileTabs()->tabText(2), "Downloaded:1");
}

// A second Manage Tool click un-maximised the player: its raise showed it
// normal. Raising keeps a maximised player maximised, and one minimised
// from maximised comes back maximised when the request asks for it.
TEST_F(PlayerWindow, ARaiseKeepsTheMaximisedPlayerMaximised) {
  MakeFrame(player);
  // The process id makes the title unique, so FindWindow finds this test's frame and no other
  // process's.
  const std::string title = "Replayer " + std::to_string(getpid());
  // The registration is held in a local, so it stays for the whole test. Both the raise and the
  // messages below reach the frame through it.
  const auto registration = RegisterPlayerWindow(*frame, title);
  ASSERT_NE(registration, nullptr);
  const std::optional<ipc::WindowInfo> window = ipc::FindWindow(std::nullopt, title);
  ASSERT_TRUE(window);
  QWidget other;  // the client's window, active while its menu is used
  frame->showMaximized();
  // Each pass first makes the other window active, so the raise has to bring the player to the
  // front. Neither kind of raise may leave it un-maximised.
  for (bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restoring" : "as it is");
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(ipc::RaiseWindow(*window, restore));
    ASSERT_TRUE(Until([&] { return frame->isActiveWindow(); }));
    EXPECT_TRUE(frame->isMaximized());
  }
  // Minimised from the maximised state, a raise that asks for restoring brings it back maximised.
  frame->showMinimized();
  ASSERT_TRUE(ipc::RaiseWindow(*window, true));
  ASSERT_TRUE(Until([&] { return !frame->isMinimized(); }));
  EXPECT_TRUE(frame->isMaximized());
}

TEST_F(PlayerWindow, InputsThroughTheWindowRegistry) {
  // The fake engine gives a length only for paths listed here. This path is the one the shared
  // block names below.
  player.lengths = {{"/rec/shared.h264", 30}};
  MakeFrame(player);
  const std::string title = "Replayer " + std::to_string(getpid());
  const auto registration = RegisterPlayerWindow(*frame, title);
  ASSERT_NE(registration, nullptr);
  const std::optional<ipc::WindowInfo> window = ipc::FindWindow(std::nullopt, title);
  ASSERT_TRUE(window);

  // A server block to remember, then one to use at once.
  RecServerInfo known;
  known.deviceName = "Lobby";
  known.deviceAddress = "10.2.2.2";
  known.channel = 2;
  known.serverAddress = "192.168.5.5";
  known.port = 7000;
  std::string block = EncodeRecServerInfo(known);
  // The first block keeps the default select value, so the page only remembers Lobby's server and
  // does not switch to it.
  ASSERT_TRUE(ipc::SendCopyData(*window, COPYDATA_REC_SERVER, block.data(), block.size()));
  RecServerInfo chosen = known;
  chosen.deviceName = "Gate";
  chosen.deviceAddress = "10.3.3.3";
  chosen.channel = 4;
  // Chosen is copied from known, so its server address stays 192.168.5.5. The mapped address is
  // shown while "mapped" is checked, and unchecking it shows the copied address.
  chosen.mappedAddress = "gate.example.org";
  chosen.port = 7001;
  // With select set, the page switches to this device at once and fills its fields.
  chosen.select = 1;
  chosen.wholeDevice = 1;
  block = EncodeRecServerInfo(chosen);
  ASSERT_TRUE(ipc::SendCopyData(*window, COPYDATA_REC_SERVER, block.data(), block.size()));
  CQueryRecFileDlg* page = frame->QueryPage();
  // Copy data arrives through the event loop, so the page's server appears only after events are
  // processed.
  ASSERT_TRUE(Until([&] { return page->CurrentServer().has_value(); }));
  EXPECT_EQ(page->nameList->currentText(), "Gate");
  EXPECT_EQ(page->addressList->currentText(), "10.3.3.3");
  // Gate's channel 4 gives "all" plus 1 to 4, five entries. Lobby's channel 2 below gives three.
  EXPECT_EQ(page->channelList->count(), 5);  // all, 1 .. 4
  EXPECT_TRUE(page->channelList->isEnabled());
  EXPECT_EQ(page->serverAddress->text(), "gate.example.org");
  EXPECT_TRUE(page->mapped->isChecked());
  EXPECT_EQ(page->serverPort->text(), "7001");
  // The ini file keeps the mapped address, since the mapped box was checked when the block was
  // taken.
  EXPECT_EQ(ProfileString(ReplayerIniPath(), "UiConfig", "RecorderAddr"), "gate.example.org");
  EXPECT_EQ(ProfileString(ReplayerIniPath(), "UiConfig", "RecorderPort"), "7001");
  page->mapped->click();
  EXPECT_EQ(page->serverAddress->text(), "192.168.5.5");
  // Choosing the remembered device uses its server.
  page->nameList->setCurrentIndex(page->nameList->findText("Lobby"));
  EXPECT_EQ(page->serverAddress->text(), "192.168.5.5");
  // Lobby's block set no mapped address, and the mapped box is disabled for it.
  EXPECT_FALSE(page->mapped->isEnabled());
  EXPECT_EQ(page->channelList->count(), 3);

  // The client tag: two bytes leave the high ones set.
  ASSERT_TRUE(ipc::SendCopyData(*window, COPYDATA_CLIENT_TAG, "\x08\x00", 2));
  ASSERT_TRUE(Until([&] { return frame->View()->ClientTag() != 2; }));
  EXPECT_EQ(frame->View()->ClientTag(), 0xFFFF0008u);
  EXPECT_FALSE(ipc::SendCopyData(*window, 34359, "x", 1));

  // Message 1325 plays the file of the shared block.
  ASSERT_TRUE(WriteSharedBlock(SharedBlockPath(), "/rec/shared.h264"));
  ASSERT_TRUE(ipc::PostMessage(*window, WM_PLAY_SHARED_FILE, 0, 0));
  ASSERT_TRUE(Until([&] { return frame->View()->Core().Pane(0).Path() == "/rec/shared.h264"; }));
  EXPECT_TRUE(frame->View()->Core().Pane(0).Playing());
  EXPECT_FALSE(ipc::PostMessage(*window, 1044, 0, 0));  // the panes' own message stays inside
}

TEST_F(PlayerWindow, QueryPageRefusesWhatItCannotAsk) {
  MakeFrame(player);
  CQueryRecFileDlg* page = frame->QueryPage();
  // With no selection and empty edit text, the search stops at the device name check. This gives
  // the first message.
  page->nameList->setCurrentIndex(-1);
  page->nameList->setEditText("");
  page->OnSearch();
  page->nameList->setEditText("Gate");
  page->remote->setChecked(true);
  page->serverAddress->setText("127.0.0.1");
  // Port 1024 is one below the accepted range, so the remote search gives the second message and
  // does not start.
  page->serverPort->setText("1024");
  page->OnSearch();
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Please enter the device name!", "The valid port range is 1025--65535!"}));
  EXPECT_EQ(captions[0], "Notice");
  // Neither refused search started the worker.
  EXPECT_FALSE(page->Running());
}

TEST_F(PlayerWindow, LocalSearchFillsTheListAndKeepsTheServerFields) {
  const auto roots = test::MakeRecordRoots(home.path(), home.file("roots"), "D");
  // The two records are on channels 1 and 2 and share a day, so the date range below takes both.
  test::WriteRecord(roots[0], "Normal", "2012-05-01",
                    test::RecordName("Gate", "10.0.0.5", 554, 1, 2012, 5, 1, 10, 20, 30));
  test::WriteRecord(roots[0], "Alarm", "2012-05-01",
                    test::RecordName("Gate", "10.0.0.5", 554, 2, 2012, 5, 1, 11, 0, 0));
  player.lengths = {
      {roots[0] + "/Record/Normal/2012-05-01/" + test::RecordName("Gate", "10.0.0.5", 554, 1, 2012, 5, 1, 10, 20, 30),
       60}};
  MakeFrame(player);
  CQueryRecFileDlg* page = frame->QueryPage();
  page->startDate->setDate(QDate(2012, 5, 1));
  page->endDate->setDate(QDate(2012, 5, 1));
  // These server fields are written to the ini file even by a local search, as the checks after it
  // show.
  page->serverAddress->setText("10.9.9.9");
  page->serverPort->setText("6000");
  page->OnSearch();
  // The search runs on a worker, so Running is true on return, and the rows come later through the
  // event loop.
  EXPECT_TRUE(page->Running());
  CFileListDlg* results = frame->ResultPage();
  ASSERT_TRUE(Until([&] { return !page->Running(); }));
  ASSERT_EQ(results->Count(), 2);
  EXPECT_EQ(frame->FileTabs()->tabText(0), "File list: 2");
  // Column 2 holds the record type. Rows are listed in the order the search found them, Normal and
  // then Alarm.
  EXPECT_EQ(results->Model()->At(0).cells[2], "Normal");
  EXPECT_EQ(results->Model()->At(1).cells[2], "Alarm");
  EXPECT_EQ(frame->QueryStatus()->text(), "Query finished");
  EXPECT_EQ(ProfileString(ReplayerIniPath(), "UiConfig", "RecorderAddr"), "10.9.9.9");
  EXPECT_EQ(ProfileString(ReplayerIniPath(), "UiConfig", "RecorderPort"), "6000");
  // "All": no calendar; the list stays in view of the panes.
  EXPECT_TRUE(frame->View()->Core().PanesVisible());
  // Sorting by type keeps each row's own values.
  results->Model()->sort(2, Qt::AscendingOrder);
  // Ascending by type puts "Alarm" first. Its fileType and channel, both 2, are the Alarm
  // record's, so the entries moved with their rows.
  EXPECT_EQ(results->Entry(0).fileType, 2u);
  EXPECT_EQ(results->Entry(0).channel, 2u);
  // A double click on a local row plays it.
  results->OpenRow(1);
  EXPECT_EQ(frame->View()->Core().ActivePane().Path(), results->Entry(1).path);
  EXPECT_TRUE(messages.empty());
}

TEST_F(PlayerWindow, PanesSliderAndButtons) {
  // A length of 125 seconds sets the slider's maximum to 125 and the label's total to 02:05.
  player.lengths = {{"/rec/a.h264", 125}};
  MakeFrame(player);
  COVPlayerView* view = frame->View();
  view->HandOverFile("/rec/a.h264");
  EXPECT_EQ(view->Slider()->Maximum(), 125);
  EXPECT_EQ(view->Button(COVPlayerView::kPlay)->property("bitmap").toInt(), kBitmapPause);
  EXPECT_EQ(view->Button(COVPlayerView::kPlay)->toolTip(), "Pause");

  // The grid: four panes with one-pixel lines.
  const QRect area(0, 0, view->width(), view->Slider()->y() - 10);
  for (int i = 0; i < 4; ++i) {
    const auto cell = GridCell(4, i, area.width(), area.height());
    ASSERT_TRUE(cell);
    EXPECT_EQ(view->PaneWidget(i)->geometry(), QRect(cell->left, cell->top, cell->Width(), cell->Height()));
  }
  // Pane 3 pressed and double-clicked: alone, then the grid again.
  QTest::mouseDClick(view->PaneWidget(3), Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return view->Core().PaneCount() == 1; }));
  EXPECT_EQ(view->Core().Active(), 3);
  EXPECT_FALSE(view->PaneWidget(0)->isVisible());
  // Alone, the pane fills the area less one pixel on each side: width minus 2 and height minus 2.
  EXPECT_EQ(view->PaneWidget(3)->geometry(), QRect(1, 1, area.width() - 2, area.height() - 2));
  Save(view, "replayer_one_pane.png");
  QTest::mouseDClick(view->PaneWidget(3), Qt::LeftButton);
  ASSERT_TRUE(Until([&] { return view->Core().PaneCount() == 4; }));
  EXPECT_EQ(view->Core().Active(), 3);
  EXPECT_TRUE(view->PaneWidget(0)->isVisible());

  // Pane 0's menu: it plays, so it offers stop.
  QStringList offered;
  // The hook stands in for the popup. It records each item's command id and picks the first item,
  // which the following checks show is stop.
  view->menuHook = [&](QMenu* menu) {
    for (QAction* a : menu->actions()) offered << a->property("cmdId").toString();
    return menu->actions()[0];
  };
  QTest::mouseClick(view->PaneWidget(0), Qt::RightButton);
  EXPECT_EQ(offered, (QStringList{"32821", "32822", "32823"}));
  EXPECT_EQ(view->Core().Active(), 0);
  EXPECT_FALSE(view->Core().Pane(0).Handle());  // stopped by the menu
  // After the stop, the label shows zero for both the time played and the length.
  EXPECT_EQ(view->TimeLabel()->text(), "00:00/00:00");

  // The slider: a key moves by one, a press elsewhere puts the thumb's
  // centre under the mouse.
  view->HandOverFile("/rec/a.h264");
  COVMediaSlider* slider = view->Slider();
  QSignalSpy released(slider, &COVMediaSlider::positionReleased);
  QSignalSpy moving(slider, &COVMediaSlider::positionMoving);
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_End);
  // End moves to 125 and Left moves back to 124. Each key emits one positionReleased, so the
  // second carries 124.
  QTest::keyClick(slider, Qt::Key_Left);
  ASSERT_EQ(released.size(), 2);
  EXPECT_EQ(released.at(1).at(0).toInt(), 124);
  // The fake engine keeps the last position set, keyed by handle, so this shows the slider's
  // release seeked the active pane.
  EXPECT_EQ(player.playTime[view->Core().ActivePane().Handle()], 124);
  // ThumbCenter gives the x at which the thumb's centre stands for value 50. A press there moves
  // the position to 50, so the label reads 50 of 125 seconds.
  const int x = ThumbCenter(slider->Metrics(), 50);
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
  ASSERT_EQ(moving.size(), 1);
  EXPECT_EQ(moving.at(0).at(0).toInt(), 50);
  EXPECT_EQ(view->TimeLabel()->text(), "00:50/02:05");
}

TEST_F(PlayerWindow, DragsOnlyFromThisProgram) {
  // MakeRecordDrag returns a new QMimeData that the test owns and deletes once its checks are
  // done.
  QMimeData* data = MakeRecordDrag("/rec/a.h264");
  EXPECT_EQ(ReadRecordDrag(data, true), "/rec/a.h264");
  EXPECT_EQ(ReadRecordDrag(data, false), std::nullopt);  // another program's drag
  QMimeData forged;
  forged.setData(kRecordPathMime, "1\n/etc/passwd");  // another process's id
  EXPECT_EQ(ReadRecordDrag(&forged, true), std::nullopt);
  QMimeData text;
  // Plain text with a path is not taken; only the record format with this process's id is read.
  text.setText("/rec/a.h264");
  EXPECT_EQ(ReadRecordDrag(&text, true), std::nullopt);
  delete data;

  // A dragged row longer than its field plays nothing.
  player.lengths = {{"/rec/a.h264", 10}};
  MakeFrame(player);
  // A 256-character path is longer than the row's field, so no call reaches the engine.
  frame->View()->PlayDraggedRow(2, std::string(256, 'x'));
  EXPECT_TRUE(player.calls.empty());
  frame->View()->PlayDraggedRow(2, "/rec/a.h264");
  // The dropped row's pane becomes the active one and plays the file.
  EXPECT_EQ(frame->View()->Core().Active(), 2);
  EXPECT_TRUE(frame->View()->Core().Pane(2).Playing());
}

TEST_F(PlayerWindow, DownloadedFilesInUseStay) {
  const std::string folder = home.file("DownLoad");
  std::filesystem::create_directories(folder);
  test::WriteFile(folder + "/busy.h264", "b");
  test::WriteFile(folder + "/free.h264", "f");
  // Only the .h264 files are listed, so the page counts two, and DeleteAll leaves the text file
  // alone.
  test::WriteFile(folder + "/other.txt", "o");
  MakeFrame(player);
  CDownLoadedDlg* page = frame->DownloadedPage();
  ASSERT_EQ(page->Model()->Count(), 2);
  const int held = open((folder + "/busy.h264").c_str(), O_RDONLY);
  // The page cannot delete a file while another descriptor holds this exclusive lock.
  ASSERT_EQ(flock(held, LOCK_EX), 0);  // as a recorder holds the file it writes

  const int busyRow = page->Model()->Find(0, "busy.h264");
  page->List()->selectRow(busyRow);
  // The locked file gives one message naming its path and stays in the list.
  page->DeleteSelected();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "File " + folder + "/busy.h264 cannot be deleted, close the file and repeat!");
  EXPECT_EQ(page->Model()->Count(), 2);
  // DeleteAll removes what it can, here free.h264, and gives a single message for the rest.
  page->DeleteAll();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "Some files cannot be deleted, close the files and repeat!");
  EXPECT_EQ(page->Model()->Count(), 1);
  EXPECT_FALSE(test::FileExists(folder + "/free.h264"));
  EXPECT_TRUE(test::FileExists(folder + "/other.txt"));
  close(held);
  // With the lock released, the busy file goes too and the list is empty.
  page->DeleteAll();
  EXPECT_EQ(page->Model()->Count(), 0);
  EXPECT_EQ(frame->FileTabs()->tabText(2), "Downloaded");
}

// A sort once left the selection on its row number, so "Delete file"
// deleted a file the user had not chosen. The selection follows its file
// through every sort, and "Delete file" deletes that file alone.
TEST_F(PlayerWindow, TheSelectionFollowsItsFileThroughEverySort) {
  const std::string folder = home.file("DownLoad");
  std::filesystem::create_directories(folder);
  // The three files are 3, 1 and 2 bytes long, so sorting by size orders them differently from
  // sorting by name.
  test::WriteFile(folder + "/b.h264", "bbb");
  test::WriteFile(folder + "/a.h264", "a");
  test::WriteFile(folder + "/c.h264", "cc");
  MakeFrame(player);

  CFileListDlg* results = frame->ResultPage();
  // Each field differs by row. Channel is 1, 0, 2 for b, a, c. The type is 1 only for c. Start is
  // 1000 plus (n·7)%3, so a, b and c get 1000, 1001 and 1002. Size is 3−n, so 2, 3, 1.
  for (const char* name : {"b", "a", "c"}) {
    records::RecFileEntry e;
    e.path = std::string("/rec/") + name + ".h264";
    e.channel = static_cast<uint32_t>(name[0] - 'a');
    e.fileType = name[0] == 'c' ? 1 : 2;
    e.start = 1000 + (name[0] - 'a') * 7 % 3;
    e.end = e.start + 60;
    e.size = static_cast<uint32_t>(3 - (name[0] - 'a'));
    results->AddRow(e);
  }
  CDownLoadedDlg* downloaded = frame->DownloadedPage();
  // Column 0 holds the full path on the results page but only the file name on the downloaded
  // page, so each page is paired with its own text for b.
  struct Page {
    ListPage* page;
    QString chosen;
  } pages[] = {{results, "/rec/b.h264"}, {downloaded, "b.h264"}};
  for (const Page& p : pages) {
    SCOPED_TRACE(p.chosen.toStdString());
    QTableView* list = p.page->List();
    list->selectRow(p.page->Model()->Find(0, p.chosen));
    // For every column in both orders, exactly one row stays selected, and its column-0 text must
    // still be b's.
    for (int column = 0; column < p.page->Model()->columnCount(); ++column) {
      for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        list->sortByColumn(column, order);
        const QModelIndexList chosen = list->selectionModel()->selectedRows();
        ASSERT_EQ(chosen.size(), 1) << "column " << column;
        EXPECT_EQ(p.page->Model()->At(chosen[0].row()).cells[0], p.chosen) << "column " << column << ", " << order;
      }
    }
  }

  // After all the sorts, the delete must take b.h264 alone and give no message.
  downloaded->DeleteSelected();
  EXPECT_FALSE(test::FileExists(folder + "/b.h264"));
  EXPECT_TRUE(test::FileExists(folder + "/a.h264"));
  EXPECT_TRUE(test::FileExists(folder + "/c.h264"));
  EXPECT_EQ(downloaded->Model()->Count(), 2);
  EXPECT_EQ(downloaded->Model()->Find(0, "b.h264"), -1);
  EXPECT_TRUE(messages.empty());
}

}  // namespace
