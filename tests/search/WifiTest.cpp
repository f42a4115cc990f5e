// Wi-Fi set-up: the scan and get bodies, the set request, and the requests
// against the simulated device's "/goform/wireless" and "/goform/maintenance".
#include <gtest/gtest.h>

#include <QByteArray>

#include "DevSim.h"
#include "Profile.h"
#include "SearchTestSupport.h"
#include "WebEndpoint.h"
#include "WifiSetup.h"
#include "WirelessPage.h"

using namespace vimra;
using namespace vimra::search;
using testkit::RecordingPrompter;

// The body comes as line pairs, "no=" and then "ssid=". Each ssid line gives a name, a signal in
// its last parentheses and a security text after its last blank.
TEST(WifiBodies, ScanPairs) {
  std::vector<SsidRow> rows = ParseScanBody("no=1\nssid=Office(72) WPA2PSK/AES\n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].number, "1");
  EXPECT_EQ(rows[0].ssid, "Office");
  EXPECT_EQ(rows[0].signal, "72");
  EXPECT_EQ(rows[0].security, "WPA2PSK/AES");
  // signalValue is the number form of the signal, and it is what SortBySignal orders by.
  EXPECT_EQ(rows[0].signalValue, 72);

  struct Case {
    const char* body;
    std::vector<std::string> row;  // ssid, signal, security
  } cases[] = {
      {"no=1\nssid=Lobby NONE\n", {"Lobby", "", "NONE"}},     // no signal
      {"no=1\nnoise\nssid=a=b(5) WEP\n", {"b", "5", "WEP"}},  // a line without "=" is skipped
      {"no=1\nssid=My Cafe (2)(40) WPAPSK/TKIP\n", {"My Cafe (2)", "40", "WPAPSK/TKIP"}},  // blanks and parentheses
      {"no=1\nssid=Half(3) NONE", {"", "", ""}},                                           // a line without its LF
  };
  // Each case still gives exactly one row, because the "no=1" line makes the row even when the
  // ssid line is lost for lacking its LF.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    rows = ParseScanBody(c.body);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ((std::vector<std::string>{rows[0].ssid, rows[0].signal, rows[0].security}), c.row);
  }

  std::string many;
  // 301 entries go in but only the first 300 are kept, so the last row is "N300".
  for (int i = 1; i <= 301; ++i) many += "no=" + std::to_string(i) + "\nssid=N" + std::to_string(i) + "(50) NONE\n";
  rows = ParseScanBody(many);
  ASSERT_EQ(rows.size(), 300u);
  EXPECT_EQ(rows.back().ssid, "N300");
}

TEST(WifiBodies, GetFindsKeyBehindKeyIndex) {
  const WifiSettings s = ParseGetBody("enable=1\r\nssid=Home\r\nauthentication=1\r\nkeyindex=2\r\nkey=abc\r\n");
  EXPECT_EQ(s.enable, 1);
  EXPECT_EQ(s.ssid, "Home");
  EXPECT_EQ(s.authentication, 1);
  EXPECT_EQ(s.keyIndex, 2);
  EXPECT_EQ(s.key, "abc");
  // Fields the body does not name stay empty optionals rather than taking defaults.
  const WifiSettings partial = ParseGetBody("enable=0\r\n");
  EXPECT_EQ(partial.enable, 0);
  EXPECT_FALSE(partial.ssid);
  EXPECT_FALSE(partial.key);
}

TEST(WifiBodies, SecurityTextsGiveModes) {
  const struct {
    const char* security;
    std::optional<int> mode;
  } cases[] = {{"WPA1PSKWPA2PSK/TKIPAES", 4}, {"WPAPSK/TKIP", 3}, {"WPA2PSK/TKIPAES", 6},
               {"WPA2PSK/TKIP", 5},           {"WEP", 2},         {"NONE", 0},
               {"OPEN", std::nullopt}};
  // Both WPA1 and WPA2 in one text give 4. "OPEN" is not a known text, so it gives no mode at all.
  for (const auto& c : cases) EXPECT_EQ(ModeFromSecurity(c.security), c.mode) << c.security;
}

// The set request is one GET line with every value percent-encoded. keyindex is -1 when the form's
// key index was never set.
TEST(WifiBodies, SetLineEncodesValuesAndRefusesLineBreaks) {
  WifiForm form;
  form.enable = true;
  form.ssid = "a&b#c d";
  form.mode = 4;
  form.key = "k=1%";
  EXPECT_EQ(BuildSetRequestLine(form),
            "GET /goform/wireless?cmd=set&enable=1&ssid=a%26b%23c%20d&authentication=4&keyindex=-1&key=k%3D1%25 "
            "HTTP/1.1");
  form.key = "x\r\nHost: elsewhere";
  // A CR or LF in any value makes the whole line absent, so it can never turn into a second header
  // line.
  EXPECT_FALSE(BuildSetRequestLine(form));
  form.key = std::string(340, '#');  // three bytes each once encoded
  // 340 '#' bytes encode to 1020, and a line that long is refused.
  EXPECT_FALSE(BuildSetRequestLine(form));
}

namespace {

// A simulated device that serves the wireless and maintenance pages on a loopback web endpoint;
// target_ points at that endpoint.
class WifiDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    wireless_ = web_.AddPage(std::make_unique<devsim::WirelessPage>());
    maintenance_ = web_.AddPage(std::make_unique<devsim::MaintenancePage>());
    // ASSERT inside SetUp stops the test when the simulator does not start.
    ASSERT_TRUE(devsim::StartWithWeb(sim_, web_));
    target_ = WifiTarget{"127.0.0.1", std::to_string(web_.Port())};
  }

  devsim::DevSim sim_;
  devsim::WebEndpoint web_{sim_};
  devsim::WirelessPage* wireless_ = nullptr;
  devsim::MaintenancePage* maintenance_ = nullptr;
  // The simulator's account, admin:12345.
  WifiSetup wifi_{"YWRtaW46MTIzNDU=", web::Timeouts{2000, 1000, 2000}};
  RecordingPrompter prompter_;
  std::optional<WifiTarget> target_;
};

}  // namespace

TEST_F(WifiDevice, GetScanAndRefusals) {
  wireless_->SetSettings({1, "Home", 1, 2, "abc"});
  ASSERT_TRUE(wifi_.Get(target_, prompter_));
  EXPECT_TRUE(wifi_.Form().enable);
  EXPECT_EQ(wifi_.Form().ssid, "Home");
  EXPECT_EQ(wifi_.Form().mode, 1);
  EXPECT_TRUE(wifi_.Form().keyIndexShown);
  EXPECT_EQ(wifi_.Form().keyIndex, 2);
  EXPECT_EQ(wifi_.Form().key, "abc");
  wifi_.Scan(target_, prompter_);
  // The simulator's default scan body gives two rows.
  EXPECT_EQ(wifi_.Rows().size(), 2u);
  EXPECT_TRUE(prompter_.messages.empty());

  // Without "200 OK": a get changes nothing and says nothing; a scan says so.
  wireless_->SetStatus("403 Forbidden");
  wireless_->SetSettings({0, "Other", 0, 0, ""});
  // A status other than "200 OK" makes Get return false and leaves the form as it was, still
  // "Home".
  EXPECT_FALSE(wifi_.Get(target_, prompter_));
  EXPECT_EQ(wifi_.Form().ssid, "Home");
  EXPECT_TRUE(prompter_.messages.empty());
  wifi_.Scan(target_, prompter_);
  EXPECT_EQ(prompter_.messages, std::vector<std::string>{"Get SSID failed!"});
  // A failed scan keeps the rows of the earlier scan.
  EXPECT_EQ(wifi_.Rows().size(), 2u);

  // A wrong credential is refused by the device like any other failure.
  wireless_->SetStatus("200 OK");
  // Swaps in a credential the simulator does not accept.
  wifi_.SetCredential("d3Xefdh1k0Ptquk=");
  wifi_.Scan(target_, prompter_);
  EXPECT_EQ(prompter_.messages.back(), "Get SSID failed!");

  testkit::RefusingPort nobody;
  wifi_.Scan(WifiTarget{"127.0.0.1", std::to_string(nobody.Port())}, prompter_);
  // A port that refuses the connection gives the connect message rather than the request-failure
  // one.
  EXPECT_EQ(prompter_.messages.back(), "Failed to connect the server!");
  // A device's address text that is not an address is never contacted.
  wifi_.Scan(WifiTarget{"example.com", "80"}, prompter_);
  EXPECT_EQ(prompter_.messages.back(), "Failed to connect the server!");
}

// Save sends the form. Only a reply of "Successful Need Reboot" leads to a question, and only a
// yes sends the restart to the maintenance page.
TEST_F(WifiDevice, SaveSendsTheFormAndRestartsOnlyWhenAsked) {
  WifiForm& form = wifi_.Form();
  form.enable = true;
  form.ssid = "a&b#c d";
  form.mode = 6;
  form.key = "p@ss word";
  wireless_->SetSetReply("OK");
  wifi_.Save(target_, prompter_);
  ASSERT_EQ(wireless_->Sets(), 1);
  const devsim::WirelessSettings got = wireless_->Settings();
  EXPECT_EQ(got.ssid, "a&b#c d");
  EXPECT_EQ(got.key, "p@ss word");
  EXPECT_EQ(got.authentication, 6);
  EXPECT_EQ(got.keyIndex, -1);  // the key index list was never touched
  // A plain "OK" reply brings neither a question nor a message.
  EXPECT_TRUE(prompter_.messages.empty());
  EXPECT_TRUE(prompter_.questions.empty());

  wireless_->SetSetReply("Successful Need Reboot");
  prompter_.answer = false;
  wifi_.Save(target_, prompter_);
  ASSERT_EQ(prompter_.questions.size(), 1u);
  // A "no" answer still counts as one question, but no restart is sent.
  EXPECT_EQ(maintenance_->Restarts(), 0);
  prompter_.answer = true;
  wifi_.Save(target_, prompter_);
  EXPECT_EQ(maintenance_->Restarts(), 1);
  EXPECT_EQ(prompter_.messages, std::vector<std::string>{"Success to reboot the device!"});
  const std::vector<std::string> heads = web_.Requests();
  // rfind with position 0 checks that the last request head starts with the restart line.
  EXPECT_EQ(heads.back().rfind("GET /goform/maintenance?cmd=set&restart=yes HTTP/1.1\r\n", 0), 0u);

  // A line break is refused before anything is sent.
  const size_t requests = web_.Requests().size();
  form.ssid = "Office\r\nX";
  wifi_.Save(target_, prompter_);
  EXPECT_EQ(prompter_.messages.back(), "Set Wifi failed!");
  // The request count stays the same, so the refusal happens before anything is sent.
  EXPECT_EQ(web_.Requests().size(), requests);
}

// Select copies the row's SSID and takes the mode from the row's security text. The key index is
// shown only for mode 2 (WEP), and selecting such a row resets the key index to 0.
TEST_F(WifiDevice, SelectAndSignalSortOnScannedRows) {
  wireless_->SetScanBody("no=1\nssid=Office(72) WPA2PSK/AES\nno=2\nssid=Far(10) WEP\nno=3\nssid=Near(90) NONE\n");
  wifi_.Form().mode = 2;
  wifi_.Form().keyIndexShown = true;
  wifi_.Scan(target_, prompter_);
  ASSERT_EQ(wifi_.Rows().size(), 3u);
  wifi_.Select(0);
  EXPECT_EQ(wifi_.Form().ssid, "Office");
  EXPECT_EQ(wifi_.Form().mode, 6);
  EXPECT_FALSE(wifi_.Form().keyIndexShown);
  wifi_.Select(1);
  EXPECT_EQ(wifi_.Form().mode, 2);
  EXPECT_TRUE(wifi_.Form().keyIndexShown);
  EXPECT_EQ(wifi_.Form().keyIndex, 0);

  auto order = [this] {
    std::vector<int> v;
    for (const SsidRow& r : wifi_.Rows()) v.push_back(r.signalValue);
    return v;
  };
  // The first sort puts the strongest signal first, and the next one reverses to weakest first.
  wifi_.SortBySignal();
  EXPECT_EQ(order(), (std::vector<int>{90, 72, 10}));
  wifi_.SortBySignal();
  EXPECT_EQ(order(), (std::vector<int>{10, 72, 90}));
}

// The Wi-Fi pages once worked only with a credential typed into Search.ini
// by hand: the shipped one was no Base64 of "user:password" at all.
TEST_F(WifiDevice, TheShippedCredentialIsTheDevicesDefaultLogin) {
  const std::string shipped = ProfileString(SEARCH_INI, "Device", "Credential");
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(shipped)).toStdString(), "admin:12345");
  WifiSetup wifi(shipped, web::Timeouts{2000, 1000, 2000});
  wireless_->SetSettings({1, "Home", 4, 0, "secret"});
  ASSERT_TRUE(wifi.Get(target_, prompter_));
  EXPECT_EQ(wifi.Form().ssid, "Home");
  // No login question was asked, so the first request was accepted with the shipped credential.
  EXPECT_TRUE(prompter_.loginQuestions.empty());
}

// A device with a login of its own refuses the setting (401): the user is
// asked for the device's login until it is taken or the user cancels, and
// the login given serves the device's later requests.
TEST_F(WifiDevice, ARefusedLoginIsAskedFor) {
  // With the device password set to "own", the first login given is wrong, so the user is asked
  // twice.
  sim_.UpdateOptions([](devsim::DevSimOptions& o) { o.password = "own"; });
  prompter_.logins = {{"admin", "12345"}, {"admin", "own"}};
  wifi_.Scan(target_, prompter_);
  EXPECT_EQ(prompter_.loginQuestions, (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
  EXPECT_EQ(wifi_.Rows().size(), 2u);
  EXPECT_TRUE(prompter_.messages.empty());

  wireless_->SetSettings({1, "Home", 6, 0, "k"});
  ASSERT_TRUE(wifi_.Get(target_, prompter_));
  EXPECT_EQ(wifi_.Form().ssid, "Home");
  wireless_->SetSetReply("Successful Need Reboot");
  wifi_.Save(target_, prompter_);
  EXPECT_EQ(maintenance_->Restarts(), 1);
  // The login that was accepted is kept and used for the Get and the Save.
  EXPECT_EQ(prompter_.loginQuestions.size(), 2u);  // asked no more
  EXPECT_EQ(prompter_.messages, std::vector<std::string>{"Success to reboot the device!"});

  // Cancelled: the request fails as one the device refused.
  sim_.UpdateOptions([](devsim::DevSimOptions& o) { o.password = "newer"; });
  // The logins are used up, so AskLogin returns nullopt; the prompt was still asked a third time.
  wifi_.Scan(target_, prompter_);
  EXPECT_EQ(prompter_.loginQuestions.size(), 3u);
  EXPECT_EQ(prompter_.messages.back(), "Get SSID failed!");
}

// A raw socket plays the device so that the status line, headers and body all go out in a single
// send.
TEST(WifiJoinedReply, BodyThatCameWithTheStatusIsUsed) {
  // A device whose status and body arrive in one piece.
  const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = testkit::Loopback();
  ASSERT_EQ(bind(server, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(server, 1), 0);
  std::thread device([server] {
    const int c = accept(server, nullptr, nullptr);
    char buffer[2048];
    std::string head;
    ssize_t n;
    // Reads until the blank line that ends the request head, so the reply is sent only after the
    // whole request has come.
    while (head.find("\r\n\r\n") == std::string::npos && (n = recv(c, buffer, sizeof buffer, 0)) > 0)
      head.append(buffer, static_cast<size_t>(n));
    // The Content-Length of 15 covers "ssid=Joined" (11 bytes) and two CRLFs.
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 15\r\n\r\nssid=Joined\r\n\r\n";
    send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(c);
  });
  WifiSetup wifi("YWRtaW46MTIzNDU=", web::Timeouts{2000, 1000, 2000});
  RecordingPrompter prompter;
  EXPECT_TRUE(wifi.Get(WifiTarget{"127.0.0.1", std::to_string(testkit::BoundPort(server))}, prompter));
  // Joined before the listening socket is closed, so the thread has finished with it.
  device.join();
  close(server);
  EXPECT_EQ(wifi.Form().ssid, "Joined");
}
