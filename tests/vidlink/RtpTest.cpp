// The pieces of RTP reception without a network: the reorder store and its
// sequencing, the rebuilt JPEG header, and the depacketiser's frames and
// record writes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "ClientFixture.h"
#include "Clock.h"
#include "DiagLog.h"
#include "IRecord.h"
#include "H264Sps.h"
#include "JpegHeader.h"
#include "MediaSamples.h"
#include "RtpPackets.h"
#include "RtcpReport.h"
#include "RtpSequencer.h"
#include "RtpVideoAssembler.h"
#include "VideoDelivery.h"
#include "AudioDelivery.h"
#include "VoiceEngine.h"
#include "TestSupport.h"

using namespace vimra::vidlink;
using vimra::test::NotifyLog;
using vimra::test::TapConduit;

namespace {

std::string Rtp(uint16_t sequence, uint32_t timestamp, const std::string& payload, bool marker = false,
                uint8_t payloadType = 96) {
  std::string p(12, '\0');
  p[0] = static_cast<char>(0x80);
  p[1] = static_cast<char>((marker ? 0x80 : 0) | payloadType);
  vimra::PutBe16(reinterpret_cast<uint8_t*>(&p[2]), sequence);
  vimra::PutBe32(reinterpret_cast<uint8_t*>(&p[4]), timestamp);
  return p + payload;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// What a sender may put around the payload of an RTP packet.
struct HeaderExtras {
  int csrcs = 0;    // contributing sources, 4 bytes each
  int words = -1;   // a header extension of this many words; -1: none
  int padding = 0;  // bytes of padding, the count in the last; 0: none
};

std::string WithExtras(const std::string& plain, const HeaderExtras& x) {
  std::string p = plain.substr(0, 12);
  p[0] = static_cast<char>(0x80 | (x.padding > 0 ? 0x20 : 0) | (x.words >= 0 ? 0x10 : 0) | x.csrcs);
  p += std::string(4 * static_cast<size_t>(x.csrcs), 'C');
  if (x.words >= 0) {
    p += std::string("\xBE\xDE\0", 3) + static_cast<char>(x.words);
    p += std::string(4 * static_cast<size_t>(x.words), 'X');
  }
  p += plain.substr(12);
  if (x.padding > 0) p += std::string(static_cast<size_t>(x.padding - 1), 'P') + static_cast<char>(x.padding);
  return p;
}

// Keeps the order in which packets came out and what was asked for again.
class SequenceLog : public RtpSequencer::Sink {
 public:
  void ProcessPacket(const uint8_t* packet, int32_t) override { processed.push_back(vimra::GetBe16(packet + 2)); }
  void RequestRetransmission(uint16_t sequence) override { requested.push_back(sequence); }
  std::vector<int> processed;
  std::vector<int> requested;
};

std::vector<int> Range(int from, int to) {  // inclusive, wrapping at 65536
  std::vector<int> out;
  for (int s = from;; s = (s + 1) & 0xFFFF) {
    out.push_back(s);
    if (s == to) break;
  }
  return out;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An IRecord that runs a normal record with its header written from the
// first key frame on, and keeps what is written.
class FakeRecorder : public IRecord {
 public:
  int32_t IsRecording() override { return on ? 1 : 0; }
  int32_t IsAlarmRecording() override { return 0; }
  void LockRecord() override { ++locks; }
  void UnlockRecord() override {}
  int32_t WriteRecord(const void* data, int32_t length) override {
    bytes.append(static_cast<const char*>(data), static_cast<size_t>(length));
    return 1;
  }
  int32_t AddRecordIndex(uint32_t tick) override {
    index.push_back({bytes.size(), tick});
    return 1;
  }
  int32_t AddAlarmRecordIndex(uint32_t) override { return 1; }
  void LockAlarmRecord() override {}
  void UnlockAlarmRecord() override {}
  int32_t WriteAlarmRecord(const void*, int32_t) override { return 1; }
  int32_t StartRecord() override { return 1; }
  int32_t StopRecord() override {
    on = false;
    ++stops;
    return 1;
  }
  int32_t StartAlarmRecord() override { return 0; }
  int32_t StopAlarmRecord() override { return 1; }
  int32_t IsRecordHeaderWritten() override { return headerWritten ? 1 : 0; }
  void WriteRecordHeader() override { headerWritten = true; }
  int32_t IsAlarmRecordHeaderWritten() override { return 0; }
  void WriteAlarmRecordHeader() override {}

  bool on = true;
  bool headerWritten = false;
  int locks = 0;
  int stops = 0;
  std::string bytes;
  std::vector<std::pair<size_t, uint32_t>> index;  // offset in bytes, tick
};

const std::string kStartCode("\0\0\0\1", 4);
const std::string kSps("\x67\x42\xc0\x1e\x95\xa0", 6);
const std::string kPps("\x68\xce\x3c\x80", 4);

// FU-A packets of a NAL unit in `pieces` parts.
std::vector<std::string> FuA(const std::string& nal, size_t pieces) {
  std::vector<std::string> out;
  const size_t size = (nal.size() - 1 + pieces - 1) / pieces;
  for (size_t pos = 1; pos < nal.size(); pos += size) {
    uint8_t fu = nal[0] & 0x1F;
    if (pos == 1) fu |= 0x80;
    if (pos + size >= nal.size()) fu |= 0x40;
    out.push_back(std::string(1, static_cast<char>((nal[0] & 0xE0) | 28)) + static_cast<char>(fu) +
                  nal.substr(pos, size));
  }
  return out;
}

// An assembler of a client's video: its frames go to a tap conduit and a
// recorder of the test's own.
struct AssemblerFixture {
  explicit AssemblerFixture(RtpVideoAssembler::Rules rules, int32_t capacity = 2 * 1024 * 1024,
                            uint8_t payloadType = 96)
      : buffer(static_cast<size_t>(capacity)),
        delivery(&conduit, &recorder, &ctx),
        assembler(rules, &delivery, ctx.host) {
    ctx.videoPayloadType = payloadType;
    ctx.width = 704;
    ctx.height = 576;
    ctx.self = &ctx;
    ctx.info.userValue = reinterpret_cast<uintptr_t>(&log);
    assembler.Begin(buffer.data(), capacity);
  }
  NotifyLog log;
  ClientContext ctx;
  TapConduit conduit;
  FakeRecorder recorder;
  std::vector<uint8_t> buffer;
  VideoDelivery delivery;
  RtpVideoAssembler assembler;
};

// Feeds payloads as consecutive RTP packets of one timestamp, depacketised
// by the stream's payload type as a receiver does.
class Feeder {
 public:
  explicit Feeder(AssemblerFixture& f, HeaderExtras extras = {}) : f_(f), extras_(extras) {}
  void Frame(const std::vector<std::string>& payloads, uint8_t payloadType = 96) {
    timestamp_ += 3600;
    for (size_t i = 0; i < payloads.size(); ++i) {
      const std::string p =
          WithExtras(Rtp(seq_++, timestamp_, payloads[i], i + 1 == payloads.size(), payloadType), extras_);
      f_.assembler.Process(Bytes(p), static_cast<int32_t>(p.size()), f_.ctx.videoPayloadType);
    }
  }

 private:
  AssemblerFixture& f_;
  HeaderExtras extras_;
  uint16_t seq_ = 1;
  uint32_t timestamp_ = 0;
};

}  // namespace

TEST(RtpSequencer, PutsPacketsBackInOrder) {
  const struct {
    const char* name;
    std::vector<int> arrivals;
    std::vector<int> processed;
    std::vector<int> requested;
  } cases[] = {
      {"one swapped pair", {1, 2, 4, 3}, {1, 2, 3, 4}, {}},
      {"duplicates, before and after", {1, 2, 2, 4, 4, 3, 1, 3}, {1, 2, 3, 4}, {}},
      {"through the wrap", {65534, 65535, 0, 1}, {65534, 65535, 0, 1}, {}},
      {"reordered across the wrap", {65534, 0, 65535, 1}, {65534, 65535, 0, 1}, {}},
      // 65534 is behind 1 by three: a late duplicate, not a packet 65533 ahead.
      {"late packet at the wrap", {65533, 65534, 65535, 0, 1, 65534, 2}, {65533, 65534, 65535, 0, 1, 2}, {}},
      // Ten packets ahead of a gap are still patience.
      {"ten ahead", Join(Join({1}, Range(4, 13)), {2, 3}), Range(1, 13), {}},
      // The eleventh asks for the missing ones among the next (stored / 2).
      {"eleven ahead, two missing", Join(Join({1}, Range(4, 14)), {2, 3}), Range(1, 14), {2, 3}},
      {"eleven ahead at the wrap", Join(Join({65534}, Range(1, 11)), {65535, 0}), Range(65534, 11), {65535, 0}},
      // A full store gives the gap up and goes on at the first stored packet.
      // (with 2 asked for at every eleventh packet ahead).
      {"store full", Join({1}, Range(3, 1026)), Join({1}, Range(3, 1026)), std::vector<int>(93, 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RtpSequencer sequencer;
    ASSERT_TRUE(sequencer.Create());
    SequenceLog log;
    for (int s : c.arrivals) {
      const std::string p = Rtp(static_cast<uint16_t>(s), 0, "x");
      sequencer.Push(Bytes(p), static_cast<int32_t>(p.size()), 0, log);
    }
    EXPECT_EQ(log.processed, c.processed);
    EXPECT_EQ(log.requested, c.requested);
    EXPECT_EQ(sequencer.Stored(), 0u);
  }
}

TEST(RtpSequencer, StartsAfreshWhenNothingNearTheGapCame) {
  RtpSequencer sequencer;
  ASSERT_TRUE(sequencer.Create());
  SequenceLog log;
  auto push = [&](int s) {
    const std::string p = Rtp(static_cast<uint16_t>(s), 0, "x");
    sequencer.Push(Bytes(p), static_cast<int32_t>(p.size()), 0, log);
  };
  push(1);
  // 1024 packets far beyond the 500 numbers after the gap.
  for (int s = 1000; s < 1000 + 1024; ++s) push(s);
  EXPECT_EQ(sequencer.Stored(), 0u);
  push(5000);  // the next packet starts the sequence
  push(5001);
  EXPECT_EQ(log.processed, (std::vector<int>{1, 5000, 5001}));
}

TEST(JpegHeader, RebuildsTheBaselineHeader) {
  const struct {
    uint8_t type, widthCode, heightCode;
    uint16_t restart;
    int32_t length;
    uint8_t sampling;
    int width, height;
  } cases[] = {
      {1, 44, 36, 0, 605, 0x22, 352, 288},
      {0, 44, 36, 0, 605, 0x21, 352, 288},
      {65, 44, 36, 300, 611, 0x22, 352, 288},
      // Type 64 is type 0 with restart markers: 4:2:2 as well.
      {64, 88, 72, 22, 611, 0x21, 704, 576},
      // Widths that do not fit the byte.
      {1, 64, 180, 0, 605, 0x22, 2560, 1440},
      {1, 0, 192, 0, 605, 0x22, 2048, 1536},
  };
  uint8_t luma[64], chroma[64];
  for (int i = 0; i < 64; ++i) {
    luma[i] = static_cast<uint8_t>(i + 1);
    chroma[i] = static_cast<uint8_t>(200 - i);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " width code " << int(c.widthCode));
    uint8_t h[kJpegHeaderWithRestartSize];
    ASSERT_EQ(BuildJpegHeader(h, c.type, c.widthCode, c.heightCode, luma, chroma, c.restart), c.length);
    const std::string s(reinterpret_cast<char*>(h), static_cast<size_t>(c.length));
    EXPECT_EQ(s.substr(0, 7), std::string("\xFF\xD8\xFF\xDB\x00\x43\x00", 7));
    EXPECT_EQ(s.substr(7, 64), std::string(reinterpret_cast<char*>(luma), 64));
    EXPECT_EQ(s.substr(71, 5), std::string("\xFF\xDB\x00\x43\x01", 5));
    EXPECT_EQ(s.substr(76, 64), std::string(reinterpret_cast<char*>(chroma), 64));
    size_t sof = 140;
    if (c.restart) {
      EXPECT_EQ(s.substr(140, 6), std::string("\xFF\xDD\x00\x04", 4) +
                                      std::string(1, static_cast<char>(c.restart >> 8)) +
                                      std::string(1, static_cast<char>(c.restart & 0xFF)));
      sof += 6;
    }
    EXPECT_EQ(s.substr(sof, 5), std::string("\xFF\xC0\x00\x11\x08", 5));
    EXPECT_EQ(vimra::GetBe16(h + sof + 5), c.height);
    EXPECT_EQ(vimra::GetBe16(h + sof + 7), c.width);
    EXPECT_EQ(s.substr(sof + 9, 10), std::string("\x03\x00", 2) + static_cast<char>(c.sampling) +
                                         std::string("\x00\x01\x11\x01\x02\x11\x01", 7));
    EXPECT_EQ(s.substr(s.size() - 14), std::string("\xFF\xDA\x00\x0C\x03\x00\x00\x01\x11\x02\x11\x00\x3F\x00", 14));
  }
}

TEST(JpegHeader, HuffmanTablesAreTheTypicalOnes) {
  // cjpeg writes the typical tables into the samples: the four segments of
  // a sample frame must be the rebuilt header's, byte for byte.
  std::vector<vimra::devsim::JpegFrame> frames;
  ASSERT_TRUE(vimra::devsim::ReadJpegFrames(vimra::test::DataFile("rtpjpeg_352x288_420.mjpeg"), &frames));
  const std::string& file = frames[0].file;
  std::string sampleTables;
  for (size_t i = 2; i + 4 <= file.size() && static_cast<uint8_t>(file[i + 1]) != 0xDA;) {
    const size_t length = vimra::GetBe16(Bytes(file) + i + 2);
    if (static_cast<uint8_t>(file[i + 1]) == 0xC4) sampleTables += file.substr(i, 2 + length);
    i += 2 + length;
  }
  uint8_t h[kJpegHeaderWithRestartSize];
  uint8_t table[64] = {};
  const int32_t n = BuildJpegHeader(h, 1, 44, 36, table, table, 0);
  const std::string header(reinterpret_cast<char*>(h), static_cast<size_t>(n));
  EXPECT_EQ(sampleTables.size(), 2u * 33 + 2u * 183);
  EXPECT_EQ(header.substr(159, 432), sampleTables);
}

TEST(RtpVideoAssembler, FuAIdrEndsAtItsLastFragmentAndIsRecordedAsAKeyFrame) {
  for (auto rules : {RtpVideoAssembler::kUdpRules, RtpVideoAssembler::kInterleavedRules}) {
    SCOPED_TRACE(rules.timestampBoundary ? "udp" : "interleaved");
    AssemblerFixture f(rules);
    const std::string idr = std::string("\x65\x88\x84", 3) + std::string(3000, '\x5a');
    std::vector<std::string> payloads = {kSps, kPps};
    for (const std::string& p : FuA(idr, 3)) payloads.push_back(p);
    Feeder(f).Frame(payloads);

    const std::string frame = kStartCode + kSps + kStartCode + kPps + kStartCode + idr;
    ASSERT_EQ(f.conduit.Frames(), std::vector<std::string>{frame});
    EXPECT_TRUE(f.recorder.headerWritten);  // at the parameter set
    ASSERT_EQ(f.recorder.bytes.size(), 12 + frame.size());
    const uint8_t* r = Bytes(f.recorder.bytes);
    EXPECT_EQ(vimra::GetLe32(r), 0u | (7u << 2) | (static_cast<uint32_t>(frame.size()) << 12));
    EXPECT_EQ(vimra::GetLe16(r + 4), 704);
    EXPECT_EQ(vimra::GetLe16(r + 6), 576);
    EXPECT_EQ(f.recorder.bytes.substr(12), frame);
    ASSERT_EQ(f.recorder.index.size(), 1u);
    EXPECT_EQ(f.recorder.index[0].first, 0u);
    EXPECT_EQ(f.recorder.index[0].second, vimra::GetLe32(r + 8));
  }
}

TEST(RtpVideoAssembler, AFrameIsAWholePicture) {
  // Slices are small here; real ones are as large as a packet allows.
  const std::string idr1("\x65\x88\x11", 3), idr2("\x65\x21\x22", 3), p1("\x41\x9a\x33", 3), p2("\x41\x05\x44", 3),
      sei("\x06\x05\x01", 3);
  auto stapA = [](const std::vector<std::string>& nals) {
    std::string p("\x78", 1);
    for (const std::string& n : nals) p += std::string(1, '\0') + static_cast<char>(n.size()) + n;
    return p;
  };
  const std::string bigSlice = std::string("\x41\x9a", 2) + std::string(3000, 's');
  struct Packet {
    std::string payload;
    uint32_t timestamp;
    bool marker;
  };
  const struct {
    const char* name;
    std::vector<Packet> packets;
    std::vector<std::string> frames;
  } cases[] = {
      {"the marker ends a picture sent whole",
       {{idr1, 1, true}, {sei, 2, false}, {p1, 2, true}},
       {kStartCode + idr1, kStartCode + sei + kStartCode + p1}},
      {"slices of one picture stay together up to the marker",
       {{kSps, 1, false}, {kPps, 1, false}, {idr1, 1, false}, {idr2, 1, true}, {p1, 2, false}, {p2, 2, true}},
       {kStartCode + kSps + kStartCode + kPps + kStartCode + idr1 + kStartCode + idr2,
        kStartCode + p1 + kStartCode + p2}},
      {"fragmented slices likewise",
       {{FuA(bigSlice, 3)[0], 1, false},
        {FuA(bigSlice, 3)[1], 1, false},
        {FuA(bigSlice, 3)[2], 1, false},
        {p2, 1, true}},
       {kStartCode + bigSlice + kStartCode + p2}},
      {"a sender without markers: the next timestamp ends a picture",
       {{idr1, 1, false}, {idr2, 1, false}, {p1, 2, false}, {p2, 2, false}, {p1, 3, false}},
       {kStartCode + idr1 + kStartCode + idr2, kStartCode + p1 + kStartCode + p2}},
      {"STAP-A packets are unpacked",
       {{stapA({kSps, kPps, idr1}), 1, false}, {stapA({idr2}), 1, true}, {stapA({p1, p2}), 2, true}},
       {kStartCode + kSps + kStartCode + kPps + kStartCode + idr1 + kStartCode + idr2,
        kStartCode + p1 + kStartCode + p2}},
      {"a STAP-A unit longer than its packet ends the packet",
       {{stapA({p1}) + std::string("\x00\x40\x41", 3), 1, true}},
       {kStartCode + p1}},
      {"STAP-B and MTAP are not taken", {{std::string("\x79\x00\x01\x00\x03\x41\x01\x02", 8), 1, true}}, {}},
  };
  for (auto rules : {RtpVideoAssembler::kUdpRules, RtpVideoAssembler::kInterleavedRules}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << (rules.timestampBoundary ? "udp: " : "interleaved: ") << c.name);
      AssemblerFixture f(rules);
      uint16_t sequence = 1;
      for (const Packet& p : c.packets) {
        const std::string packet = Rtp(sequence++, p.timestamp, p.payload, p.marker);
        f.assembler.Process(Bytes(packet), static_cast<int32_t>(packet.size()), 96);
      }
      EXPECT_EQ(f.conduit.Frames(), c.frames);
    }
  }
}

TEST(RtpVideoAssembler, PicturesOfTheMultiSliceSampleComeWhole) {
  // Every access unit of the four-slice sample as the simulator sends it,
  // with and without aggregation: the frames are the access units.
  std::vector<vimra::devsim::AccessUnit> units;
  ASSERT_TRUE(vimra::devsim::ReadH264AccessUnits(vimra::test::DataFile("h264_704x576_slices.h264"), &units));
  ASSERT_GT(units.size(), 40u);
  EXPECT_GE(units[1].size(), 4u);  // a P picture of four slices
  for (bool stapA : {false, true}) {
    SCOPED_TRACE(stapA ? "STAP-A" : "single NAL units and FU-A");
    AssemblerFixture f(RtpVideoAssembler::kInterleavedRules);
    Feeder feed(f);
    for (const auto& unit : units) feed.Frame(vimra::devsim::H264Payloads(unit, 1200, stapA));
    const std::vector<std::string> frames = f.conduit.Frames();
    ASSERT_EQ(frames.size(), units.size());
    for (size_t i = 0; i < units.size(); ++i) EXPECT_EQ(frames[i], vimra::devsim::AnnexB(units[i])) << "frame " << i;
  }
}

TEST(RtpVideoAssembler, AfterALostFrameTheConduitWaitsForTheNextParameterSet) {
  const std::string p1("\x41\x33", 2), idr("\x65\x11", 2);
  const struct {
    const char* name;
    bool conduitFull;  // else the frame outgrows the frame buffer
  } cases[] = {{"conduit full", true}, {"frame too large", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AssemblerFixture f(RtpVideoAssembler::kInterleavedRules, 64 * 1024);
    Feeder feed(f);
    feed.Frame({kSps, kPps, idr, p1});
    if (c.conduitFull) {
      f.conduit.FailWrites(true);
      feed.Frame({p1});
      f.conduit.FailWrites(false);
    } else {
      feed.Frame(FuA(std::string("\x41", 1) + std::string(100000, 'z'), 100));
    }
    feed.Frame({p1});  // not decodable after the lost frame: held back
    EXPECT_EQ(f.conduit.Frames().size(), 1u);
    const int resets = f.conduit.Resets();
    feed.Frame({kSps, kPps, idr, p1});
    EXPECT_EQ(f.conduit.Resets(), resets + 1);  // emptied before the key frame
    EXPECT_EQ(f.conduit.Frames(),
              std::vector<std::string>{kStartCode + kSps + kStartCode + kPps + kStartCode + idr + kStartCode + p1});
  }
}

TEST(RtpVideoAssembler, JpegFrameGetsItsHeaderAndShortPacketsAreDropped) {
  uint8_t tables[128];
  for (int i = 0; i < 128; ++i) tables[i] = static_cast<uint8_t>(i + 1);
  auto jpegHeader = [](uint32_t offset, uint8_t type) {
    std::string h(8, '\0');
    h[1] = static_cast<char>(offset >> 16);
    h[2] = static_cast<char>(offset >> 8);
    h[3] = static_cast<char>(offset);
    h[4] = static_cast<char>(type);
    h[5] = static_cast<char>(255);
    h[6] = 44;
    h[7] = 36;
    if (type >= 64) h += std::string("\x01\x2C\xFF\xFF", 4);  // restart interval 300
    return h;
  };
  const std::string quant = std::string("\0\0\0\x80", 4) + std::string(reinterpret_cast<char*>(tables), 128);
  const std::string scan1(1000, 'a'), scan2(500, 'b');
  for (auto rules : {RtpVideoAssembler::kUdpRules, RtpVideoAssembler::kInterleavedRules}) {
    SCOPED_TRACE(rules.timestampBoundary ? "udp" : "interleaved");
    AssemblerFixture f(rules, 2 * 1024 * 1024, 26);
    Feeder feed(f);
    // A first packet cut inside its tables is dropped, not read past its end.
    feed.Frame({jpegHeader(0, 65) + quant.substr(0, 60)}, 26);
    feed.Frame({jpegHeader(0, 65) + quant + scan1, jpegHeader(1000, 65) + scan2}, 26);
    feed.Frame({jpegHeader(0, 65) + quant + scan1}, 26);  // ends the frame over UDP
    ASSERT_GE(f.conduit.Frames().size(), 1u);
    const std::string frame = f.conduit.Frames()[0];
    uint8_t h[kJpegHeaderWithRestartSize];
    ASSERT_EQ(BuildJpegHeader(h, 65, 44, 36, tables, tables + 64, 300), 611);
    EXPECT_EQ(frame, std::string(reinterpret_cast<char*>(h), 611) + scan1 + scan2);
    // A JPEG frame is a key frame: type 0 with an index entry.
    EXPECT_EQ(vimra::GetLe32(Bytes(f.recorder.bytes)) & 0xFFF, 0u);
    EXPECT_EQ(f.recorder.index.size(), f.conduit.Frames().size());
  }
}

TEST(RtpVideoAssembler, PayloadLiesBetweenTheHeaderExtrasAndThePadding) {
  // CSRC lists, header extensions and padding around the same payloads
  // give the same frames, H.264 and JPEG.
  const std::string idr = std::string("\x65\x88\x84", 3) + std::string(3000, '\x5a');
  std::vector<std::string> key = {kSps, kPps};
  for (const std::string& p : FuA(idr, 3)) key.push_back(p);
  const std::string p1("\x41\x33", 2);
  const std::string jpeg =
      std::string("\0\0\0\0\x01\xFF\x2C\x24\0\0\0\x80", 12) + std::string(128, '\x10') + std::string(700, 'j');
  const HeaderExtras cases[] = {{3, -1, 0}, {0, 2, 0}, {0, 0, 0}, {0, -1, 5}, {15, 3, 255}};
  for (const HeaderExtras& x : cases) {
    SCOPED_TRACE(testing::Message() << x.csrcs << " sources, " << x.words << " words, " << x.padding << " padding");
    for (uint8_t payloadType : {uint8_t{96}, uint8_t{26}}) {
      AssemblerFixture plain(RtpVideoAssembler::kInterleavedRules, 2 * 1024 * 1024, payloadType);
      AssemblerFixture extras(RtpVideoAssembler::kInterleavedRules, 2 * 1024 * 1024, payloadType);
      for (AssemblerFixture* f : {&plain, &extras}) {
        Feeder feed(*f, f == &extras ? x : HeaderExtras{});
        if (payloadType == 96) {
          feed.Frame(key);
          feed.Frame({p1});
        } else {
          feed.Frame({jpeg}, 26);
        }
      }
      ASSERT_FALSE(plain.conduit.Frames().empty());
      EXPECT_EQ(extras.conduit.Frames(), plain.conduit.Frames());
    }
  }

  // A header that does not fit its packet drops the packet, and nothing
  // is read beyond it.
  const std::string slice("\x41\x33", 2);
  const struct {
    uint8_t first;  // version 2 and the P, X and CC fields
    std::string rest;
  } broken[] = {
      {0x8F, slice},                                     // 15 sources in 2 bytes
      {0x90, slice},                                     // no room for the extension's header
      {0x90, std::string("\xBE\xDE\0\xC8", 4) + slice},  // an extension of 200 words
      {0xA0, slice + std::string(1, '\0')},              // a padding count of 0
      {0xA0, slice + "\xFA"},                            // padding reaching into the header
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(testing::Message() << "first byte " << int(b.first));
    AssemblerFixture f(RtpVideoAssembler::kInterleavedRules);
    std::string packet = Rtp(1, 3600, b.rest, true);
    packet[0] = static_cast<char>(b.first);
    f.assembler.Process(Bytes(packet), static_cast<int32_t>(packet.size()), 96);
    EXPECT_TRUE(f.conduit.Frames().empty());
  }
}

TEST(AudioDelivery, PayloadLiesBetweenTheHeaderExtrasAndThePadding) {
  // The same sound and the same record from a packet with a CSRC list, an
  // extension and padding as from a plain one.
  std::string coded(160, '\0');
  for (size_t i = 0; i < coded.size(); ++i) coded[i] = static_cast<char>(i * 7);
  const std::string plain = Rtp(1, 160, coded, false, 0);
  std::string heard[2], recorded[2];
  for (int i = 0; i < 2; ++i) {
    ClientContext ctx;
    ctx.self = &ctx;
    ctx.audioCodec = vimra::kAudioG711U;
    ctx.audioOn = 1;
    TapConduit conduit;
    FakeRecorder recorder;
    recorder.headerWritten = true;
    AudioDelivery audio(&ctx, &conduit, &recorder, 1 << 20);
    ASSERT_EQ(audio.ResetDecoder(), 0);
    std::string packet = i == 0 ? plain : WithExtras(plain, {2, 1, 3});
    audio.DeliverRtp(reinterpret_cast<uint8_t*>(packet.data()), static_cast<int32_t>(packet.size()), 160);
    heard[i] = conduit.Bytes();
    recorded[i] = recorder.bytes;
  }
  EXPECT_EQ(heard[0].size(), 320u);
  EXPECT_EQ(heard[1], heard[0]);
  EXPECT_EQ(recorded[1], recorded[0]);
}

TEST(RtpVideoAssembler, RecordsEndAtTheirLimitAndOverlongFramesAreNotRecorded) {
  vimra::test::TempHome home;
  vimra::test::StartLibrary();
  AssemblerFixture f(RtpVideoAssembler::kUdpRules);
  Feeder feed(f);
  const std::string idr("\x65\x11", 2);
  feed.Frame({kSps, kPps, idr});
  // Longer than the 20-bit length field of a record frame header.
  const std::string big = std::string("\x41", 1) + std::string(0x100000, 'q');
  feed.Frame(FuA(big, 900));
  feed.Frame(FuA(big, 900));
  const size_t before = f.recorder.bytes.size();
  EXPECT_EQ(f.conduit.Frames().size(), 3u);  // the conduit takes them
  EXPECT_EQ(before, 12 + 3 * 4 + kSps.size() + kPps.size() + idr.size());
  const std::string log = vimra::test::ReadFile(DiagLogPath());
  EXPECT_NE(log.find("too long for a record"), std::string::npos);
  EXPECT_EQ(log.find("too long for a record"), log.rfind("too long for a record"));  // once

  f.ctx.recordStartTick = vimra::TickMs() - 1000;
  f.ctx.recordLimitMs = 500;
  feed.Frame({std::string("\x41\x01", 2)});
  EXPECT_GT(f.recorder.bytes.size(), before);  // written, then the record ends
  EXPECT_EQ(f.recorder.stops, 1);
  EXPECT_FALSE(f.recorder.on);
  EXPECT_EQ(f.log.AllEvents(), (std::vector<std::pair<int32_t, int32_t>>{{OVNET_EVT_RECORD, 4}}));
}

TEST(H264Sps, PictureSizes) {
  auto hex = [](const char* text) {
    std::string out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2)
      out += static_cast<char>(std::stoi(std::string(text + i, 2), nullptr, 16));
    return out;
  };
  // Parameter sets of libx264 (with emulation prevention bytes in them).
  const struct {
    std::string sps;
    bool ok;
    int32_t width = 0, height = 0;
  } cases[] = {
      {hex("67640028acd940780227e5c044000003000400000300c83c60c658"), true, 1920, 1080},  // high, cropped
      {hex("674d401eeca05017fcb808800000030080000019078b16cb"), true, 640, 360},          // main, cropped
      {hex("677a001ebcd940b43db011000003000100000300320f162d96"), true, 720, 480},        // 4:2:2
      {hex("67f4001f919b280a00b76022000003000200000300641e30632c"), true, 1280, 720},     // 4:4:4
      {hex("6764001eacd940b424d8088000000300800000190f8a14cb"), true, 720, 576},          // fields
      {hex("67640028acd940"), false},                                                     // cut short
      {hex("68ce3c80"), false},                                                           // a PPS
      {std::string(), false},
  };
  for (const auto& c : cases) {
    int32_t w = -1, h = -1;
    EXPECT_EQ(H264PictureSize(Bytes(c.sps), c.sps.size(), &w, &h), c.ok) << c.width << "x" << c.height;
    if (c.ok) {
      EXPECT_EQ(w, c.width);
      EXPECT_EQ(h, c.height);
    }
  }
  const struct {
    const char* name;
    int32_t width, height;
  } samples[] = {
      {"h264_704x576.h264", 704, 576}, {"h264_704x576_slices.h264", 704, 576}, {"h264_1280x720.h264", 1280, 720}};
  for (const auto& sample : samples) {
    std::vector<vimra::devsim::AccessUnit> units;
    ASSERT_TRUE(vimra::devsim::ReadH264AccessUnits(vimra::test::DataFile(sample.name), &units));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(H264PictureSize(Bytes(units[0][0]), units[0][0].size(), &w, &h)) << sample.name;
    EXPECT_EQ(w, sample.width) << sample.name;
    EXPECT_EQ(h, sample.height) << sample.name;
  }
}

TEST(RtcpReport, ReceiverReportCountsWhatCameAndWhatWasLost) {
  RtcpReceiverStats stats;
  uint8_t out[128];
  EXPECT_EQ(stats.BuildReport(out, sizeof out, 0x11223344, "vidlink-test"), 0);  // nothing received yet
  auto receive = [&](uint16_t sequence, uint32_t ssrc = 0xCAFE0001) {
    std::string p = Rtp(sequence, 0, "x");
    vimra::PutBe32(reinterpret_cast<uint8_t*>(&p[8]), ssrc);
    stats.Received(Bytes(p));
  };
  // 65530..65535 and 0..9 without 3 and 4: 14 of 16 came.
  for (int s = 65530; s <= 65535; ++s) receive(static_cast<uint16_t>(s));
  for (int s = 0; s <= 9; ++s)
    if (s != 3 && s != 4) receive(static_cast<uint16_t>(s));
  const int32_t n = stats.BuildReport(out, sizeof out, 0x11223344, "vidlink-test");
  ASSERT_EQ(n, 32 + 24);
  EXPECT_EQ(out[0], 0x81);
  EXPECT_EQ(out[1], 201);
  EXPECT_EQ(vimra::GetBe16(out + 2), 7);
  EXPECT_EQ(vimra::GetBe32(out + 4), 0x11223344u);
  EXPECT_EQ(vimra::GetBe32(out + 8), 0xCAFE0001u);
  EXPECT_EQ(out[12], 2 * 256 / 16);                    // fraction lost
  EXPECT_EQ(vimra::GetBe32(out + 12) & 0xFFFFFF, 2u);  // cumulative lost
  EXPECT_EQ(vimra::GetBe32(out + 16), 65536u + 9u);    // extended highest sequence number
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 32), 12),
            std::string("\x81\xCA\x00\x05\x11\x22\x33\x44\x01\x0Cvi", 12));  // SDES with the CNAME
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 42), 12), "vidlink-test");
  // The next report's fraction counts only what came since.
  receive(10);
  ASSERT_GT(stats.BuildReport(out, sizeof out, 1, "c"), 0);
  EXPECT_EQ(out[12], 0);
  EXPECT_EQ(vimra::GetBe32(out + 12) & 0xFFFFFF, 2u);
  // A new source starts afresh; a report that does not fit is not built.
  receive(500, 0xBEEF);
  ASSERT_GT(stats.BuildReport(out, sizeof out, 1, "c"), 0);
  EXPECT_EQ(vimra::GetBe32(out + 8), 0xBEEFu);
  EXPECT_EQ(vimra::GetBe32(out + 12), 0u);
  EXPECT_EQ(stats.BuildReport(out, 40, 1, "c"), 0);
}
