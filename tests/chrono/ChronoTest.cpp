// The time tool: Chrono.dat, the settings, the clock requests, the worker
// against the simulated device, auto-start, and the dialog as users see it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QTest>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include "COV_ChronoDlg.h"
#include "ChronoApp.h"
#include "ChronoController.h"
#include "ChronoSettings.h"
#include "ChineseTexts.h"
#include "ClockRequests.h"
#include "DateTimePage.h"
#include "Database.h"
#include "DevSim.h"
#include "DialogControls.h"
#include "LangPack.h"
#include "Profile.h"
#include "QtApp.h"
#include "Schema.h"
#include "SyncDeviceRecord.h"
#include "SyncWorker.h"
#include "TestSupport.h"
#include "Util.h"
#include "WebEndpoint.h"
#include "FreshDatabases.h"

using namespace vimra;
using namespace vimra::chrono;
using vimra::test::Control;

namespace {

// The wall clock at a local date and time, whatever the time zone.
void SetLocalClock(int year, int month, int day, int hour, int minute, int second) {
  // The fields are filled as a local calendar time and zero-initialised first, so the day-of-week
  // and day-of-year fields, which mktime ignores anyway, hold no leftover values.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // A value of -1 lets mktime decide whether daylight saving applies on that date, so the same
  // wall-clock values give the matching instant in any zone.
  tm.tm_isdst = -1;
  // mktime reads the fields as local time and returns seconds since the epoch; the value is taken
  // once, so every read of the wall clock during the test returns this fixed instant.
  const int64_t at = std::mktime(&tm);
  // The override stays in force until DeviceHome's destructor passes nullptr.
  SetWallClockForTest([at] { return at; });
}

// Collects the worker's callbacks, which arrive on the worker's thread; the mutex guards the
// results and the pass count, which the test thread reads in WaitForPass.
class RecordingSink : public SyncWorker::Sink {
 public:
  void SyncResult(size_t row, bool ok) override {
    std::lock_guard<std::mutex> lock(mu_);
    results_.emplace_back(row, ok);
  }
  // A finished pass is counted and every waiter is woken; notifying under the lock means a waiter
  // cannot miss the change between its test and its wait.
  void SyncDone() override {
    std::lock_guard<std::mutex> lock(mu_);
    ++done_;
    cv_.notify_all();
  }
  // Waits at most 20 seconds for the first finished pass and returns a copy of the rows reported
  // so far. On a timeout a failure is recorded but the partial list is still returned, so the
  // caller's comparison shows what did arrive.
  std::vector<std::pair<size_t, bool>> WaitForPass() {
    std::unique_lock<std::mutex> lock(mu_);
    EXPECT_TRUE(cv_.wait_for(lock, std::chrono::seconds(20), [this] { return done_ > 0; }));
    return results_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<size_t, bool>> results_;
  int done_ = 0;
};

// A fresh program folder with the system database open, and the simulated
// device with its web server.
struct DeviceHome {
  void Open() {
    ASSERT_EQ(test::CreateFreshDatabases(), 1);
    ASSERT_EQ(db::OpenSystemDb(), 1);
    ASSERT_TRUE(devsim::StartWithWeb(sim, web));
  }
  // Clearing the clock override first means later tests read the real clock again. Members are
  // then destroyed in reverse order: web, sim, and last the temporary home, after the database in
  // it is closed.
  ~DeviceHome() {
    SetWallClockForTest(nullptr);
    db::CloseSystemDb();
  }
  // Values are bound to the seven placeholders, so names containing quotes need no escaping. The
  // user is always admin; the tests use the default password for devices the simulator accepts and
  // a different one ("wrong") for a device it rejects.
  static void AddDevice(int id, int type, const std::string& name, const std::string& host, int rtspPort,
                        const std::string& password = "12345") {
    ASSERT_EQ(db::ExecSql(db::SystemDb(),
                          "INSERT INTO [Device] ([ID], [Type], [Name], [Host], [User], [Password], [RtspPort]) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)",
                          {id, type, name, host, "admin", password, rtspPort}),
              1);
  }

  test::TempHome home;
  devsim::DevSim sim;
  // Declared after sim because it takes sim by reference in its initialiser.
  devsim::WebEndpoint web{sim};
};

class ChronoFixture : public ::testing::Test {
 protected:
  void SetUp() override { env_.Open(); }
  DeviceHome env_;
  // These references bind to env_'s members, which are already built because env_ is declared
  // first.
  devsim::DevSim& sim_ = env_.sim;
  devsim::WebEndpoint& web_ = env_.web;
};

// Short timeouts make refused or unreachable devices fail within the 20-second waits of the sinks.
constexpr web::Timeouts kQuick{1000, 1000, 2000};

}  // namespace

// Each body has one field per CR LF line. The second case has no second line and gets 00; the
// third has no CR LF after the second value, so that field is not read and also gives 00. An empty
// body leaves the year at 0, written unpadded, while the other fields are padded to two digits.
TEST(ChronoClock, RepliesAndFormats) {
  struct Case {
    const char* body;
    const char* date;
    const char* time;
  } cases[] = {
      {"year=2026\r\nmonth=3\r\nday=5\r\nhour=7\r\nminute=8\r\nsecond=9\r\n", "2026-03-05", "07:08:09"},
      {"year=2026\r\nmonth=3\r\nday=5\r\nhour=7\r\nminute=8\r\n", "2026-03-05", "07:08:00"},
      {"year=2026\r\nmonth=12\r\nday=31\r\nhour=23\r\nminute=59\r\nsecond=59", "2026-12-31", "23:59:00"},
      {"", "0-00-00", "00:00:00"},
  };
  for (const Case& c : cases) {
    const ClockText t = ParseClockBody(c.body);
    EXPECT_EQ(t.date, c.date) << c.body;
    EXPECT_EQ(t.time, c.time) << c.body;
  }
  // The sentinel 42 shows that a field that fails to parse leaves the output untouched.
  int v = 42;
  EXPECT_EQ(ParseReplyField("minute=8", "minute=", &v), 0);  // no CR LF after the value
  EXPECT_EQ(v, 42);
  // The key is found after an earlier line; the call returns 1 and writes the value.
  EXPECT_EQ(ParseReplyField("x\r\nminute=8\r\n", "minute=", &v), 1);
  EXPECT_EQ(v, 8);
}

TEST(ChronoFile, RoundTripWithZeroedPasswords) {
  test::TempDir dir;
  const std::string path = dir.file("Chrono.dat");
  // The name has characters beyond ASCII, so it must survive the UTF-16LE name field unchanged.
  SyncDeviceRecord a = MakeSyncDeviceRecord("Gate 门口 \xF0\x9F\x93\xB7", "192.168.1.30", "admin", "secret", 8554);
  // The 80-character name is cut to 63 characters, and a host name that is not dotted gives
  // address 0.
  SyncDeviceRecord b = MakeSyncDeviceRecord(std::string(80, 'n'), "cam.local", "root", "pw", 554);
  EXPECT_EQ(b.address, 0u);  // a name gets no made-up address
  EXPECT_EQ(b.name.size(), 63u);
  ASSERT_TRUE(WriteChronoDat(path, {&a, &b}));

  const std::string bytes = test::ReadFile(path);
  // The file starts with a 4-byte record count, followed by records of a fixed size.
  const size_t recordsEnd = 4 + 2 * kSyncDeviceRecordSize;
  // The host that is a name follows the records: one length byte per record.
  ASSERT_EQ(bytes.size(), recordsEnd + 15);
  EXPECT_EQ(bytes.substr(recordsEnd), std::string("HOST\x00\x09"
                                                  "cam.local",
                                                  15));
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(bytes.substr(4, 8), std::string("\x1E\x01\xA8\xC0\x6A\x21\x00\x00", 8));  // 192.168.1.30, 8554
  // Offset 12 is the 4-byte count plus the record's first 8 bytes, which the expectation above
  // fills with the address and port.
  EXPECT_EQ(bytes.substr(12, 4), std::string("G\0a\0", 4));                           // UTF-16LE name
  // Each record's 128-byte password field at offset 200 is zero, although the passwords given were
  // "secret" and "pw".
  for (size_t r = 0; r < 2; ++r)
    EXPECT_EQ(bytes.substr(4 + r * kSyncDeviceRecordSize + 200, 128), std::string(128, '\0')) << "password " << r;

  std::vector<SyncDeviceRecord> back = ReadChronoDat(path);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].name, a.name);
  EXPECT_EQ(back[0].user, "admin");
  // The zeroed field reads back as an empty password.
  EXPECT_EQ(back[0].password, "");
  EXPECT_EQ(back[0].host, "192.168.1.30");
  EXPECT_EQ(back[0].rtspPort, 8554);
  EXPECT_EQ(back[1].name, b.name);
  // The name host comes back from the trailer, matched to its record by position.
  EXPECT_EQ(back[1].host, "cam.local");

  // Without the names (a file of the records only) a name host is not known:
  // no address, not 0.0.0.0.
  test::WriteFile(path, bytes.substr(0, recordsEnd));
  back = ReadChronoDat(path);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].host, "192.168.1.30");
  // Record 1 has address 0 and no trailer, so its host reads as empty rather than as a dotted zero
  // address.
  EXPECT_EQ(back[1].host, "");
  // Records of dotted hosts only: nothing follows them.
  ASSERT_TRUE(WriteChronoDat(path, {&a}));
  // With no name host, nothing follows the records: the size is exactly the count plus one record.
  EXPECT_EQ(test::ReadFile(path).size(), 4 + kSyncDeviceRecordSize);

  // A record cut short is skipped; a count beyond the file reads what is there.
  test::WriteFile(path, bytes.substr(0, recordsEnd - 1));
  // The count still says 2, but the second record is one byte short, so only the complete first
  // record is returned.
  EXPECT_EQ(ReadChronoDat(path).size(), 1u);
  EXPECT_TRUE(ReadChronoDat(dir.file("missing.dat")).empty());
}

TEST(ChronoSettingsTest, IntervalZeroReadsAsOneAndLanguageId) {
  test::TempDir dir;
  const std::string ini = dir.file("config.ini");
  test::WriteFile(ini, "[ChronoSync]\nAutoStartBySys=1\nAutoSyn=1\nSynTimeEscape=0\n[LANG]\nplang=4\nslang=2\n");
  const ChronoSettings s = ReadChronoSettings(ini);
  EXPECT_EQ(s.autoStartBySys, 1);
  EXPECT_EQ(s.autoSyn, 1);
  // The file says SynTimeEscape=0, but the value is read as 1; a missing file also gives 1, as
  // checked below.
  EXPECT_EQ(s.synTimeEscape, 1);
  // The language comes from slang=2 in [LANG] and is returned as id 2052; a missing file gives 0.
  EXPECT_EQ(LanguageFromIni(ini), 2052);
  EXPECT_EQ(ReadChronoSettings(dir.file("none.ini")).synTimeEscape, 1);
  EXPECT_FALSE(LanguageFromIni(dir.file("none.ini")));
}

TEST_F(ChronoFixture, UnreachableFirstDeviceThenTheSecondIsSet) {
  // A fixed local time makes the set request carry known values: 2026, 3, 5, 7, 8, 9.
  SetLocalClock(2026, 3, 5, 7, 8, 9);
  test::RefusingPort refusing;
  RecordingSink sink;
  SyncWorker worker(sink, kQuick);
  ASSERT_TRUE(worker.Begin());
  // Row 0 targets a port offset from one that refuses connections, row 2 a name that cannot
  // resolve, and row 3 carries false with an empty target; each is expected to report failure.
  worker.Request({
      SyncJob{0, true, DeviceTarget{"127.0.0.1", refusing.Port() + 2000, "admin", "12345"}},
      SyncJob{1, true, DeviceTarget{"127.0.0.1", sim_.Port(), "admin", "12345"}},
      // A name that does not resolve: failed, and nothing goes anywhere.
      SyncJob{2, true, DeviceTarget{"no..such..host", sim_.Port(), "admin", "12345"}},
      SyncJob{3, false, {}},
  });
  const auto results = sink.WaitForPass();
  worker.Stop();
  // Results come back one per job, in job order, whether the job failed or succeeded.
  EXPECT_EQ(results, (std::vector<std::pair<size_t, bool>>{{0, false}, {1, true}, {2, false}, {3, false}}));
  EXPECT_EQ(web_.DateTime().Clock(), (devsim::DeviceClock{2026, 3, 5, 7, 8, 9, 2}));
  // Only row 1 reached the simulator's web endpoint; the refused port, the unresolved name and the
  // empty job send nothing.
  ASSERT_EQ(web_.Requests().size(), 1u);
  const std::string head = web_.Requests().at(0);
  // Only the request head up to the blank line is compared. The header lines are sent exactly in
  // this order, with Host taken from the target.
  EXPECT_EQ(head.substr(0, head.find("\r\n\r\n") + 4),
            "GET /goform/date_time?cmd=set&updatemode=2&year=2026&month=3&day=5&hour=7&minute=8&second=9 HTTP/1.1\r\n"
            "Accept-Language: zh-cn\r\n"
            "Referer: http://127.0.0.1/Pages/wifi.html\r\n"
            "If-Modified-Since: 0\r\n"
            "Accept-Encoding: gzip, deflate\r\n"
            "User-Agent: Client/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; InfoPath.2; .NET CLR 2.0.50727)\r\n"
            "Host: 127.0.0.1\r\n"
            "Connection: Keep-Alive\r\n"
            "Authorization: Basic YWRtaW46MTIzNDU=\r\n"
            "\r\n");
}

TEST_F(ChronoFixture, ChosenDevicesTakeCredentialsFromTheDatabase) {
  env_.AddDevice(10, 1, "Server", "127.0.0.1", sim_.Port());
  env_.AddDevice(20, 2, "Camera", "127.0.0.1", sim_.Port());
  env_.AddDevice(30, 4, "Hidden", "127.0.0.1", sim_.Port());
  test::RefusingPort refusing;
  // Type 3 on a port that refuses connections, with password "pw", so this device fails and its
  // password must not reach the file on exit.
  env_.AddDevice(40, 3, "Lobby", "127.0.0.1", refusing.Port() + 2000, "pw");
  // Chosen earlier: the file has no password, the database has it.
  SyncDeviceRecord chosen = MakeSyncDeviceRecord("Camera", "127.0.0.1", "admin", "", sim_.Port());
  ASSERT_TRUE(WriteChronoDat(ChronoDatPath(), {&chosen}));

  RecordingSink sink;
  ChronoController c(sink, kQuick);
  ASSERT_EQ(c.Init(), ChronoController::InitResult::kOk);
  // Of the four rows added, only types 2 and 3 are listed, in insertion order.
  ASSERT_EQ(c.Devices().size(), 2u);  // types 1 and 4 are not listed
  EXPECT_EQ(c.Devices()[0]->name, "Camera");
  EXPECT_EQ(c.Devices()[1]->name, "Lobby");
  ASSERT_EQ(c.Chosen().size(), 1u);

  // Row 0 is Camera, which is already chosen, so the count stays at one until Lobby is added.
  c.DoubleClickDevice(0);  // already chosen by name
  c.DoubleClickDevice(1);
  ASSERT_EQ(c.Chosen().size(), 2u);
  // While the worker runs, the buttons and the chosen list stay disabled.
  c.Synchronize();
  EXPECT_FALSE(c.ButtonsEnabled());
  EXPECT_FALSE(c.ChosenListEnabled());
  // The sink handed to the controller is the test's own, so the test passes each result and the
  // end of the pass on to the controller as the dialog's event loop would.
  for (auto [row, ok] : sink.WaitForPass()) c.SyncResult(row, ok);
  c.SyncDone();
  EXPECT_TRUE(c.ButtonsEnabled());
  EXPECT_EQ(c.Chosen()[0].result, "Success");
  // Only Camera was set; Lobby's port refused.
  EXPECT_EQ(web_.DateTime().Sets(), 1);

  // Exit writes both chosen devices to Chrono.dat with their passwords zeroed, and writes the
  // settings, whose interval still reads as 1.
  c.Exit();
  const std::string bytes = test::ReadFile(ChronoDatPath());
  ASSERT_EQ(bytes.size(), 4 + 2 * kSyncDeviceRecordSize);
  EXPECT_EQ(bytes.substr(4 + kSyncDeviceRecordSize + 200, 128), std::string(128, '\0'));
  EXPECT_EQ(ReadChronoSettings(ConfigIniPath()).synTimeEscape, 1);
}

TEST_F(ChronoFixture, ChosenDevicesGoneFromTheDatabaseGoToTheirOwnHostOrNowhere) {
  // With authentication off, the empty passwords from the file are accepted.
  sim_.UpdateOptions([](devsim::DevSimOptions& o) { o.requireAuth = false; });
  // Chosen earlier, both known by a host name and no longer in the database:
  // one with its name in the file, one from a file without it.
  const SyncDeviceRecord named = MakeSyncDeviceRecord("Yard", "localhost", "admin", "", sim_.Port());
  SyncDeviceRecord unnamed = MakeSyncDeviceRecord("Gate", "gate.example", "admin", "", sim_.Port());
  // Clearing the host leaves the record as it would be after reading a file with no name trailer:
  // no address and no host.
  unnamed.host.clear();
  ASSERT_TRUE(WriteChronoDat(ChronoDatPath(), {&named, &unnamed}));

  RecordingSink sink;
  ChronoController c(sink, kQuick);
  ASSERT_EQ(c.Init(), ChronoController::InitResult::kOk);
  ASSERT_EQ(c.Chosen().size(), 2u);
  c.Synchronize();
  // Yard resolves localhost and succeeds; Gate has nowhere to go and fails.
  EXPECT_EQ(sink.WaitForPass(), (std::vector<std::pair<size_t, bool>>{{0, true}, {1, false}}));
  // The device without an address got nothing: no request went to this
  // machine in its place.
  const std::vector<std::string> requests = web_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("\r\nHost: 127.0.0.1\r\n"), std::string::npos);
}

TEST_F(ChronoFixture, AutoSynAtStartLocksAndEmptyExitKeepsTheFile) {
  test::WriteFile(ConfigIniPath(), "[ChronoSync]\nAutoSyn=1\nSynTimeEscape=0\n");
  test::WriteFile(ChronoDatPath(), "previous");
  RecordingSink sink;
  ChronoController c(sink);
  ASSERT_EQ(c.Init(), ChronoController::InitResult::kOk);
  // SynTimeEscape=0 is read as 1, and 1 × 60000 gives a one-minute timer, armed by Init because
  // AutoSyn=1.
  EXPECT_EQ(c.AutoTimerMs(), 60000);
  // While automatic synchronisation is on, the buttons and the device list are locked.
  EXPECT_FALSE(c.ButtonsEnabled());
  EXPECT_FALSE(c.DeviceListEnabled());
  // The fields are autostart, automatic sync and interval, in that order: turning automatic sync
  // off stops the timer and unlocks the buttons, and the interval of 5 is what Exit saves.
  c.SetFields(false, false, 5);
  c.AutoSynChanged();
  EXPECT_FALSE(c.AutoTimerMs());
  EXPECT_TRUE(c.ButtonsEnabled());
  // With no chosen devices, Exit leaves the existing Chrono.dat as it was.
  c.Exit();
  EXPECT_EQ(test::ReadFile(ChronoDatPath()), "previous");
  // A default of -1 tells a missing key apart from a saved value.
  EXPECT_EQ(GetPrivateProfileInt("ChronoSync", "SynTimeEscape", -1, ConfigIniPath().c_str()), 5);
}

TEST_F(ChronoFixture, AutostartEntryWrittenAndRemoved) {
  test::TempDir config;
  // Redirecting the config home makes the autostart entry land in the temporary folder.
  test::ScopedEnv xdg("XDG_CONFIG_HOME", config.path().c_str());
  RecordingSink sink;
  ChronoController c(sink);
  const std::string entry = AutoRunEntryPath(kAutoRunName);
  c.SetFields(true, false, 1);
  c.AutoStartChanged();
  ASSERT_TRUE(test::FileExists(entry));
  // The entry starts the program with a quoted -autorun argument.
  EXPECT_NE(test::ReadFile(entry).find("\"-autorun\""), std::string::npos);
  c.SetFields(false, false, 1);
  c.AutoStartChanged();
  EXPECT_FALSE(test::FileExists(entry));
}

namespace {

class ChronoDialog : public test::WithQtApp<QApplication> {
 protected:
  void SetUp() override { env_.Open(); }
  // The language is reset after each test, so a test that loads Chinese texts does not affect the
  // next one.
  void TearDown() override { lang::ResetLanguageForTest(); }
  static void Save(QWidget* w, const char* name) { vimra::test::SaveScreenshot(w, VIMRA_SCREENSHOT_DIR, name); }

  DeviceHome env_;
  devsim::DevSim& sim_ = env_.sim;
  devsim::WebEndpoint& web_ = env_.web;
};

}  // namespace

TEST_F(ChronoDialog, SynchronizesAndReadsTheDeviceClock) {
  env_.AddDevice(10, 2, "Front door", "localhost", sim_.Port());
  // The wrong password makes the simulator answer 401, so this row is expected to show Failed.
  env_.AddDevice(20, 3, "Yard", "127.0.0.1", sim_.Port(), "wrong");
  // Texts are loaded before the dialog is built, so its controls take them.
  LoadChronoLanguage();
  COV_ChronoDlg dialog(kQuick);
  QStringList messages;
  // Messages go to this list instead of modal boxes, which would block the test.
  dialog.SetMessageHandler([&](const QString& m) { messages << m; });
  dialog.InitDialog();
  ASSERT_TRUE(dialog.isVisible());  // no notification area offscreen: the window is the way in

  QTest::mouseClick(Control<QPushButton>(&dialog, COV_ChronoDlg::kChooseAll), Qt::LeftButton);
  QTest::mouseClick(Control<QPushButton>(&dialog, COV_ChronoDlg::kSynchronize), Qt::LeftButton);
  // The button is checked right after the click, before the worker's pass can finish.
  EXPECT_FALSE(Control<QPushButton>(&dialog, COV_ChronoDlg::kSynchronize)->isEnabled());
  auto* chosen = Control<QTableView>(&dialog, COV_ChronoDlg::kChosenList);
  // Runs the event loop for up to 20 s until the end of the pass re-enables the button.
  QTRY_VERIFY_WITH_TIMEOUT(Control<QPushButton>(&dialog, COV_ChronoDlg::kSynchronize)->isEnabled(), 20000);
  EXPECT_EQ(chosen->model()->index(0, 1).data().toString(), "Success");
  EXPECT_EQ(chosen->model()->index(1, 1).data().toString(), "Failed");  // 401

  // The device clock is set after the synchronisation, so Get Time reads these values and not the
  // ones just sent.
  web_.DateTime().SetClock({2026, 3, 5, 7, 8, 9});
  auto* devices = Control<QTableView>(&dialog, COV_ChronoDlg::kDeviceList);
  // A click at the centre of row 0 picks Front door for Get Time.
  QTest::mouseClick(devices->viewport(), Qt::LeftButton, {},
                    devices->visualRect(devices->model()->index(0, 0)).center());
  EXPECT_EQ(Control<QLabel>(&dialog, COV_ChronoDlg::kPickedDevice)->text(), "Front door");
  QTest::mouseClick(Control<QPushButton>(&dialog, COV_ChronoDlg::kGetTime), Qt::LeftButton);
  // The labels are read right after the click, so Get Time finishes before the click returns.
  EXPECT_EQ(Control<QLabel>(&dialog, COV_ChronoDlg::kDeviceDate)->text(), "2026-03-05");
  EXPECT_EQ(Control<QLabel>(&dialog, COV_ChronoDlg::kDeviceTime)->text(), "07:08:09");
  EXPECT_TRUE(messages.isEmpty());
  Save(&dialog, "chrono.png");

  // The next request has its connection closed with no reply, which gives exactly one message.
  web_.SetFault(devsim::WebFault::kCloseWithoutReply);
  QTest::mouseClick(Control<QPushButton>(&dialog, COV_ChronoDlg::kGetTime), Qt::LeftButton);
  EXPECT_EQ(messages, QStringList{"Get device time failed!"});

  dialog.Exit();
  // Exit saves both chosen devices.
  EXPECT_EQ(ReadChronoDat(ChronoDatPath()).size(), 2u);
}

// One time tool per program folder: a second start, with a runtime folder
// of its own, finds the first through the folder's lock, shows its window
// and ends.
TEST_F(ChronoDialog, ASecondStartShowsTheFirstWindow) {
  test::TempDir runtime;
  // This process gets a runtime folder of its own before it takes the lock and publishes its
  // window.
  test::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
  COV_ChronoDlg dialog(kQuick);
  ipc::SingleInstance instance;
  // This process holds the program folder's lock first, so the child finds it taken.
  ASSERT_EQ(instance.AcquireProgramFolder(GetAppDir(), kLockFile), ipc::SingleInstance::Result::kAcquired);
  const auto registration = RegisterChronoWindow(dialog);
  ASSERT_TRUE(registration);
  ASSERT_TRUE(instance.Publish(*registration));
  // The window starts hidden, so becoming visible shows that the child's request arrived.
  ASSERT_FALSE(dialog.isVisible());
  test::TempDir otherRuntime;
  test::ChildProcess second;
  // The child gets a different runtime folder and runs offscreen, so the program folder's lock is
  // its only way to find this process.
  ASSERT_TRUE(second.Start({CHRONO_PROGRAM}, {"XDG_RUNTIME_DIR=" + otherRuntime.path(), "QT_QPA_PLATFORM=offscreen"}));
  // The second start must end by itself with code 0 within 30 s.
  EXPECT_EQ(second.Wait(30000), 0);
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
  // The tool itself raises the same way.
  dialog.hide();
  // RaiseRunningChrono, called from this process, shows the hidden window the same way.
  ASSERT_TRUE(RaiseRunningChrono());
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 5000);
}

TEST_F(ChronoDialog, ChineseTextsThroughTheLanguageFile) {
  test::WriteFile(env_.home.file("config.ini"), "[LANG]\nplang=4\nslang=2\n");
  // Chrono.ini maps language id 2052, which config.ini selects through slang=2, to the Chinese
  // file copied next.
  test::WriteFile(env_.home.file("Chrono.ini"), "[Language ID to File]\n2052=Chrono-zh.ini\n");
  test::WriteFile(env_.home.file("Chrono-zh.ini"), test::ReadFile(CHRONO_ZH_INI));
  LoadChronoLanguage();
  COV_ChronoDlg dialog(kQuick);
  EXPECT_EQ(Control<QPushButton>(&dialog, COV_ChronoDlg::kSynchronize)->text(), "同步时间");
  EXPECT_EQ(Control<QCheckBox>(&dialog, COV_ChronoDlg::kAutoStart)->text(), "开机自动运行");
  EXPECT_EQ(Control<QTableView>(&dialog, COV_ChronoDlg::kChosenList)->model()->headerData(1, Qt::Horizontal), "结果");
  // The title stays Chrono, and it is the one text allowed to remain in English below.
  EXPECT_EQ(dialog.windowTitle(), "Chrono");
  dialog.show();
  Save(&dialog, "chrono-zh.png");
  EXPECT_EQ(test::EnglishLeft(&dialog, {"Chrono"}), std::vector<std::string>{});
  // The About box said "Version" and showed an English button.
  std::vector<std::string> about;
  // The zero-delay timer runs once the About box's modal loop starts. It records the box's texts
  // and rejects the box, so trigger() below returns.
  QTimer::singleShot(0, &dialog, [&about] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    about = test::EnglishLeft(box, {"Chrono"});
    static_cast<QDialog*>(box)->reject();
  });
  dialog.actions().at(0)->trigger();
  EXPECT_EQ(about, std::vector<std::string>{});
  // Why the database does not open at the start stayed English.
  test::ExpectEveryTextInChinese(kChronoStrings, kChronoStringCount);
}
