// The relay's texts and its key picture rule, without a network; and a
// device's reply among its units, read from a socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "KeyPicture.h"
#include "RelayText.h"
#include "SocketReader.h"

using namespace vimra::castline;

TEST(RelayText, UrlsNameASourceAndATrack) {
  const struct {
    const char* uri;
    bool ok;
    int32_t source;
    int track;
  } cases[] = {
      {"rtsp://10.0.0.1:554/230", true, 230, 0},
      {"rtsp://10.0.0.1:554/234/", true, 234, 0},
      {"rtsp://10.0.0.1/230/trackID=2", true, 230, 2},
      {"rtsp://10.0.0.1/230/trackID=1/", true, 230, 1},
      {"/230", true, 230, 0},
      {"rtsp://10.0.0.1/", false, 0, 0},
      {"rtsp://10.0.0.1/0", false, 0, 0},
      {"rtsp://10.0.0.1/abc", false, 0, 0},
      {"rtsp://10.0.0.1/230/stream1", false, 0, 0},
      {"rtsp://10.0.0.1/99999999999", false, 0, 0},
  };
  for (const auto& c : cases) {
    RelayUrl url;
    EXPECT_EQ(ParseRelayUrl(c.uri, &url), c.ok) << c.uri;
    if (c.ok) {
      EXPECT_EQ(url.source, c.source) << c.uri;
      EXPECT_EQ(url.track, c.track) << c.uri;
    }
  }
}

TEST(RelayText, AQueryWithAQuoteOrACarriageReturnMatchesNothing) {
  auto query = [](const std::string& host, const std::string& password) {
    return "SYSTEM QUERY KEY\nhost:" + host + "\nchannel:5\nrtsp port:554\nuser:admin\npsw:" + password + "\nEND\n";
  };
  RelayQueryText q;
  ASSERT_TRUE(ParseRelayQuery(query("192.168.1.20", "12345"), &q));
  EXPECT_EQ(q.host, "192.168.1.20");
  EXPECT_EQ(q.channel, 5);
  EXPECT_EQ(q.rtspPort, 554);
  EXPECT_EQ(q.user, "admin");
  EXPECT_EQ(q.password, "12345");
  for (const std::string& bad : {query("192.168.1.20\"", "1"), query("a' OR '1'='1", "1"), query("192.168.1.20\r", "1"),
                                 query("192.168.1.20", "12\"34"), std::string("SYSTEM QUERY KEY\nhost:x\nEND\n"),
                                 query("192.168.1.20", "1").substr(0, 40)}) {
    EXPECT_FALSE(ParseRelayQuery(bad, &q)) << bad;
  }
}

TEST(RelayText, TheDevicesDescriptionGoesOnWithTrackControls) {
  const std::string reply =
      "RTSP/1.0 200 OK\r\nCSeq: 2\r\nServer: LumiVarenta Rtsp Server V200R001 704*576*25*2048\r\n"
      "Content-Type: application/sdp\r\n\r\n"
      "v=0\r\ns=Cam\r\na=control:rtsp://10.0.0.9/1\r\n"
      "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:rtsp://10.0.0.9/1/video\r\n"
      "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"
      "m=application 0 RTP/AVP 107\r\na=control:meta\r\n";
  SourceDescription d;
  ASSERT_TRUE(DescriptionFromReply(reply, &d));
  EXPECT_EQ(d.serverLine, "Server: LumiVarenta Rtsp Server V200R001 704*576*25*2048\r\n");
  EXPECT_EQ(d.tracks, 2);
  EXPECT_EQ(d.sdp,
            "v=0\r\ns=Cam\r\n"
            "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n"
            "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:trackID=2\r\n");
  EXPECT_FALSE(DescriptionFromReply("RTSP/1.0 200 OK\r\n\r\nv=0\r\n", &d));
}

TEST(RelayText, ControlMessagesGetTheDevicesChannel) {
  const struct {
    const char* in;
    int64_t channel;
    const char* out;
  } cases[] = {
      {"CMD:PTZ MCTP/1.0\n@234@21@5\nEND\n", 234, "CMD:PTZ MCTP/1.0\n@5@21@5\nEND\n"},
      {"CMD:VCTRL MCTP/1.0 CS\n@2@230@1@2@3@\nEND\n", 230, "CMD:VCTRL MCTP/1.0 CS\n@2@5@1@2@3@\nEND\n"},
      {"CMD:ALARM MCTP/1.0 CS\n@1@2@230\nEND\n", 230, "CMD:ALARM MCTP/1.0 CS\n@1@2@5\nEND\n"},
      {"CMD:TALK MCTP/1.0 CS\n@230@2@\nEND\n", 230, "CMD:TALK MCTP/1.0 CS\n@5@2@\nEND\n"},
      {"CMD:MD MCTP/1.0 CS\n@1@230@0@1@0@0@9@9\n@1@230@1@0@0@0@0@0\nEND\n", 230,
       "CMD:MD MCTP/1.0 CS\n@1@5@0@1@0@0@9@9\n@1@5@1@0@0@0@0@0\nEND\n"},
  };
  for (const auto& c : cases) {
    ControlMessage m;
    ASSERT_TRUE(ParseControlMessage(c.in, &m)) << c.in;
    EXPECT_EQ(MessageChannel(m), c.channel) << c.in;
    SetMessageChannel(&m, 5);
    EXPECT_EQ(FormatControlMessage(m), c.out);
  }
  ControlMessage m;
  EXPECT_FALSE(ParseControlMessage("CMD:PTZ MCTP/1.0\n@234@x@5\nEND\n", &m));
  EXPECT_FALSE(ParseControlMessage("CMD:PTZ MCTP/1.0\n@234@21@5\n", &m));
  // A first line with a control character would reach the device as it came.
  for (const char* in :
       {"CMD:PTZ MCTP/1.0\r\n@234@21@5\nEND\n", "CMD:PTZ MCTP/1.0\rCMD:RING\n@234@21@5\nEND\n",
        "CMD:PTZ\tMCTP/1.0\n@234@21@5\nEND\n", "CMD:ALIVE MCTP/1.0 CS\x7f\nEND\n", "CMD:ALIVE MCTP/1.0 CS\x85\nEND\n"})
    EXPECT_FALSE(ParseControlMessage(in, &m)) << in;
  ASSERT_TRUE(ParseControlMessage("CMD:REBOOT MCTP/1.0\n@1\nEND\n", &m));
  EXPECT_EQ(ChannelField(m.name), -1);
}

TEST(RelayText, KeyPicturesStartWhereADecoderCanBegin) {
  const struct {
    const char* name;
    uint8_t payloadType;
    std::vector<uint8_t> payload;
    bool first;
    bool key;
  } cases[] = {
      {"H.264 parameter set", 96, {0x67, 0x42}, true, true},
      {"H.264 IDR slice", 96, {0x65, 0x88}, false, true},
      {"H.264 P slice", 96, {0x41, 0x9A}, true, false},
      {"FU-A start of an IDR", 96, {0x7C, 0x85, 0x00}, false, true},
      {"FU-A middle of an IDR", 96, {0x7C, 0x05, 0x00}, false, false},
      {"STAP-A with SPS", 96, {0x78, 0x00, 0x02, 0x67, 0x42, 0x00, 0x01, 0x68}, false, true},
      {"JPEG first packet", 26, {0, 0, 0, 0}, true, true},
      {"JPEG later packet", 26, {0, 0, 4, 0}, false, false},
      {"MPEG-4 intra plane", 99, {0, 0, 1, 0xB6, 0x10}, true, true},
      {"MPEG-4 predicted plane", 99, {0, 0, 1, 0xB6, 0x50}, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StartsKeyPicture(c.payloadType, c.payload.data(), c.payload.size(), c.first), c.key) << c.name;

  // CSRC list, extension and padding are stepped over.
  const std::vector<uint8_t> packet = {0xB1, 0xE0, 0,    1, 0, 0, 0, 9, 0, 0,    0,    1, 0xAA, 0xAA, 0xAA,
                                       0xAA, 0xBE, 0xDE, 0, 1, 1, 2, 3, 4, 0x65, 0x88, 0, 0,    3};
  RtpHeader h;
  ASSERT_TRUE(ParseRtpHeader(packet.data(), packet.size(), &h));
  EXPECT_EQ(h.payloadType, 96);
  EXPECT_TRUE(h.marker);
  EXPECT_EQ(h.timestamp, 9u);
  EXPECT_EQ(h.payloadOffset, 24u);
  EXPECT_EQ(h.payloadLength, 2u);
}

// A reply among the units announces its body within its Content-Length
// line; an empty value, or one that is no number, makes the reply broken
// and the stream out of step (a loss), whatever digits follow the head.
TEST(InterleavedReader, AContentLengthIsReadWithinItsOwnLine) {
  const struct {
    std::string reply;
    bool unitAfter;
  } cases[] = {
      {"RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length:\r\n\r\n", false},
      {"RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: \r\nX-Next: 12\r\n\r\n", false},
      {"RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: 4x\r\n\r\nabcd", false},
      {"RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: -1\r\n\r\n", false},
      {"RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: 99999999999999999999999\r\n\r\n", false},
      {"RTSP/1.0 200 OK\r\nCSeq: 3\r\ncontent-length:4\r\n\r\n1234", true},
      {"RTSP/1.0 200 OK\r\nCSeq: 3\r\nContent-Length: 2 \r\n\r\n12", true},
      {"RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n", true},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // Then a unit of digits, and the end.
    const std::string bytes = c.reply + std::string("$\0\0\x03", 4) + "123";
    const bool sent = send(fds[1], bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    close(fds[1]);
    InterleavedReader reader([&](uint8_t* buffer, size_t length) { return recv(fds[0], buffer, length, 0); });
    uint8_t channel = 9;
    const uint8_t* data = nullptr;
    size_t length = 0;
    const bool got = reader.Next(&channel, &data, &length);
    close(fds[0]);
    ASSERT_TRUE(sent);
    EXPECT_EQ(got, c.unitAfter) << c.reply;
    if (got) { EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "123") << c.reply; }
  }
}
