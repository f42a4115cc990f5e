#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <cstring>
#include <string>

#include "ClientContext.h"
#include "RtspText.h"

using namespace vimra::vidlink;

namespace {

std::string QtMd5(const std::string& s) {
  return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Md5).toHex().toStdString();
}

}  // namespace

TEST(RtspText, DigestResponseMatchesAnIndependentMd5) {
  EXPECT_EQ(DigestResponse("admin", "LumiVarenta", "12345", "a1b2c3", "DESCRIBE", "rtsp://127.0.0.1:554/1"),
            "c9d6b7483d72ba958a5e185be653ca19");
  const struct {
    const char* user;
    const char* realm;
    const char* password;
    const char* nonce;
    const char* method;
    const char* uri;
  } cases[] = {
      {"admin", "LumiVarenta", "12345", "a1b2c3", "SETUP", "rtsp://127.0.0.1:554/1"},
      {"", "", "", "", "PLAY", ""},
      {"u", "r", "p\xc3\xa4", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", "TEARDOWN",
       "rtsp://10.0.0.1:40000/16"},
  };
  for (const auto& c : cases) {
    const std::string expected = QtMd5(QtMd5(std::string(c.user) + ":" + c.realm + ":" + c.password) + ":" + c.nonce +
                                       ":" + QtMd5(std::string(c.method) + ":" + c.uri));
    EXPECT_EQ(DigestResponse(c.user, c.realm, c.password, c.nonce, c.method, c.uri), expected) << c.method;
  }
}

TEST(RtspText, Banners) {
  const struct {
    const char* reply;
    bool seen;
    bool versionedNumbers;
    bool olderNumbers;
    int width = 0, height = 0, fps = 0, kbps = 0;
  } cases[] = {
      {"RTSP/1.0 200 OK\r\nServer: LumiVarenta Rtsp Server V200R001 720*576*25*2048\r\n\r\n", true, true, false, 720,
       576, 25, 2048},
      {"RTSP/1.0 200 OK\r\nServer: LumiVarenta Rtsp Server 352*288*15*512\r\n\r\n", false, false, true, 352, 288, 15,
       512},
      // The banner without numbers, or ending the reply: seen, nothing read
      // beyond what was received.
      {"RTSP/1.0 401 Unauthorized\r\nServer: LumiVarenta Rtsp Server V200R001\r\n\r\n", true, false, false},
      {"RTSP/1.0 200 OK\r\nServer: LumiVarenta Rtsp Server V200R001", true, false, false},
      // Sizes from the network outside 16..4096 are not taken.
      {"x\r\nServer: LumiVarenta Rtsp Server V200R001 9999*576*25*2048\r\n", true, false, false},
      {"x\r\nServer: LumiVarenta Rtsp Server 720*8*25*2048\r\n", false, false, false},
      {"x\r\nServer: LumiVarenta Rtsp Server 720*576*25\r\n", false, false, false},
      {"x\r\nServer: Other 720*576*25*2048\r\n", false, false, false},
  };
  for (const auto& c : cases) {
    const size_t len = std::strlen(c.reply);
    bool seen = !c.seen;
    BannerValues v;
    EXPECT_EQ(ParseVersionedBanner(c.reply, len, &seen, &v), c.versionedNumbers) << c.reply;
    EXPECT_EQ(seen, c.seen) << c.reply;
    BannerValues older;
    EXPECT_EQ(ParseOlderBanner(c.reply, len, &older), c.olderNumbers) << c.reply;
    if (c.versionedNumbers || c.olderNumbers) {
      const BannerValues& got = c.versionedNumbers ? v : older;
      EXPECT_EQ(got.width, c.width);
      EXPECT_EQ(got.height, c.height);
      EXPECT_EQ(got.frameRate, c.fps);
      EXPECT_EQ(got.kbps, c.kbps);
    }
  }
}

TEST(RtspText, DigestChallenges) {
  const std::string longRealm(80, 'r');
  const struct {
    std::string reply;
    Challenge result;
    std::string realm = "", nonce = "";
  } cases[] = {
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"LumiVarenta\", "
       "nonce=\"a1b2c3\"\r\n\r\n",
       Challenge::kDigest, "LumiVarenta", "a1b2c3"},
      {"RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\n\r\n", Challenge::kMalformed},
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n", Challenge::kNoDigest},
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest nonce=\"n\"\r\n\r\n", Challenge::kMalformed},
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\"\r\n\r\n", Challenge::kMalformed},
      // The header ending the reply: the offset past it stays inside.
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate:", Challenge::kNoDigest},
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest", Challenge::kMalformed},
      // Realm and nonce are cut to 64 characters.
      {"401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"" + longRealm + "\", nonce=\"" + longRealm + "\"\r\n",
       Challenge::kDigest, longRealm.substr(0, 64), longRealm.substr(0, 64)},
  };
  for (const auto& c : cases) {
    char realm[65], nonce[65];
    EXPECT_EQ(ParseChallenge(c.reply.c_str(), c.reply.size(), realm, nonce), c.result) << c.reply;
    if (c.result == Challenge::kDigest) {
      EXPECT_EQ(realm, c.realm);
      EXPECT_EQ(nonce, c.nonce);
    }
  }
}

TEST(RtspText, StreamDescriptions) {
  const struct {
    const char* sdp;
    char video, audio;
    uint8_t payload, codec;
  } cases[] = {
      {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n"
       "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:trackID=2\r\n",
       '1', '2', 96, 2},
      {"a=rtpmap:26 JPEG/90000\r\na=control:trackID=3\r\n", '3', 0, 26, 2},
      {"a=rtpmap:99 MP4V-ES/90000\r\na=control:trackID=1\r\na=rtpmap:8 PCMA/8000\r\n"
       "a=control:trackID=2\r\n",
       '1', '2', 99, 1},
      {"a=rtpmap:97 G726-16/8000\r\n", 0, 0, 96, 4},
      {"a=rtpmap:97 G726-24/8000\r\n", 0, 0, 96, 5},
      {"a=rtpmap:97 G726-32/8000\r\n", 0, 0, 96, 6},
      {"a=rtpmap:97 G726-40/8000\r\n", 0, 0, 96, 7},
      // The first match in the order of the list decides.
      {"a=rtpmap:8 PCMA/8000\r\na=rtpmap:97 G726-40/8000\r\n", 0, 0, 96, 7},
      // A track id cut off at the end of the reply is absent.
      {"a=control:trackID=", 0, 0, 96, 2},
  };
  for (const auto& c : cases) {
    const StreamDescription d = ParseDescription(c.sdp, std::strlen(c.sdp));
    EXPECT_EQ(d.videoTrack, c.video) << c.sdp;
    EXPECT_EQ(d.audioTrack, c.audio) << c.sdp;
    EXPECT_EQ(d.videoPayloadType, c.payload) << c.sdp;
    EXPECT_EQ(d.audioCodec, c.codec) << c.sdp;
  }
}

TEST(RtspText, SessionIds) {
  const struct {
    std::string reply;
    std::string id;
  } cases[] = {
      {"RTSP/1.0 200 OK\r\nSession: 12345678;timeout=60\r\n", "12345678"},
      {"RTSP/1.0 200 OK\r\nSession: " + std::string(40, '7') + "\r\n", std::string(31, '7')},
      {"RTSP/1.0 200 OK\r\nSession: abc\r\n", ""},
      {"RTSP/1.0 200 OK\r\nSession:", ""},
      {"RTSP/1.0 200 OK\r\n", ""},
  };
  for (const auto& c : cases) {
    char id[32];
    ParseSessionId(c.reply.c_str(), c.reply.size(), id);
    EXPECT_EQ(id, c.id) << c.reply;
  }
}

TEST(RtspText, RelayReplies) {
  const struct {
    const char* reply;
    int32_t channel;
  } cases[] = {
      {"SYSTEM OK\nchannel:3\n", 3},
      {"SYSTEM OK\nchannel:3", -1},
      {"SYSTEM OK\nchannel:0\n", 0},
      {"SYSTEM OK\nhost:x\nchannel:12\nEND\n", 12},
      {"SYSTEM ERROR\nchannel:3\n", -1},
      {"SYSTEM OK\n", -1},
      {"SYSTEM OK\nchannel:\n3\n", -1},
      {"SYSTEM OK\nchannel:99999999999\n", -1},
      {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseRelayReply(c.reply), c.channel) << c.reply;
}

TEST(RtspText, HostFieldSplitsAtTheLastColon) {
  const struct {
    const char* field;
    bool ok;
    const char* host = "";
    uint16_t port = 0;
  } cases[] = {
      {"192.168.1.10:8554", true, "192.168.1.10", 8554},
      {"camera.local", true, "camera.local", 554},
      {"10.0.0.1:40000", true, "10.0.0.1", 40000},
      {"a:b:65535", true, "a:b", 65535},
      {"cam:", false},
      {"cam:0", false},
      {"cam:65536", false},
      {"cam:12ab", false},
      {":554", false},
      {"", false},
  };
  for (const auto& c : cases) {
    char host[kHostFieldMax + 1];
    uint16_t port = 0;
    EXPECT_EQ(SplitHostField(c.field, host, &port), c.ok) << c.field;
    if (c.ok) {
      EXPECT_STREQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}
