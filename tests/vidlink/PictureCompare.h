// Decoded pictures against ffmpeg's decode of the same sample: what the
// tests of the H.264 decoder and of received streams compare with.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecodedPicture.h"
#include "TestSupport.h"
#include "VideoDecoders.h"

namespace vimra::test {

// ffmpeg's 4:2:0 planes of the pictures of a file (every one, or the
// first `count`), one after the other.
inline std::string FfmpegPlanes(const std::string& path, size_t count = 0) {
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", path};
  if (count > 0) argv.insert(argv.end(), {"-frames:v", std::to_string(count)});
  argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "yuv420p", "-"});
  std::string raw;
  RunProgram(argv, &raw);
  return raw;
}

// A picture's planes packed as ffmpeg writes them.
inline std::string Packed(const vidlink::DecodedPicture& p) {
  std::string out;
  for (int y = 0; y < p.height; ++y) out.append(reinterpret_cast<const char*>(p.luma) + y * p.lumaStride, p.width);
  for (const uint8_t* plane : {p.u, p.v})
    for (int y = 0; y < (p.height + 1) / 2; ++y)
      out.append(reinterpret_cast<const char*>(plane) + y * p.chromaStride, (p.width + 1) / 2);
  return out;
}

// A frame followed by the zero padding the decoders may read.
inline std::string Padded(const std::string& frame) { return frame + std::string(vidlink::kInputPadding, '\0'); }

// Received H.264 frames, each a whole picture: every one must decode at
// once to exactly one picture, and those pictures must be ffmpeg's pictures
// of the sample from `firstPicture` on (looping at its end). With
// firstPicture -1 the first frame's picture is looked up in the sample (a
// server that did not start at the beginning).
inline void ExpectPicturesOfSample(const std::vector<std::string>& frames, const std::string& samplePath,
                                   int firstPicture = 0) {
  // Only the pictures needed, unless the first is to be looked up (a
  // sample that loops within the frames gives fewer: all of them).
  const std::string raw =
      FfmpegPlanes(samplePath, firstPicture < 0 ? 0 : static_cast<size_t>(firstPicture) + frames.size());
  ASSERT_FALSE(raw.empty()) << samplePath;
  vidlink::AvcodecH264Decoder decoder;
  ASSERT_TRUE(decoder.Open());
  size_t pictureSize = 0, pictures = 0, first = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const std::string padded = Padded(frames[i]);
    ASSERT_TRUE(decoder.Send(reinterpret_cast<const uint8_t*>(padded.data()), static_cast<int32_t>(frames[i].size())))
        << "frame " << i;
    vidlink::DecodedPicture p;
    ASSERT_TRUE(decoder.Receive(&p)) << "frame " << i << " is no whole picture";
    const std::string planes = Packed(p);
    EXPECT_FALSE(decoder.Receive(&p)) << "frame " << i << " holds more than one picture";
    if (i == 0) {
      pictureSize = planes.size();
      ASSERT_EQ(raw.size() % pictureSize, 0u) << "not the sample's picture size";
      pictures = raw.size() / pictureSize;
      first = firstPicture < 0 ? 0 : static_cast<size_t>(firstPicture);
      if (firstPicture < 0) {
        while (first < pictures && raw.compare(first * pictureSize, pictureSize, planes) != 0) ++first;
        ASSERT_LT(first, pictures) << "the first picture is none of the sample's";
      }
    }
    ASSERT_EQ(planes.size(), pictureSize) << "frame " << i;
    const size_t n = (first + i) % pictures;
    ASSERT_TRUE(raw.compare(n * pictureSize, pictureSize, planes) == 0)
        << "frame " << i << " decodes unlike picture " << n << " of the sample";
  }
}

}  // namespace vimra::test
