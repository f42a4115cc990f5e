// The video decoders against ffmpeg's decode of the same samples, and the
// pacing clock.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <utility>
#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "HiDec.h"
#include "PictureCompare.h"
#include "PacingClock.h"
#include "VideoDecoders.h"

using namespace vimra::test;
using vimra::vidlink::AvcodecH264Decoder;
using vimra::vidlink::DecodedPicture;
using vimra::vidlink::kInputPadding;
using vimra::vidlink::PacingClock;
using vimra::vidlink::XvidMpeg4Decoder;

TEST(Decoders, H264GivesTheSamePlanesAsFfmpeg) {
  for (const char* name : {"h264_704x576.h264", "h264_1280x720.h264"}) {
    SCOPED_TRACE(name);
    const std::vector<std::string> frames = SampleFrames(name);
    const std::string raw = FfmpegPlanes(DataFile(name));
    AvcodecH264Decoder decoder;
    ASSERT_TRUE(decoder.Open());
    std::string ours;
    size_t pictures = 0;
    DecodedPicture first;  // held on to, as the renderer holds the picture it shows
    for (const std::string& f : frames) {
      const std::string padded = Padded(f);
      ASSERT_TRUE(decoder.Send(reinterpret_cast<const uint8_t*>(padded.data()), static_cast<int32_t>(f.size())));
      DecodedPicture p;
      // One picture per frame, at once: nothing is held back.
      ASSERT_TRUE(decoder.Receive(&p)) << "frame " << pictures;
      EXPECT_FALSE(decoder.Receive(&p));
      ours += Packed(p);
      if (pictures == 0) first = p;
      ++pictures;
    }
    EXPECT_EQ(pictures, frames.size());
    // Its owner keeps the first picture as it was, through every later
    // decode and past the decoder's end.
    decoder.Close();
    ASSERT_NE(first.owner, nullptr);
    const std::string kept = Packed(first);
    EXPECT_TRUE(kept == raw.substr(0, kept.size()));
    EXPECT_TRUE(ours == raw) << "our planes differ from ffmpeg's (" << ours.size() << " / " << raw.size() << " bytes)";
  }
}

TEST(Decoders, H264RefusesGarbageAndGoesOnAtTheNextKeyFrame) {
  const std::vector<std::string> frames = SampleFrames("h264_704x576.h264");
  AvcodecH264Decoder decoder;
  ASSERT_TRUE(decoder.Open());
  const std::string junk = Padded(std::string("\0\0\0\x01\x65garbage-that-is-no-slice", 29));
  decoder.Send(reinterpret_cast<const uint8_t*>(junk.data()), 29);
  DecodedPicture p;
  while (decoder.Receive(&p)) {}
  decoder.Flush();
  const std::string key = Padded(frames[0]);
  ASSERT_TRUE(decoder.Send(reinterpret_cast<const uint8_t*>(key.data()), static_cast<int32_t>(frames[0].size())));
  ASSERT_TRUE(decoder.Receive(&p));
  EXPECT_EQ(p.width, 704);
  EXPECT_EQ(p.height, 576);
}

TEST(Decoders, Mpeg4PlanesFollowTheCodedSizeNotTheAnnouncedOne) {
  // The server announced 176 x 144; the stream is coded 352 x 288. The
  // planes grow at the volume header, so every picture lands inside them
  // (the sanitizers watch the writes).
  const std::vector<std::string> frames = SampleFrames("mpeg4_352x288.m4v");
  const std::string raw = FfmpegPlanes(DataFile("mpeg4_352x288.m4v"));
  const size_t pictureBytes = 352 * 288 * 3 / 2;
  ASSERT_EQ(raw.size(), frames.size() * pictureBytes);

  XvidMpeg4Decoder decoder;
  ASSERT_TRUE(decoder.AllocateOutput(176, 144));
  ASSERT_TRUE(decoder.Create());
  size_t shown = 0;
  bool sawVolume = false;
  for (size_t n = 0; n < frames.size(); ++n) {
    const std::string padded = Padded(frames[n]);
    DecodedPicture p;
    const XvidMpeg4Decoder::Result r =
        decoder.Decode(reinterpret_cast<const uint8_t*>(padded.data()), static_cast<int32_t>(frames[n].size()), &p);
    if (r.volume) {
      sawVolume = true;
      EXPECT_EQ(r.volumeWidth, 352);
      EXPECT_EQ(r.volumeHeight, 288);
    }
    if (!r.picture) continue;
    ASSERT_EQ(p.width, 352);
    ASSERT_EQ(p.height, 288);
    // Another decoder than ffmpeg's: the same picture within rounding.
    const std::string ours = Packed(p);
    const std::string ref = raw.substr(n * pictureBytes, pictureBytes);
    double diff = 0;
    for (size_t i = 0; i < ours.size(); ++i) diff += std::abs(int(uint8_t(ours[i])) - int(uint8_t(ref[i])));
    EXPECT_LT(diff / ours.size(), 1.5) << "picture " << n;
    ++shown;
  }
  EXPECT_TRUE(sawVolume);
  EXPECT_EQ(shown, frames.size());
}

TEST(Decoders, PicturesOver4096ASideAreRefused) {
  // A device or file announcing a side of 8000 (made by ffmpeg here; one side
  // at a time, so the pictures stay small to make) gets no picture, and no
  // memory for one; the decoder then goes on with a stream of an allowed
  // size.
  TempDir dir;
  const struct {
    const char* name;
    std::vector<std::string> encode;
    const char* sample;
  } cases[] = {
      {"h264", {"-c:v", "libx264", "-preset", "ultrafast", "-f", "h264"}, "h264_704x576.h264"},
      {"mjpeg", {"-pix_fmt", "yuvj420p", "-c:v", "mjpeg", "-f", "mjpeg"}, "mjpeg_352x288_420.mjpeg"},
      {"m4v", {"-c:v", "mpeg4", "-f", "m4v"}, "mpeg4_352x288.m4v"},
  };
  const struct {
    const char* text;
    int width, height;
  } sizes[] = {{"8000x16", 8000, 16}, {"16x8000", 16, 8000}};
  AvcodecH264Decoder h264;
  ASSERT_TRUE(h264.Open());
  vimra::HiMJPEGDecAttr attr;
  vimra::HiMJPEGHandle jpeg = vimra::HiMJPEGDecCreate(&attr);
  ASSERT_NE(jpeg, nullptr);
  XvidMpeg4Decoder mpeg4;
  ASSERT_TRUE(mpeg4.AllocateOutput(352, 288));
  ASSERT_TRUE(mpeg4.Create());
  // The size of the picture a frame gives, 0 x 0 for none.
  const auto decode = [&](size_t codec, const std::string& frame) {
    const std::string padded = Padded(frame);
    const auto* data = reinterpret_cast<const uint8_t*>(padded.data());
    const auto length = static_cast<int32_t>(frame.size());
    DecodedPicture p;
    if (codec == 0) {
      h264.Flush();
      if (h264.Send(data, length)) {
        while (h264.Receive(&p)) {}
      }
    } else if (codec == 1) {
      vimra::HiDecPicture out;
      if (vimra::HiMJPEGDecFrame(jpeg, data, static_cast<uint32_t>(length), 0, 0, &out, 0) == vimra::kHiDecOk) {
        p.width = static_cast<int>(out.width);
        p.height = static_cast<int>(out.height);
      }
    } else {
      mpeg4.Decode(data, length, &p);
    }
    return std::make_pair(p.width, p.height);
  };
  const auto bigFile = [&](const char* codec, const char* size) {
    return dir.file(std::string("big-") + size + "." + codec);
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    for (const auto& size : sizes) {
      SCOPED_TRACE(std::string(c.name) + " " + size.text);
      const std::string big = bigFile(c.name, size.text);
      std::vector<std::string> argv = {"ffmpeg",    "-hide_banner",
                                       "-loglevel", "error",
                                       "-f",        "lavfi",
                                       "-i",        std::string("color=c=gray:s=") + size.text,
                                       "-frames:v", "1"};
      argv.insert(argv.end(), c.encode.begin(), c.encode.end());
      argv.push_back(big);
      std::string ignored;
      ASSERT_EQ(RunProgram(argv, &ignored), 0);
      EXPECT_EQ(decode(i, ReadFile(big)), std::make_pair(0, 0));
      const std::string first = SampleFrames(c.sample)[0];
      const auto decoded = decode(i, first);
      EXPECT_GE(decoded.first, 352);
      EXPECT_GE(decoded.second, 288);
    }
  }
  vimra::HiMJPEGDecDestroy(jpeg);

  // The volume header's size is read before xvidcore sees it.
  int32_t w = 0, h = 0;
  for (const auto& size : sizes) {
    const std::string big = ReadFile(bigFile("m4v", size.text));
    ASSERT_TRUE(vimra::vidlink::Mpeg4VolumeSize(reinterpret_cast<const uint8_t*>(big.data()),
                                                static_cast<int32_t>(big.size()), &w, &h));
    EXPECT_EQ(std::make_pair(w, h), std::make_pair(size.width, size.height));
  }
  const std::string first = SampleFrames("mpeg4_352x288.m4v")[0];
  ASSERT_TRUE(vimra::vidlink::Mpeg4VolumeSize(reinterpret_cast<const uint8_t*>(first.data()),
                                              static_cast<int32_t>(first.size()), &w, &h));
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(352, 288));
  EXPECT_FALSE(vimra::vidlink::Mpeg4VolumeSize(reinterpret_cast<const uint8_t*>(first.data()), 10, &w, &h));
}

TEST(PacingClock, DueTimesByRateAndSpeed) {
  // Rate 24: the 24th frame is due 1000 ms after the start at speed 0, 250
  // ms at speed 2 (four times as fast), 2000 ms at speed -1.
  const struct {
    int32_t speed;
    uint32_t dueMs;
  } cases[] = {{0, 1000}, {1, 500}, {2, 250}, {4, 62}, {-1, 2000}, {-2, 4000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "speed " << c.speed);
    PacingClock clock;
    clock.rate = 24;
    uint32_t now = 0xFFFFFF00u;  // across the tick's wrap
    const uint32_t start = now;
    clock.startMs = now;  // as the replay source's restart leaves it
    for (int frame = 1; frame <= 24; ++frame) now += clock.DelayFor(c.speed, now);
    EXPECT_EQ(now - start, c.dueMs);
  }
}

TEST(PacingClock, RestartsEvery200FramesAndOnASpeedChange) {
  PacingClock clock;
  clock.rate = 25;
  uint32_t now = 1000;
  for (int frame = 1; frame <= 199; ++frame) now += clock.DelayFor(0, now);
  EXPECT_EQ(now - 1000, 7960u);
  // A late 200th frame is not hurried up: it re-takes the start.
  now += 500;
  EXPECT_EQ(clock.DelayFor(0, now), 0u);
  EXPECT_EQ(clock.frameCount, 0);
  EXPECT_EQ(clock.startMs, now);
  EXPECT_EQ(clock.DelayFor(0, now), 40u);
  // Another speed starts afresh; rate 0 paces nothing.
  EXPECT_EQ(clock.DelayFor(1, now), 20u);
  EXPECT_EQ(clock.frameCount, 1);
  clock.rate = 0;
  EXPECT_EQ(clock.DelayFor(1, now), 0u);
}
