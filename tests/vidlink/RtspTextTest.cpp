/*
 * Unit tests for the RTSP text helpers. Each test walks a table of replies or inputs, passes each
 * row to one parser or formatter, and checks the fields it returns; the row text is streamed into
 * the failure message so a failing row can be identified. Digest answers are checked against
 * hashes computed here with Qt's MD5, so expected values come from a second implementation rather
 * than from the code under test. The tests share no state. Output buffers are sized to the limits
 * the parsers are expected to keep: 65 bytes for realm and nonce, 64 for session ids, and
 * kHostFieldMax + 1 for hosts.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <cstring>
#include <string>

#include "ClientContext.h"
#include "RtspText.h"

using namespace vimra::vidlink;

namespace {

// Returns the lower-case 32-character hex MD5 of the raw bytes of s, so non-ASCII input such as
// the UTF-8 password below is hashed byte for byte.
std::string QtMd5(const std::string& s) {
  return QCryptographicHash::hash(QByteArray::fromStdString(s), QCryptographicHash::Md5).toHex().toStdString();
}

}  // namespace

// After one fixed answer, each row rebuilds the no-qop digest here and compares it with the
// library's result. The rows cover all-empty fields, a password with multi-byte UTF-8, and a
// 64-character nonce.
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
  // The expected answer is MD5(MD5(user:realm:password):nonce:MD5(method:uri)), with every field
  // joined by a single colon and each inner hash in hex.
  for (const auto& c : cases) {
    const std::string expected = QtMd5(QtMd5(std::string(c.user) + ":" + c.realm + ":" + c.password) + ":" + c.nonce +
                                       ":" + QtMd5(std::string(c.method) + ":" + c.uri));
    // Each row uses a different method, so streaming the method names the failing row.
    EXPECT_EQ(DigestResponse(c.user, c.realm, c.password, c.nonce, c.method, c.uri), expected) << c.method;
  }
}

// This overload takes a nonce count and a client nonce, which switches the answer to the qop=auth
// form.
TEST(RtspText, DigestWithQopAndBasicCredentials) {
  // The worked example of RFC 2617 section 3.5.
  EXPECT_EQ(DigestResponse("Mufasa", "testrealm@host.com", "Circle Of Life", "dcd98b7102dd2f0e8b11d0f600bfb0c093",
                           "GET", "/dir/index.html", 1, "0a4f113b"),
            "6629fae49393a05397450978507c4ef1");
  // The nonce count 0x1f must appear as eight zero-padded lower-case hex digits, "0000001f",
  // followed by the client nonce and the literal "auth".
  EXPECT_EQ(DigestResponse("admin", "r", "12345", "n", "PLAY", "rtsp://h/1", 0x1f, "c"),
            QtMd5(QtMd5("admin:r:12345") + ":n:0000001f:c:auth:" + QtMd5("PLAY:rtsp://h/1")));
  // The example of RFC 7617 section 2.
  EXPECT_EQ(BasicCredentials("Aladdin", "open sesame"), "QWgmTVQrizupeAZnTFYvy4DjXS==");
  // Empty user and password still encode the colon separator, so the result is never an empty
  // string.
  EXPECT_EQ(BasicCredentials("", ""), "Og==");
}

// Runs each reply through both banner parsers: the versioned form, which has a version token
// before the numbers, and the older form, which does not. Numbers are expected only when every
// size is in range and all four are present; the versioned parser also reports whether the banner
// itself was seen.
TEST(RtspText, Banners) {
  const struct {
    const char* reply;
    bool seen;
    bool versionedNumbers;
    bool olderNumbers;
    // The defaults let rows without numbers leave these fields out. They are compared only when
    // one of the parsers returns true.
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
    // The length is the text without its terminator. The rows that end mid-banner therefore check
    // that the parsers stop at len.
    const size_t len = std::strlen(c.reply);
    // Starting from the opposite of the expected value means a row can only pass if the parser
    // writes seen itself.
    bool seen = !c.seen;
    BannerValues v;
    EXPECT_EQ(ParseVersionedBanner(c.reply, len, &seen, &v), c.versionedNumbers) << c.reply;
    EXPECT_EQ(seen, c.seen) << c.reply;
    BannerValues older;
    EXPECT_EQ(ParseOlderBanner(c.reply, len, &older), c.olderNumbers) << c.reply;
    if (c.versionedNumbers || c.olderNumbers) {
      // No row expects both parsers to succeed, so the versioned result is used when it is
      // expected and the older one otherwise.
      const BannerValues& got = c.versionedNumbers ? v : older;
      EXPECT_EQ(got.width, c.width);
      EXPECT_EQ(got.height, c.height);
      EXPECT_EQ(got.frameRate, c.fps);
      EXPECT_EQ(got.kbps, c.kbps);
    }
  }
}

// ParseChallenge sorts the WWW-Authenticate headers into a Challenge value. For Digest, it copies
// realm and nonce into caller buffers and fills qop and opaque into DigestExtras; a Digest header
// missing either realm or nonce counts as malformed.
TEST(RtspText, DigestChallenges) {
  // 80 characters is over the 64-character cut, so the last row overflows both realm and nonce.
  const std::string longRealm(80, 'r');
  const struct {
    std::string reply;
    Challenge result;
    // Empty defaults let rows that are not Digest give only the reply and the expected result.
    std::string realm = "", nonce = "";
    bool qop = false;
    std::string opaque = "";
  } cases[] = {
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"LumiVarenta\", "
       "nonce=\"a1b2c3\"\r\n\r\n",
       Challenge::kDigest, "LumiVarenta", "a1b2c3"},
      {"RTSP/1.0 401 Unauthorized\r\nCSeq: 1\r\n\r\n", Challenge::kMalformed},
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n", Challenge::kBasic},
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Bearer\r\n\r\n", Challenge::kNoDigest},
      // Digest is taken before Basic, in whichever order they come.
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"b\"\r\nWWW-Authenticate: Digest "
       "realm=\"d\", nonce=\"n1\"\r\n\r\n",
       Challenge::kDigest, "d", "n1"},
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth,auth-int\", "
       "opaque=\"5ccc\"\r\n\r\n",
       Challenge::kDigest, "r", "n", true, "5ccc"},
      {"RTSP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"\r\n\r\n",
       Challenge::kDigest, "r", "n"},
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
    // 64 characters plus the terminator, matching the cut checked in the last row.
    char realm[65], nonce[65];
    DigestExtras extras;
    EXPECT_EQ(ParseChallenge(c.reply.c_str(), c.reply.size(), realm, nonce, &extras), c.result) << c.reply;
    // Realm and nonce are compared only for a Digest result, because otherwise these uninitialised
    // buffers may hold nothing written.
    if (c.result == Challenge::kDigest) {
      EXPECT_EQ(realm, c.realm);
      EXPECT_EQ(nonce, c.nonce);
      // qopAuth is expected true only when the qop list offers plain "auth"; a list holding only
      // "auth-int" leaves it false.
      EXPECT_EQ(extras.qopAuth, c.qop) << c.reply;
      EXPECT_EQ(extras.opaque, c.opaque) << c.reply;
    }
  }
}

// ParseDescription on bare SDP fragments. Track ids come from "a=control:trackID=N" as single
// characters, the video payload type comes from an rtpmap line, and the audio codec is a number
// chosen by the first matching encoding name in the parser's own order. A description with no
// match yields payload 96 and codec 2, as the last row shows.
TEST(RtspText, StreamDescriptions) {
  const struct {
    const char* sdp;
    char video, audio;
    // The rtpmap rows with G726 carry payload 97, yet 96 is expected, so an audio rtpmap does not
    // set the video payload type.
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
    // The length excludes the terminator, so the cut-off trackID row ends exactly at len.
    const StreamDescription d = ParseDescription(c.sdp, std::strlen(c.sdp));
    EXPECT_EQ(d.videoTrack, c.video) << c.sdp;
    EXPECT_EQ(d.audioTrack, c.audio) << c.sdp;
    EXPECT_EQ(d.videoPayloadType, c.payload) << c.sdp;
    EXPECT_EQ(d.audioCodec, c.codec) << c.sdp;
  }
}

// Full DESCRIBE replies. hasVideo and hasAudio come from the m= sections, each control string
// belongs to the section it follows, and the base comes from Content-Base or Content-Location. The
// SPS is taken from the first sprop-parameter-sets entry. The single-character track ids are
// filled only for the "trackID=N" form with one digit.
TEST(RtspText, StandardStreamDescriptions) {
  // Built with an explicit length so the bytes are taken as binary. Encoding them with Qt's base64
  // means the expected SPS does not depend on the parser's decoder.
  const std::string sps("\x67\x42\xc0\x1e\x95\xa0", 6);
  const std::string sprop = QByteArray::fromStdString(sps).toBase64().toStdString();
  // Shared status and headers for the first two rows; the blank line that ends the headers is
  // added per row.
  const std::string head = "RTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Base: rtsp://cam/live/\r\n";
  const struct {
    std::string reply;
    bool video, audio;
    std::string videoControl, audioControl, base;
    char videoTrack = 0, audioTrack = 0;
    std::string sps = "";
  } cases[] = {
      {head +
           "\r\nv=0\r\na=control:*\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
           "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=" +
           sprop +
           ",aM48gA==;profile-level-id=42c01e\r\na=control:stream=0\r\nm=audio 0 RTP/AVP 0\r\n"
           "a=control:stream=1\r\n",
       true, true, "stream=0", "stream=1", "rtsp://cam/live/", 0, 0, sps},
      // Audio first, absolute controls, two-digit ids, a data track between.
      {head + "\r\nm=audio 0 RTP/AVP 8\r\na=control:rtsp://cam/live/trackID=12\r\n"
              "m=application 0 RTP/AVP 107\r\na=control:trackID=5\r\nm=video 0 RTP/AVP 96\r\n"
              "a=control:rtsp://cam/live/trackID=11\r\n",
       true, true, "rtsp://cam/live/trackID=11", "rtsp://cam/live/trackID=12", "rtsp://cam/live/"},
      // The suite's own description: the one-character ids as before.
      {"RTSP/1.0 200 OK\r\nContent-Location: rtsp://h/1/\r\n\r\nm=video 0 RTP/AVP 96\r\na=control:trackID=1\r\n"
       "m=audio 0 RTP/AVP 0\r\na=control:trackID=2\r\n",
       true, true, "trackID=1", "trackID=2", "rtsp://h/1/", '1', '2'},
      // A video section without a control; no audio.
      {"RTSP/1.0 200 OK\r\n\r\nm=video 0 RTP/AVP 26\r\n", true, false, "", "", ""},
      {"RTSP/1.0 200 OK\r\n\r\nm=audio 0 RTP/AVP 0\r\na=control:a\r\n", false, true, "", "a", ""},
  };
  for (const auto& c : cases) {
    // size() is passed because the SDP text here is a std::string.
    const StreamDescription d = ParseDescription(c.reply.c_str(), c.reply.size());
    EXPECT_EQ(d.hasVideo, c.video) << c.reply;
    EXPECT_EQ(d.hasAudio, c.audio) << c.reply;
    EXPECT_EQ(d.videoControl, c.videoControl) << c.reply;
    EXPECT_EQ(d.audioControl, c.audioControl) << c.reply;
    EXPECT_EQ(d.base, c.base) << c.reply;
    EXPECT_EQ(d.videoTrack, c.videoTrack) << c.reply;
    EXPECT_EQ(d.audioTrack, c.audioTrack) << c.reply;
    EXPECT_EQ(d.sps, c.sps) << c.reply;
  }
}

// ParseSessionHeader copies the session id up to its first ';' and reads an optional timeout. It
// fails on an empty, over-long or non-printable id, on a missing header, and on a Session line
// that appears only after the blank line.
TEST(RtspText, SessionIds) {
  const struct {
    std::string reply;
    bool ok;
    std::string id = "";
    // 60 is the timeout expected whenever the reply gives none, or gives one that is zero or not
    // all digits.
    int32_t timeout = 60;
  } cases[] = {
      {"RTSP/1.0 200 OK\r\nSession: 12345678;timeout=60\r\n", true, "12345678", 60},
      // Digits are not cut; letters, "+" and "-" are the server's too.
      {"RTSP/1.0 200 OK\r\nSession: " + std::string(40, '7') + "\r\n", true, std::string(40, '7')},
      {"RTSP/1.0 200 OK\r\nSession: 5A3f-x+Qz9;timeout=4\r\nCSeq: 3\r\n", true, "5A3f-x+Qz9", 4},
      {"RTSP/1.0 200 OK\r\nsession:abc ; timeout = 30\r\n\r\n", true, "abc", 30},
      {"RTSP/1.0 200 OK\r\nSession: " + std::string(63, 'k') + "\r\n", true, std::string(63, 'k')},
      // A time-out that makes no sense leaves the default.
      {"RTSP/1.0 200 OK\r\nSession: abc;timeout=0\r\n", true, "abc", 60},
      {"RTSP/1.0 200 OK\r\nSession: abc;timeout=9x\r\n", true, "abc", 60},
      // Too long, or not printable: it could not be sent back as it is.
      {"RTSP/1.0 200 OK\r\nSession: " + std::string(64, 'k') + "\r\n", false},
      {"RTSP/1.0 200 OK\r\nSession: ab\x01"
       "cd\r\n",
       false},
      {"RTSP/1.0 200 OK\r\nSession: ;timeout=5\r\n", false},
      {"RTSP/1.0 200 OK\r\nSession:", false},
      {"RTSP/1.0 200 OK\r\n", false},
      // Only header lines count.
      {"RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\nSession: 1\r\n", false},
  };
  for (const auto& c : cases) {
    // 63 characters plus the terminator; the 64-character row is rejected rather than cut.
    char id[64];
    // Starting at 0 means rows that expect 60 pass only if the parser writes the default itself.
    int32_t timeout = 0;
    EXPECT_EQ(ParseSessionHeader(c.reply.c_str(), c.reply.size(), id, &timeout), c.ok) << c.reply;
    if (c.ok) {
      EXPECT_EQ(id, c.id) << c.reply;
      EXPECT_EQ(timeout, c.timeout) << c.reply;
    }
  }
}

// TrackUrl builds the URL for a track's SETUP from the request URL, the description's base and the
// track's control string.
TEST(RtspText, TrackUrls) {
  // In most rows this request URL differs from the base. That shows "trackID=N" controls and
  // base-less rows are resolved against the request, while other relative controls use the base.
  const std::string request = "rtsp://10.0.0.5:554/1";
  const struct {
    std::string base;
    std::string control;
    std::string url;
  } cases[] = {
      // The suite's devices: the request URL and "/trackID=N", whatever the base.
      {"", "trackID=1", "rtsp://10.0.0.5:554/1/trackID=1"},
      {"rtsp://10.0.0.5:554/1/", "trackID=12", "rtsp://10.0.0.5:554/1/trackID=12"},
      {"rtsp://192.168.1.9/live/", "trackID=2", "rtsp://10.0.0.5:554/1/trackID=2"},
      // Relative controls against the base, as RFC 3986 merges them.
      {"rtsp://10.0.0.5:554/1/", "stream=0", "rtsp://10.0.0.5:554/1/stream=0"},
      {"rtsp://cam/media/video.sdp", "track1", "rtsp://cam/media/track1"},
      {"rtsp://cam:8554/a/b/?x=1", "streamid=0", "rtsp://cam:8554/a/b/streamid=0"},
      {"rtsp://cam:8554", "track2", "rtsp://cam:8554/track2"},
      {"rtsp://cam:8554/a/b/", "/other/track3", "rtsp://cam:8554/other/track3"},
      // Without a base the request URL is the stream's folder.
      {"", "stream=1", "rtsp://10.0.0.5:554/1/stream=1"},
      // Absolute controls stand as they are; "*" and none name the base.
      {"rtsp://10.0.0.5:554/1/", "rtsp://10.0.0.5:554/1/trackID=1", "rtsp://10.0.0.5:554/1/trackID=1"},
      {"rtsp://10.0.0.5:554/1/", "RTSP://other:554/x", "RTSP://other:554/x"},
      {"rtsp://10.0.0.5:554/1/", "*", "rtsp://10.0.0.5:554/1/"},
      {"", "", request},
  };
  // The base and control are streamed on failure because several rows share the same control.
  for (const auto& c : cases) EXPECT_EQ(TrackUrl(request, c.base, c.control), c.url) << c.base << " + " << c.control;
}

// ParseTransport reports interleaved channels and server ports, with -1 for absent or unreadable
// values. A single value n implies n + 1 for RTCP: interleaved=4 gives 4 and 5, and
// server_port=7000 gives 7000 and 7001.
TEST(RtspText, TransportRepliesAndMethodLists) {
  const struct {
    const char* reply;
    int32_t rtp, rtcp, serverRtp, serverRtcp;
  } cases[] = {
      {"RTSP/1.0 200 OK\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n", 0, 1, -1, -1},
      {"RTSP/1.0 200 OK\r\ntransport: RTP/AVP/TCP;unicast;interleaved=6-7;ssrc=1A2B3C4D;mode=\"PLAY\"\r\n", 6, 7, -1,
       -1},
      {"RTSP/1.0 200 OK\r\nTransport: RTP/AVP/TCP;interleaved=4\r\n", 4, 5, -1, -1},
      {"RTSP/1.0 200 OK\r\nTransport: RTP/AVP;unicast;client_port=1600-1601;server_port=6970-6971\r\n", -1, -1, 6970,
       6971},
      {"RTSP/1.0 200 OK\r\nTransport: RTP/AVP;unicast;server_port=7000\r\n", -1, -1, 7000, 7001},
      // Out of range or unreadable: as if not given.
      {"RTSP/1.0 200 OK\r\nTransport: RTP/AVP/TCP;interleaved=300-301;server_port=x-y\r\n", -1, -1, -1, -1},
      {"RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n", -1, -1, -1, -1},
  };
  for (const auto& c : cases) {
    const TransportReply t = ParseTransport(c.reply, std::strlen(c.reply));
    EXPECT_EQ(t.rtpChannel, c.rtp) << c.reply;
    EXPECT_EQ(t.rtcpChannel, c.rtcp) << c.reply;
    EXPECT_EQ(t.serverRtpPort, c.serverRtp) << c.reply;
    EXPECT_EQ(t.serverRtcpPort, c.serverRtcp) << c.reply;
  }

  // ListsMethod matches a whole method name in the Public header, so SET_PARAMETER is not found
  // here.
  const char* options = "RTSP/1.0 200 OK\r\nCSeq: 1\r\nPublic: OPTIONS, DESCRIBE, SETUP, GET_PARAMETER\r\n\r\n";
  EXPECT_TRUE(ListsMethod(options, std::strlen(options), "GET_PARAMETER"));
  EXPECT_FALSE(ListsMethod(options, std::strlen(options), "SET_PARAMETER"));
  // The Public line sits after the blank line, in the body, and must not count.
  const char* body = "RTSP/1.0 200 OK\r\nContent-Length: 30\r\n\r\nPublic: GET_PARAMETER, OPTIONS";
  EXPECT_FALSE(ListsMethod(body, std::strlen(body), "GET_PARAMETER"));
}

// ReplyLength is the header size plus Content-Length, and 0 while the headers are incomplete. In
// the second row the headers take 39 bytes, plus 10 gives 49, which is more than the 44 bytes
// received. A negative Content-Length adds nothing. ReplyStatus is 0 for a non-RTSP or truncated
// status line.
TEST(RtspText, ReplyLengthsAndStatus) {
  const struct {
    std::string reply;
    size_t length;
    int status;
  } cases[] = {
      {"RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\n", 28, 200},
      {"RTSP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nv=0\r\n", 49, 200},
      {"RTSP/1.0 454 Session Not Found\r\nCSeq: 4", 0, 454},
      {"RTSP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n", 39, 200},
      {"HTTP/1.1 200 OK\r\n\r\n", 19, 0},
      {"RTSP/1.0 2", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplyLength(c.reply.c_str(), c.reply.size()), c.length) << c.reply;
    EXPECT_EQ(ReplyStatus(c.reply.c_str(), c.reply.size()), c.status) << c.reply;
  }
  const std::string reply = "RTSP/1.0 503 Service Unavailable\r\nCSeq: 2\r\n\r\n";
  EXPECT_EQ(StatusLine(reply.c_str(), reply.size()), "RTSP/1.0 503 Service Unavailable");
  // The status line ends at CRLF, and a lone CR and the escape byte are each replaced by '?', so a
  // reply cannot inject control bytes into what is shown.
  const std::string hostile = "RTSP/1.0 500 a\rb\x1b[2J\r\n";
  EXPECT_EQ(StatusLine(hostile.c_str(), hostile.size()), "RTSP/1.0 500 a?b?[2J");
}

// ParseRelayReply takes the channel from a "channel:" line of a reply whose first line is "SYSTEM
// OK". It returns -1 if that line has no closing newline, if it is empty, or if the number
// overflows; 0 is a valid channel.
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

// The split is at the last colon, so "a:b:65535" keeps "a:b" as the host. Without a colon the port
// is 554. A port must be all digits in 1..65535, and an empty host or port is rejected.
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
    // kHostFieldMax characters plus the terminator.
    char host[kHostFieldMax + 1];
    uint16_t port = 0;
    EXPECT_EQ(SplitHostField(c.field, host, &port), c.ok) << c.field;
    if (c.ok) {
      EXPECT_STREQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
}
