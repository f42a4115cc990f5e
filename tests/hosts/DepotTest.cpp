// The record file server host: its client log, its set-up from the
// database, start and stop, settings and exit, driven offscreen.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include "CConfigDlg.h"
#include "CDepotDlg.h"
#include "ChineseTexts.h"
#include "ClientLog.h"
#include "Database.h"
#include "DialogControls.h"
#include "DepotStrings.h"
#include "HostFixture.h"
#include "OVSocket.h"
#include "RecordDownload.h"
#include "RecordText.h"
#include "Schema.h"
#include "FreshDatabases.h"

namespace {

using namespace vimra;
using namespace vimra::depot;

// Builds the notice the engine posts for a client request: the message kind, the client's address
// and port, the request kind, and the text converted from UTF-8 to UTF-16 and copied code unit by
// code unit into the request's text array.
DepotNotice Request(uint32_t kind, const std::string& address, uint16_t port, const std::string& text) {
  DepotNotice n;
  n.msg = WM_CLIENT_REQUEST;
  n.address = address;
  n.port = port;
  n.request.kind = kind;
  const std::u16string wide = records::Utf8ToUtf16(text);
  std::copy(wide.begin(), wide.end(), n.request.text);
  return n;
}

// Hands the shared fixture the depot's built-in texts and its Depot.ini, which SetUp installs
// before each test.
class DepotHost : public test::HostFixture<CDepotDlg> {
 protected:
  DepotHost() : HostFixture(kDepotStrings, kDepotStringCount, "Depot.ini") {}

  // A new installation whose [Depot] row holds these settings.
  void Install(const std::string& listenIp, int port) override {
    // Each step is asserted to return 1 before the next runs, so no test goes on against a
    // half-made installation; the update writes the address and port into the [Depot] settings
    // row.
    ASSERT_EQ(test::CreateFreshDatabases(), 1);
    ASSERT_EQ(db::OpenSystemDb(), 1);
    ASSERT_EQ(db::ExecSql(db::SystemDb(), "UPDATE [Depot] SET [ListenIP] = ?, [ListenPort] = ?", {listenIp, port}), 1);
  }

  // Reads back what the settings dialog stored, so tests can see whether OnSettings wrote or left
  // the row alone.
  std::string StoredListenIp() {
    db::Recordset rs;
    EXPECT_EQ(db::OpenRecordset(rs, db::SystemDb(), "SELECT [ListenIP] FROM [Depot]"), 1);
    return rs.Text("ListenIP");
  }
};

// The columns are time stamp, "address : port", request kind and request text. A logout has no
// text, and kind 7, which the host has no name for, leaves the kind cell empty while the row is
// still added.
TEST_F(DepotHost, LogRowsOfRequestsAndLogouts) {
  ClientLogModel log;
  log.AddNotice(Request(kRecRequestDownload, "192.168.1.30", 5012, "D:\\Record\\Normal\\2012-05-01\\x.h264"));
  DepotNotice logout;
  logout.msg = WM_CLIENT_LOGOUT;
  logout.address = "192.168.1.30";
  logout.port = 5012;
  log.AddNotice(logout);
  log.AddNotice(Request(7, "10.0.0.2", 1, "odd"));
  ASSERT_EQ(log.rowCount(), 3);
  // The time stamp must be exactly "YYYY-MM-DD hh:mm:ss", for example "2012-05-01 08:30:00".
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(log.Cell(0, 0)).hasMatch());
  EXPECT_EQ(log.Cell(0, 1), "192.168.1.30 : 5012");
  EXPECT_EQ(log.Cell(0, 2), "Record download");
  EXPECT_EQ(log.Cell(0, 3), "D:\\Record\\Normal\\2012-05-01\\x.h264");
  EXPECT_EQ(log.Cell(1, 2), "Logout");
  EXPECT_EQ(log.Cell(1, 3), "");
  EXPECT_EQ(log.Cell(2, 2), "");  // a kind the host does not know
  EXPECT_EQ(log.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Date and time");
}

// Sends 202 notices, n0 to n201. When the 202nd arrives the log is full at 201 rows, so the oldest
// row (n0) is dropped. Row 0 then holds n1 and row 200 holds n201.
TEST_F(DepotHost, TheLogKeepsAtMost201Rows) {
  ClientLogModel log;
  for (int i = 0; i < 202; ++i) log.AddNotice(Request(kRecRequestSearch, "10.0.0.1", 9000, "n" + std::to_string(i)));
  ASSERT_EQ(log.rowCount(), 201);
  EXPECT_EQ(log.Cell(0, 3), "n1");  // the oldest went before the 202nd came
  EXPECT_EQ(log.Cell(200, 3), "n201");
  EXPECT_EQ(log.Cell(0, 2), "Record search");
}

// Port 0 lets the system pick a free port; ServicePort reports the port that was actually bound,
// and it reads 0 once the service stops.
TEST_F(DepotHost, StartsOnTheSetAddressAndLogsItsClients) {
  Install("127.0.0.1", 0);
  auto dialog = Dialog();
  dialog->InitDialog();
  dialog->show();
  ASSERT_TRUE(dialog->Controller().IsRunning());
  EXPECT_EQ(dialog->Controller().ListenIp(), "127.0.0.1");
  EXPECT_FALSE(dialog->StartButton()->isEnabled());
  EXPECT_TRUE(dialog->StopButton()->isEnabled());
  EXPECT_EQ(dialog->TrayIcon(), nullptr);  // no notification area offscreen
  const uint16_t port = dialog->Controller().Engine().ServicePort();
  ASSERT_NE(port, 0);

  {
    // The socket lives only in this block. Closing it at the end of the block makes the engine
    // post the logout that becomes the log's second row.
    COVSocket s;
    ASSERT_EQ(s.Connect("127.0.0.1", port, 5000), 0);
    // Asking for a file that does not exist still gets a reply, with a size of 0.
    const auto size = replayer::RequestRecordDownload(s, 2, "C:\\Record\\Normal\\2012-05-01\\none.h264", 10000);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(*size, 0u);
  }
  const QAbstractItemModel* log = dialog->LogView()->model();
  // Notices reach the model asynchronously, so the test waits up to 10 s for both rows instead of
  // checking at once.
  ASSERT_TRUE(QTest::qWaitFor([&] { return log->rowCount() == 2; }, 10000));
  EXPECT_EQ(log->index(0, 2).data().toString(), "Record download");
  EXPECT_EQ(log->index(0, 3).data().toString(), "C:\\Record\\Normal\\2012-05-01\\none.h264");
  EXPECT_TRUE(log->index(0, 1).data().toString().startsWith("127.0.0.1 : "));
  EXPECT_EQ(log->index(1, 2).data().toString(), "Logout");

  QDir().mkpath(VIMRA_SCREENSHOT_DIR);
  EXPECT_TRUE(dialog->grab().save(QStringLiteral(VIMRA_SCREENSHOT_DIR "/depot_dialog.png")));

  // Stopping releases the port, so ServicePort drops to 0 and Start becomes enabled again.
  dialog->StopButton()->click();
  EXPECT_EQ(dialog->Controller().Engine().ServicePort(), 0);
  EXPECT_TRUE(dialog->StartButton()->isEnabled());
  EXPECT_TRUE(messages_.empty());
}

TEST_F(DepotHost, AnAddressThatIsNotThisHostsMeansEveryAddress) {
  for (const char* ip : {"(0.0.0.0)Any", "10.254.254.254"}) {
    Install(ip, 0);
    auto dialog = Dialog();
    dialog->InitDialog();
    EXPECT_TRUE(dialog->Controller().IsRunning()) << ip;
    EXPECT_EQ(dialog->Controller().ListenIp(), "") << ip;
  }
}

TEST_F(DepotHost, APortInUseLeavesTheServiceStopped) {
  // The depot's failure text does not name the port, so the lambda ignores its argument.
  StartOnABusyPort([](uint16_t) { return "Starting the service failed, check the address or the port"; });
}

TEST_F(DepotHost, OkWithoutAChangeOnEveryAddressWritesNothing) {
  // Both mean every address; the settings dialog shows either as its first entry.
  for (const char* ip : {"(0.0.0.0)Any", "10.254.254.254"}) {
    Install(ip, 0);
    auto dialog = Dialog();
    dialog->InitDialog();
    // runSettings takes the place of running the dialog modally; returning true acts as OK.
    dialog->runSettings = [](CConfigDlg& settings) {
      EXPECT_EQ(settings.AddressList()->currentIndex(), 0);
      return true;
    };
    dialog->OnSettings();
    EXPECT_TRUE(messages_.empty()) << ip;
    // The stored text stays exactly as installed, including an address that is not this host's,
    // because nothing was changed.
    EXPECT_EQ(StoredListenIp(), ip);
  }
}

TEST_F(DepotHost, SettingsWriteTheChosenAddress) {
  Install("(0.0.0.0)Any", 0);
  auto dialog = Dialog();
  dialog->InitDialog();
  dialog->runSettings = [](CConfigDlg& settings) {
    EXPECT_EQ(settings.AddressList()->currentIndex(), 0);
    EXPECT_EQ(settings.AddressList()->itemText(0), "(0.0.0.0)Any");
    const int loopback = settings.AddressList()->findText("127.0.0.1");
    EXPECT_GT(loopback, 0);
    settings.AddressList()->setCurrentIndex(loopback);
    return true;
  };
  dialog->OnSettings();
  EXPECT_EQ(StoredListenIp(), "127.0.0.1");
  // The restart notice appears only when a value changed. The second OK, with no change, adds no
  // message, so the count stays 1.
  EXPECT_EQ(messages_, std::vector<std::string>{"The settings take effect after the service is restarted"});

  dialog->runSettings = [](CConfigDlg&) { return true; };  // OK without a change
  dialog->OnSettings();
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(DepotHost, ExitAsksThenStopsAndClosingWithoutATrayIsTheWayOut) {
  Install("127.0.0.1", 0);
  auto dialog = Dialog();
  dialog->InitDialog();
  dialog->show();
  DeclineThenExit(*dialog);
  EXPECT_EQ(dialog->Controller().Engine().ServicePort(), 0);
}

// It said only "connect database failed"; it says why, as the tools do,
// and in Chinese with the language file the build ships.
TEST_F(DepotHost, WithoutADatabaseTheWindowSaysWhyAndStaysInert) {
  // English runs first, then Chinese; messages_ is cleared so each pass checks only its own box.
  for (bool chinese : {false, true}) {
    SCOPED_TRACE(chinese ? "Chinese" : "English");
    messages_.clear();
    if (chinese) { ASSERT_NO_FATAL_FAILURE(SelectChinese("depot_files")); }
    // Install is never called, so the program folder holds no databases and InitDialog cannot
    // connect.
    auto dialog = Dialog();  // no installation in this program folder
    dialog->InitDialog();
    const std::string why = chinese
                                ? "程序文件夹 " + home_.path() +
                                      "/ 中没有系统数据库（Data/system data.mdb）。请先启动一次客户端：它会创建数据库。"
                                : "There is no system database (Data/system data.mdb) in the program folder " +
                                      home_.path() + "/. Start the client once: it creates the databases.";
    EXPECT_EQ(messages_, std::vector<std::string>{"connect database failed\n\n" + why});
    EXPECT_FALSE(dialog->Controller().IsRunning());
    EXPECT_FALSE(dialog->StartButton()->isEnabled());
  }
  // Every built-in depot text must also have a Chinese entry in the shipped language file.
  test::ExpectEveryTextInChinese(kDepotStrings, kDepotStringCount);
}

// The settings dialog's labels and buttons, and the message boxes'
// buttons, stayed English in Chinese.
TEST_F(DepotHost, InChineseNoEnglishIsLeft) {
  ASSERT_NO_FATAL_FAILURE(SelectChinese("depot_files"));
  Install("127.0.0.1", 0);
  auto dialog = Dialog();
  dialog->InitDialog();
  dialog->show();
  // Adds a log row so that its cell texts are included in the English check.
  static_cast<ClientLogModel*>(dialog->LogView()->model())
      ->AddNotice(Request(kRecRequestDownload, "192.168.1.30", 5012, "Record/Normal/2012-05-01/x.h264"));
  // The window's title and the tray's tip are the program's name.
  EXPECT_EQ(test::EnglishLeft(dialog.get(), {"Depot"}), std::vector<std::string>{});
  dialog->runSettings = [](CConfigDlg& settings) {
    settings.show();
    EXPECT_EQ(test::EnglishLeft(&settings, {"(0.0.0.0)Any"}), std::vector<std::string>{});
    test::SaveScreenshot(&settings, VIMRA_SCREENSHOT_DIR, "depot_settings_zh.png");
    // Returning false acts as Cancel, so nothing is stored and no restart notice appears.
    return false;
  };
  dialog->OnSettings();
  test::SaveScreenshot(dialog.get(), VIMRA_SCREENSHOT_DIR, "depot_dialog_zh.png");
  EXPECT_EQ(EnglishInTheExitQuestion(), std::vector<std::string>{});
}

TEST_F(DepotHost, ANoticeOfAClientTheEngineDoesNotKnowIsDropped) {
  Install("127.0.0.1", 0);
  auto dialog = Dialog();
  dialog->InitDialog();
  int stranger = 0;
  // The engine does not know this client, so both handlers return 0 and post nothing.
  EXPECT_EQ(dialog->Controller().OnClientLogout(&stranger), 0);
  RecClientRequest request;
  EXPECT_EQ(dialog->Controller().OnClientRequest(&stranger, &request), 0);
  // Runs any posted events so that a notice, had one been queued, would reach the model before the
  // row count is checked.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog->LogView()->model()->rowCount(), 0);
}

}  // namespace
