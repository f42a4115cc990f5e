// Device web requests: the port rule, the head bytes of every variant, the
// size limit, host resolution, and exchanges with the simulated device.
#include "WebRequest.h"

#include <gtest/gtest.h>

#include "DateTimePage.h"
#include "DevSim.h"
#include "Util.h"
#include "WebEndpoint.h"

using namespace vimra;
using namespace vimra::web;

TEST(WebRequest, HttpPortFromRtspPort) {
  // 554 maps to 80; for 2554 and 8554 the HTTP port is 2000 lower.
  EXPECT_EQ(DeviceHttpPort(554), 80);
  EXPECT_EQ(DeviceHttpPort(2554), 554);
  EXPECT_EQ(DeviceHttpPort(8554), 6554);
}

TEST(WebRequest, HeadBytesOfEachVariant) {
  const std::string cred = DeviceCredential("admin", "");
  EXPECT_EQ(cred, "YWRtaW46");  // "admin:": an empty password keeps the colon
  struct Case {
    HeadKind kind;
    const char* line;
    const char* expected;
  } cases[] = {
      {HeadKind::kStandard, "GET /goform/wireless?cmd=search HTTP/1.1",
       "GET /goform/wireless?cmd=search HTTP/1.1\r\n"
       "Accept: */*\r\n"
       "Accept-Language: zh-cn\r\n"
       "Referer: http://192.168.1.30/Pages/wifi.html\r\n"
       "If-Modified-Since: 0\r\n"
       "Accept-Encoding: gzip, deflate\r\n"
       "User-Agent: Vimra/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; InfoPath.2; .NET CLR 2.0.50727)\r\n"
       "Host: 192.168.1.30\r\n"
       "Connection: Keep-Alive\r\n"
       "Authorization: Basic YWRtaW46\r\n"
       "\r\n"},
      {HeadKind::kClient, "GET /goform/device?cmd=set&channel=1&alarmout.status=1 HTTP/1.1",
       "GET /goform/device?cmd=set&channel=1&alarmout.status=1 HTTP/1.1\r\n"
       "Accept: */*\r\n"
       "Accept-Language: zh-cn\r\n"
       "Referer: http://192.168.1.30/Pages/wifi.html\r\n"
       "If-Modified-Since: 0\r\n"
       "Accept-Encoding: gzip, deflate\r\n"
       "User-Agent: Client/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; InfoPath.2; .NET CLR 2.0.50727)\r\n"
       "Host: 192.168.1.30\r\n"
       "Connection: Keep-Alive\r\n"
       "Authorization: Basic YWRtaW46\r\n"
       "\r\n"},
      {HeadKind::kClientSet, "GET /goform/date_time?cmd=set HTTP/1.1",
       "GET /goform/date_time?cmd=set HTTP/1.1\r\n"
       "Accept-Language: zh-cn\r\n"
       "Referer: http://192.168.1.30/Pages/wifi.html\r\n"
       "If-Modified-Since: 0\r\n"
       "Accept-Encoding: gzip, deflate\r\n"
       "User-Agent: Client/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; InfoPath.2; .NET CLR 2.0.50727)\r\n"
       "Host: 192.168.1.30\r\n"
       "Connection: Keep-Alive\r\n"
       "Authorization: Basic YWRtaW46\r\n"
       "\r\n"},
      {HeadKind::kRestart, "GET /goform/maintenance?cmd=set&restart=yes HTTP/1.1",
       "GET /goform/maintenance?cmd=set&restart=yes HTTP/1.1\r\n"
       "Accept: image/gif, image/jpeg, image/pjpeg, image/pjpeg, application/x-shockwave-flash, "
       "application/x-silverlight, application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, "
       "*/*\r\n"
       "Accept-Language: zh-cn\r\n"
       "User-Agent: Vimra/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0; CIBA; .NET CLR 2.0.50727)\r\n"
       "Accept-Encoding: gzip, deflate\r\n"
       "Host: 192.168.1.30\r\n"
       "Connection: Keep-Alive\r\n"
       "Authorization: Basic YWRtaW46\r\n"
       "\r\n"},
  };
  for (const Case& c : cases) {
    // Each kind has its own fixed headers and order: kClientSet has no Accept line, and kRestart
    // sends a long Accept list with the User-Agent before Accept-Encoding.
    auto head = BuildRequestHead(c.kind, c.line, "192.168.1.30", cred);
    ASSERT_TRUE(head) << c.line;
    EXPECT_EQ(*head, c.expected);
  }
}

TEST(WebRequest, HeadOverTheLimitOrWithLineBreaksIsNotBuilt) {
  // The head for an empty request line measures the fixed part, so a line of the remaining length
  // fills exactly kMaxHeadBytes.
  const auto base = BuildRequestHead(HeadKind::kStandard, "", "10.0.0.1", "abc");
  ASSERT_TRUE(base);
  const std::string fits(kMaxHeadBytes - base->size(), 'x');
  auto head = BuildRequestHead(HeadKind::kStandard, fits, "10.0.0.1", "abc");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->size(), kMaxHeadBytes);
  // One byte over the limit is refused.
  EXPECT_FALSE(BuildRequestHead(HeadKind::kStandard, fits + "x", "10.0.0.1", "abc"));
  // A line break in the host or in the request line would add a header of the caller's choosing,
  // so no head is built.
  EXPECT_FALSE(BuildRequestHead(HeadKind::kStandard, "GET / HTTP/1.1", "10.0.0.1\r\nX-Evil: 1", "abc"));
  EXPECT_FALSE(BuildRequestHead(HeadKind::kStandard, "GET / HTTP/1.1\r\nX-Evil: 1", "10.0.0.1", "abc"));
}

TEST(WebRequest, HostsResolveToIpv4OrNotAtAll) {
  // Leading zeros in dotted text are read as decimal: 001 is 1 and 030 is 30.
  EXPECT_EQ(ResolveDeviceHost("192.168.001.030"), StringToIp("192.168.1.30"));
  // localhost resolves to 127.0.0.1.
  EXPECT_EQ(ResolveDeviceHost("localhost"), 0x7F000001u);
  // An empty label cannot be asked of any name server: it fails at once.
  EXPECT_FALSE(ResolveDeviceHost("no..such..host"));
  EXPECT_FALSE(ResolveDeviceHost(""));
  // No address at all: a connection to it would reach this machine.
  EXPECT_FALSE(ResolveDeviceHost("0.0.0.0"));
  // Zeros in any spelling count as no address.
  EXPECT_FALSE(ResolveDeviceHost("000.0.00.0"));
}

TEST(WebRequest, BodyJoinedToTheStatusPieceIsTaken) {
  Exchange ex;  // not connected: a body already received needs no receive
  std::string body;
  // The body after the blank line is returned as received, trailing CRLF kept, with kOk.
  EXPECT_EQ(ex.ReceiveBody("HTTP/1.1 200 OK\r\n\r\nyear=2026\r\n", &body), Status::kOk);
  EXPECT_EQ(body, "year=2026\r\n");
  // An empty body after the head needs a receive, which fails with kReceive on an unconnected
  // exchange.
  EXPECT_EQ(ex.ReceiveBody("HTTP/1.1 200 OK\r\n\r\n", &body), Status::kReceive);
}

namespace {

class DeviceWeb : public ::testing::Test {
 protected:
  // Starts the device simulator with its web endpoint; a failure ends the test here.
  void SetUp() override { ASSERT_TRUE(devsim::StartWithWeb(sim_, web_)); }

  // One request to the simulator's web port: the status piece and the step
  // that ended the exchange.
  Status Ask(const std::string& host, const std::string& line, const std::string& user, const std::string& password,
             std::string* reply, std::string* body = nullptr, Timeouts timeouts = {}) {
    Exchange ex;
    uint32_t address = 0;
    // The web endpoint listens on the port that DeviceHttpPort derives from the simulator's own
    // port.
    EXPECT_EQ(DeviceHttpPort(sim_.Port()), web_.Port());
    // Connect resolves the host and fills address with the IPv4 address it reached, used below as
    // the Host header.
    Status s = ex.Connect(host, DeviceHttpPort(sim_.Port()), timeouts, &address);
    if (s != Status::kOk) return s;
    auto head = BuildRequestHead(HeadKind::kClient, line, IpToString(address), DeviceCredential(user, password));
    // A head that cannot be built is reported as a send failure.
    if (!head) return Status::kSend;
    if ((s = ex.Send(*head)) != Status::kOk) return s;
    // Without a body pointer the status piece alone is the answer.
    if ((s = ex.Receive(reply)) != Status::kOk || !body) return s;
    return ex.ReceiveBody(*reply, body);
  }

  devsim::DevSim sim_;
  // Constructed after sim_, which it refers to.
  devsim::WebEndpoint web_{sim_};
};

}  // namespace

TEST_F(DeviceWeb, AnswersByCredentialAndFault) {
  struct Case {
    devsim::WebFault fault;
    const char* password;
    Status status;
    const char* replyStart;
  } cases[] = {
      {devsim::WebFault::kNone, "12345", Status::kOk, "HTTP/1.1 200 OK\r\n"},
      {devsim::WebFault::kNone, "wrong", Status::kOk, "HTTP/1.1 401 Unauthorized\r\n"},
      {devsim::WebFault::kCloseWithoutReply, "12345", Status::kClosed, ""},
      {devsim::WebFault::kSilent, "12345", Status::kReceive, ""},
  };
  // Only the silent device's wait ends by the receive time-out, so only it
  // gets a short one: one that answers may take longer on a busy machine.
  Timeouts quick;
  quick.receiveMs = 200;
  // A wrong password still completes with kOk because the device answers with a 401, while the
  // closed and silent faults end at kClosed and kReceive.
  for (const Case& c : cases) {
    web_.SetFault(c.fault);
    std::string reply;
    EXPECT_EQ(Ask("127.0.0.1", "GET /goform/date_time?cmd=set&year=2026 HTTP/1.1", "admin", c.password, &reply, nullptr,
                  c.fault == devsim::WebFault::kSilent ? quick : Timeouts{}),
              c.status)
        << c.password;
    // The closed and silent devices leave the reply empty.
    EXPECT_EQ(reply.substr(0, std::string(c.replyStart).size()), c.replyStart);
  }
  // Of the four requests, the simulated date page counts exactly one set.
  EXPECT_EQ(web_.DateTime().Sets(), 1);
}

TEST_F(DeviceWeb, GetSendsStatusAndBodyInTwoPiecesAndNamesResolve) {
  // The simulated clock is fixed so the six fields of the body are known.
  web_.DateTime().SetClock({2026, 3, 5, 7, 8, 9});
  std::string reply, body;
  // The name localhost is resolved before connecting and must reach the simulator on loopback.
  ASSERT_EQ(Ask("localhost", "GET /goform/date_time?cmd=get HTTP/1.1", "admin", "12345", &reply, &body), Status::kOk);
  EXPECT_TRUE(IsOkReply(reply));
  // One key=value line per field, unpadded, each ending in CRLF.
  EXPECT_EQ(body, "year=2026\r\nmonth=3\r\nday=5\r\nhour=7\r\nminute=8\r\nsecond=9\r\n");
  // Waits up to 5000 ms for the endpoint to record the request before it is read.
  ASSERT_TRUE(web_.WaitForRequests(1, 5000));
  // The Host header carries the resolved IPv4 address, not the name that was asked.
  EXPECT_NE(web_.Requests()[0].find("Host: 127.0.0.1\r\n"), std::string::npos);

  // A host that fails to resolve ends the exchange at kResolve, before any connection is made.
  EXPECT_EQ(Ask("no..such..host", "GET /goform/date_time?cmd=get HTTP/1.1", "admin", "12345", &reply),
            Status::kResolve);
  EXPECT_EQ(web_.Requests().size(), 1u);  // the unresolved name reached nobody
}
