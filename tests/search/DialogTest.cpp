// The search dialog as users see it, against simulated devices on loopback:
// search, sort, the IP page, the Wi-Fi tab, the hand-over, the web page,
// the close request from another program, and the Chinese texts.
#include <gtest/gtest.h>
#include <net/if.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "ByteOrder.h"
#include "COV_ScanfDlg.h"
#include "DevSim.h"
#include "ChineseTexts.h"
#include "DialogControls.h"
#include "DiscoveryResponder.h"
#include "Ipc.h"
#include "LangPack.h"
#include "QtApp.h"
#include "SearchApp.h"
#include "SearchPages.h"
#include "SearchTestSupport.h"
#include "TestSupport.h"
#include "Util.h"
#include "WebEndpoint.h"
#include "WirelessPage.h"

using namespace vimra;
using namespace vimra::search;
using vimra::test::Control;

namespace {

class SearchDialog : public vimra::test::WithQtApp<QApplication> {
 protected:
  // The Wi-Fi page is added before the simulator starts with its web endpoint. wireless_ keeps a
  // raw pointer to that page, which web_ owns, so tests can change its settings later. The
  // camera's ports are read only after the start, so its identity is set afterwards.
  void SetUp() override {
    wireless_ = web_.AddPage(std::make_unique<devsim::WirelessPage>());
    ASSERT_TRUE(devsim::StartWithWeb(sim_, web_));
    devsim::DiscoveryIdentity camera;
    camera.name = "Front door";
    camera.model = "IPC-720";
    camera.address = "127.0.0.1";
    camera.httpPort = web_.Port();
    camera.rtspPort = sim_.Port();
    camera_.SetIdentity(camera);
    devsim::DiscoveryIdentity server;
    server.kind = "DVS";
    server.model = "VS-4";
    server.channels = 4;
    // With an empty name, the hand-over record carries a name made from the MAC instead, as
    // AddHandsTheSelectedRowsToTheClient expects.
    server.name = "";
    server.address = "127.0.0.2";
    server.mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    server.httpPort = 80;
    server.rtspPort = 554;
    server_.SetIdentity(server);
    ASSERT_TRUE(camera_.Start());
    ASSERT_TRUE(server_.Start());
    LoadSearchLanguage();
  }
  // Undoes LoadSearchLanguage and the language files of the Chinese test, so the next test starts
  // from the default texts.
  void TearDown() override { lang::ResetLanguageForTest(); }

  // Discovery sees only the loopback interface and asks only the two responders. A handOverPort of
  // 0 means the fake client's port; any other port replaces it, for example a port that refuses
  // connections.
  SearchOptions Options(uint16_t handOverPort = 0) {
    SearchOptions o;
    o.discovery.localAddresses = [] {
      return std::vector<LocalAddress>{{StringToIp("127.0.0.1"), if_nametoindex("lo")}};
    };
    o.discovery.destinations = {{StringToIp("127.0.0.1"), camera_.Port()}, {StringToIp("127.0.0.1"), server_.Port()}};
    o.discovery.pauseMs = 1;
    o.handOverPort = handOverPort ? handOverPort : client_.Port();
    o.wifiTimeouts = {2000, 1000, 2000};
    o.pingTimeoutMs = 2000;
    o.credential = "YWPdsV65YJPiCUW=";  // the simulator's admin:12345
    return o;
  }

  // Clicks with the mouse so the button's own signal path runs. An ASSERT inside a void helper
  // returns only from the helper, so the test goes on after a missing button.
  static void Click(QWidget* dialog, int id) {
    QPushButton* b = Control<QPushButton>(dialog, id);
    ASSERT_TRUE(b);
    QTest::mouseClick(b, Qt::LeftButton);
  }
  static QTableView* List(QWidget* dialog) { return Control<QTableView>(dialog, COV_ScanfDlg::kDeviceList); }
  // Rows are read in the model's current order, so a test must sort first or look the row up
  // before trusting an index.
  static QString Cell(QWidget* dialog, int row, int column) {
    return List(dialog)->model()->index(row, column).data().toString();
  }
  // Clicks the middle of the section. Repeated clicks on one section alternate the order: the
  // first click sorts ascending, the second descending, as the first test checks.
  static void ClickHeader(QTableView* list, int column) {
    QHeaderView* h = list->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
  }
  // Clicks the centre of the row's column-1 cell. The modifiers allow Ctrl or Shift selection; by
  // default there are none.
  static void ClickRow(QTableView* list, int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                      list->visualRect(list->model()->index(row, 1)).center());
  }
  // Searches and waits for both devices.
  void SearchBoth(COV_ScanfDlg& dialog) {
    Click(&dialog, COV_ScanfDlg::kSearch);
    // QTRY keeps the event loop running while it polls, so replies that come in through discovery
    // can reach the list. It gives up after 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(List(&dialog)->model()->rowCount(), 2, 10000);
  }
  // Screenshots go to the directory that VIMRA_SCREENSHOT_DIR names.
  static void Save(QWidget* w, const char* name) { vimra::test::SaveScreenshot(w, VIMRA_SCREENSHOT_DIR, name); }

  vimra::test::TempHome home_;
  devsim::DevSim sim_;
  devsim::WebEndpoint web_{sim_};
  devsim::WirelessPage* wireless_ = nullptr;
  devsim::DiscoveryResponder camera_;
  devsim::DiscoveryResponder server_;
  // Plays the client program that receives hand-overs, on its own port.
  search::testkit::FakeClient client_;
  // Records messages and questions instead of showing boxes; its answer field decides every
  // question.
  search::testkit::RecordingPrompter prompter_;
};

}  // namespace

TEST_F(SearchDialog, SearchesSortsAndShowsTheWifiSettings) {
  COV_ScanfDlg dialog(Options(), &prompter_);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Search");
  QTest::keyClick(&dialog, Qt::Key_Return);  // the Enter key searches
  QTRY_COMPARE_WITH_TIMEOUT(List(&dialog)->model()->rowCount(), 2, 10000);

  QTableView* list = List(&dialog);
  ClickHeader(list, kColAddress);
  EXPECT_EQ(Cell(&dialog, 0, kColAddress), "127.0.0.1");
  ClickHeader(list, kColAddress);
  EXPECT_EQ(Cell(&dialog, 0, kColAddress), "127.0.0.2");
  // The number column reads 1 on the top row even after the reverse, so numbers are given again
  // after each sort.
  EXPECT_EQ(Cell(&dialog, 0, kColNumber), "1");
  // The model column joins the kind and the model, here "DVS" and "VS-4".
  EXPECT_EQ(Cell(&dialog, 0, kColModel), "DVS VS-4");
  EXPECT_EQ(Cell(&dialog, 0, kColMac), "00:11:22:33:44:55");
  EXPECT_EQ(Cell(&dialog, 1, kColName), "Front door");
  EXPECT_EQ(Cell(&dialog, 1, kColRtspPort), QString::number(sim_.Port()));
  EXPECT_EQ(list->horizontalHeader()->sortIndicatorSection(), kColAddress);
  QTest::keyClick(&dialog, Qt::Key_Escape);  // Esc leaves the dialog open
  EXPECT_TRUE(dialog.isVisible());

  // A click on the camera fills the IP page; the Wi-Fi tab reads its settings.
  wireless_->SetSettings({1, "Office", 2, 1, "wep-key"});
  // Row 1 is the camera, because the list is still sorted descending by address.
  ClickRow(list, 1);
  EXPECT_EQ(Control<IpEdit>(&dialog, CIPConifg::kCurrentIp)->text(), "127.0.0.1");
  EXPECT_EQ(Control<IpEdit>(&dialog, CIPConifg::kMask)->text(), "255.255.255.0");
  Save(&dialog, "search.png");
  Control<QTabBar>(&dialog, COV_ScanfDlg::kTabs)->setCurrentIndex(1);
  EXPECT_EQ(Control<QLineEdit>(&dialog, CWifiConfig::kSsid)->text(), "Office");
  EXPECT_EQ(Control<QComboBox>(&dialog, CWifiConfig::kMode)->currentText(), "WEP/Open");
  EXPECT_EQ(Control<QComboBox>(&dialog, CWifiConfig::kKeyIndex)->currentText(), "WEP Key 2");
  EXPECT_TRUE(Control<QComboBox>(&dialog, CWifiConfig::kKeyIndex)->isVisible());
  Click(&dialog, CWifiConfig::kScan);
  // The SSID list holds the two networks that the simulated page reports.
  EXPECT_EQ(Control<QTableView>(&dialog, CWifiConfig::kSsidList)->model()->rowCount(), 2);
  Save(&dialog, "search-wifi.png");
  // With a prompter given, no error reached the user during the whole run.
  EXPECT_TRUE(prompter_.messages.empty());
  dialog.close();
  EXPECT_TRUE(dialog.Closed());
}

// A device with a login of its own: the Wi-Fi tab asks for it, then shows
// the device's settings.
TEST_F(SearchDialog, WifiTabAsksForTheLoginTheDeviceRefused) {
  // The simulator now refuses the credential set in Options, so the Wi-Fi tab must ask for a
  // login.
  sim_.UpdateOptions([](devsim::DevSimOptions& o) { o.password = "own"; });
  wireless_->SetSettings({1, "Office", 6, 0, "key"});
  // Without a prompter the dialog shows real modal windows. The timer below answers them.
  COV_ScanfDlg dialog(Options());  // the program's own boxes and questions
  dialog.show();
  SearchBoth(dialog);
  // The list is unsorted here, so the camera's row is found by its address.
  const int camera = Cell(&dialog, 0, kColAddress) == "127.0.0.1" ? 0 : 1;
  ClickRow(List(&dialog), camera);

  // The modal windows, answered as they come up.
  int asked = 0;
  std::vector<std::string> boxes;
  QTimer answer;
  // setCurrentIndex blocks inside the modal window's own event loop, so the answers can only come
  // from a timer. Every 10 ms it looks at the active modal widget, fills in and accepts a login
  // dialog, and records and rejects any message box.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* login = qobject_cast<DeviceLoginDialog*>(modal)) {
      ++asked;
      EXPECT_EQ(login->password->echoMode(), QLineEdit::Password);
      login->user->setText("admin");
      login->password->setText("own");
      Save(login, "search-login.png");
      login->accept();
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxes.push_back(box->text().toStdString());
      box->reject();
    }
  });
  answer.start(10);
  Control<QTabBar>(&dialog, COV_ScanfDlg::kTabs)->setCurrentIndex(1);
  answer.stop();
  // Exactly one login was asked, and the Wi-Fi settings then came from the device.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(boxes, std::vector<std::string>{});
  EXPECT_EQ(Control<QLineEdit>(&dialog, CWifiConfig::kSsid)->text(), "Office");
  dialog.close();
}

TEST_F(SearchDialog, AddHandsTheSelectedRowsToTheClient) {
  COV_ScanfDlg dialog(Options(), &prompter_);
  dialog.show();
  SearchBoth(dialog);
  Click(&dialog, COV_ScanfDlg::kSelectAll);
  // With both rows selected, one hand-over of 224 bytes arrives: two records of 112 bytes each.
  Click(&dialog, COV_ScanfDlg::kAdd);
  std::string bytes;
  ASSERT_TRUE(client_.Next(&bytes));
  ASSERT_EQ(bytes.size(), 224u);
  std::map<std::string, std::string> names;  // the replies may come in either order
  for (size_t i = 0; i < 2; ++i) {
    // In each record, the first four bytes hold the IPv4 address little-endian, the name runs from
    // byte 10 to its NUL, and byte 110 is printed as a number. The nameless server's name is its
    // last three MAC bytes joined by dashes. Byte 110 is 0 for the camera and 1 for the server.
    const std::string record = bytes.substr(i * 112, 112);
    names[IpToString(GetLe32(reinterpret_cast<const uint8_t*>(record.data())))] =
        record.substr(10, record.find('\0', 10) - 10) + "/" + std::to_string(record[110]);
  }
  EXPECT_EQ(names, (std::map<std::string, std::string>{{"127.0.0.1", "Front door/0"}, {"127.0.0.2", "33-44-55/1"}}));
  EXPECT_TRUE(prompter_.messages.empty());

  search::testkit::RefusingPort nobody;
  // This dialog is never shown and never searched. A click on Add against a port that refuses the
  // connection gives exactly this one message.
  COV_ScanfDlg alone(Options(nobody.Port()), &prompter_);
  Click(&alone, COV_ScanfDlg::kAdd);
  EXPECT_EQ(prompter_.messages, std::vector<std::string>{"Client is not running!"});
}

TEST_F(SearchDialog, ModifyChecksTheAddressesBeforeSending) {
  COV_ScanfDlg dialog(Options(), &prompter_);
  dialog.show();
  auto set = [&dialog](int id, const char* text) { Control<IpEdit>(&dialog, id)->setText(text); };
  set(CIPConifg::kCurrentIp, "127.0.0.1");
  set(CIPConifg::kNewIp, "192.168.1.0");
  Click(&dialog, CIPConifg::kModify);
  EXPECT_EQ(prompter_.messages, std::vector<std::string>{"Invalid IP address"});

  set(CIPConifg::kNewIp, "192.168.1.50");
  set(CIPConifg::kGateway, "10.0.0.1");
  // A gateway outside the new address's subnet raises one question. Answering no stops the order.
  prompter_.answer = false;
  Click(&dialog, CIPConifg::kModify);
  EXPECT_EQ(prompter_.questions.size(), 1u);

  set(CIPConifg::kGateway, "");
  // With the gateway left empty, the dialog fills in the .1 address of the new subnet and asks
  // nothing; the questions stay at one.
  Click(&dialog, CIPConifg::kModify);
  EXPECT_EQ(Control<IpEdit>(&dialog, CIPConifg::kGateway)->text(), "192.168.1.1");
  // The responder takes on the new address once the order arrives, so the wait ends only after the
  // order is sent.
  QTRY_COMPARE_WITH_TIMEOUT(camera_.Identity().address, std::string("192.168.1.50"), 10000);
  // Orders leave in turn from the one socket: the refused ones would have
  // arrived before this one.
  EXPECT_EQ(camera_.SetIpRequests(), 1);
  EXPECT_EQ(camera_.SetIp().gateway, "192.168.1.1");
  EXPECT_EQ(prompter_.questions.size(), 1u);
}

TEST_F(SearchDialog, WebPageAndPing) {
  COV_ScanfDlg dialog(Options(), &prompter_);
  QList<QUrl> opened;
  // The opener is replaced, so no browser starts and each opened URL is collected.
  dialog.SetUrlOpener([&opened](const QUrl& url) { opened << url; });
  dialog.show();
  SearchBoth(dialog);
  ClickHeader(List(&dialog), kColAddress);
  ClickRow(List(&dialog), 0);  // a double click follows a press on the same row
  QTest::mouseDClick(List(&dialog)->viewport(), Qt::LeftButton, {},
                     List(&dialog)->visualRect(List(&dialog)->model()->index(0, 1)).center());
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].toString(), QString("http://127.0.0.1:%1").arg(web_.Port()));
  Click(&dialog, COV_ScanfDlg::kSelectAll);
  Click(&dialog, COV_ScanfDlg::kOpenWeb);
  // Open Web with both rows selected adds one URL per row: 1 + 2 = 3.
  EXPECT_EQ(opened.size(), 3);

  // Tries an unprivileged datagram ICMP socket first, and a raw socket only if that fails. Both
  // probes close at once; they only show that a ping can work here.
  const int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
  const int raw = probe < 0 ? socket(AF_INET, SOCK_RAW, IPPROTO_ICMP) : -1;
  if (probe >= 0) close(probe);
  if (raw >= 0) close(raw);
  if (probe < 0 && raw < 0)
    GTEST_SKIP() << "no ICMP socket may be opened here: it needs root, or a group of this user's in "
                    "net.ipv4.ping_group_range";
  Control<IpEdit>(&dialog, CIPConifg::kNewIp)->setText("127.0.0.1");
  Click(&dialog, CIPConifg::kPing);
  EXPECT_EQ(prompter_.messages, std::vector<std::string>{"Warning! The IP address already exists!"});
}

TEST_F(SearchDialog, CloseRequestOnlyWhenStartedWithSoft) {
  vimra::test::TempDir runtime;
  // Window registration goes under a fresh runtime directory, so this test finds only its own two
  // dialogs.
  vimra::test::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path().c_str());
  char arg0[] = "Search";
  char soft[] = "-Soft";
  char other[] = "-soft";
  char* argvSoft[] = {arg0, soft, nullptr};
  char* argvOther[] = {arg0, other, nullptr};
  // The flag must be exactly "-Soft" (the lower-case form fails), and with argc 1 argv[1] is never
  // looked at.
  EXPECT_TRUE(IsSoftCommandLine(2, argvSoft));
  EXPECT_FALSE(IsSoftCommandLine(2, argvOther));
  EXPECT_FALSE(IsSoftCommandLine(1, argvSoft));

  SearchOptions plain = Options();
  SearchOptions started = Options();
  started.soft = true;
  COV_ScanfDlg byHand(plain, &prompter_);
  COV_ScanfDlg byClient(started, &prompter_);
  // Distinct titles let FindWindow tell the two dialogs apart. The client-started one keeps the
  // default "Search".
  byHand.setWindowTitle("Search by hand");
  byHand.show();
  byClient.show();
  // Both registrations are held in locals until the test ends.
  const auto handRegistration = RegisterSearchWindow(byHand);
  const auto clientRegistration = RegisterSearchWindow(byClient);
  ASSERT_TRUE(handRegistration && clientRegistration);
  const auto hand = ipc::FindWindow(std::string("COV_ScanfDlg"), std::string("Search by hand"));
  const auto client = ipc::FindWindow(std::string("COV_ScanfDlg"), std::string("Search"));
  ASSERT_TRUE(hand && client);
  EXPECT_FALSE(ipc::PostMessage(*client, WM_SEARCH_REPLY, 1, 0));  // the tool's own message stays inside
  // In order: once the second has closed its dialog, the first was handled.
  ASSERT_TRUE(ipc::PostMessage(*hand, WM_SEARCH_CLOSE, 0, 0));
  ASSERT_TRUE(ipc::PostMessage(*client, WM_SEARCH_CLOSE, 0, 0));
  // Only the dialog started with soft reacts to the close request. The hand-started one stays open
  // and not closed.
  QTRY_VERIFY_WITH_TIMEOUT(byClient.Closed(), 10000);
  EXPECT_FALSE(byClient.isVisible());
  EXPECT_FALSE(byHand.Closed());
  EXPECT_TRUE(byHand.isVisible());
}

TEST_F(SearchDialog, ChineseTextsThroughTheLanguageFile) {
  // Selects language ID 2052, maps it to Search-zh.ini, and copies the Chinese language file in.
  // config.ini overrides the window title by itself.
  vimra::test::WriteFile(home_.file("Search.ini"),
                         "[Selected Language]\nLanguage ID=2052\n"
                         "[Language ID to File]\n2052=Search-zh.ini\n");
  vimra::test::WriteFile(home_.file("Search-zh.ini"), vimra::test::ReadFile(SEARCH_ZH_INI));
  vimra::test::WriteFile(home_.file("config.ini"), "[STRING]\nSearch=设备搜索\n");
  // Loaded again because SetUp loaded the language before these files existed.
  LoadSearchLanguage();
  COV_ScanfDlg dialog(Options(), &prompter_);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "设备搜索");
  EXPECT_EQ(Control<QPushButton>(&dialog, COV_ScanfDlg::kSearch)->text(), "搜索");
  EXPECT_EQ(List(&dialog)->model()->headerData(0, Qt::Horizontal).toString(), "序号");
  EXPECT_EQ(Control<QPushButton>(&dialog, CIPConifg::kModify)->text(), "修改");
  EXPECT_EQ(Control<QPushButton>(&dialog, CWifiConfig::kScan)->text(), "扫描");
  SearchBoth(dialog);
  Save(&dialog, "search-zh.png");
  // The tabs and the web button stayed English. The address column, the
  // Wi-Fi words, the security modes and the WEP keys are protocol words.
  EXPECT_EQ(vimra::test::EnglishLeft(
                &dialog, {"IP", "Ping", "SSID", "NONE", "WEP/Shared", "WEP/Open", "WPA PSK TKIP", "WPA PSK AES",
                          "WPA2 PSK TKIP", "WPA2 PSK AES", "WEP Key 1", "WEP Key 2", "WEP Key 3", "WEP Key 4"}),
            std::vector<std::string>{});
  // 142: the SSID column, a protocol word.
  vimra::test::ExpectEveryTextInChinese(kSearchStrings, kSearchStringCount, {142}, false);

  // The Wi-Fi login of a device that refused the tool's credential stayed
  // English.
  DeviceLoginDialog login("192.168.1.20", &dialog);
  auto* form = qobject_cast<QFormLayout*>(login.layout());
  ASSERT_NE(form, nullptr);
  auto label = [form](QWidget* field) { return qobject_cast<QLabel*>(form->labelForField(field))->text(); };
  EXPECT_EQ(qobject_cast<QLabel*>(form->itemAt(0)->widget())->text(),
            "设备 192.168.1.20 拒绝了登录。请输入它的用户名和密码:");
  EXPECT_EQ(label(login.user), "用户名");
  EXPECT_EQ(label(login.password), "密码");
  EXPECT_EQ(vimra::test::EnglishLeft(&login), std::vector<std::string>{});
}
