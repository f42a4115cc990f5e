// The MJPEG decoder calls against ffmpeg's decode of the same pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HiDec.h"
#include "TestSupport.h"

namespace vimra {
namespace {

using test::DataFile;

// The JPEG pictures of an MJPEG file, each from its SOI to its EOI.
std::vector<std::string> SplitJpegs(const std::string& stream) {
  // The search starts at 2 to step over the first SOI marker. Each FF D9 (EOI) closes one picture,
  // and ++i skips the D9 byte. Any bytes after the last EOI are dropped.
  std::vector<std::string> pictures;
  size_t start = 0;
  for (size_t i = 2; i + 1 < stream.size(); ++i) {
    if (static_cast<uint8_t>(stream[i]) == 0xFF && static_cast<uint8_t>(stream[i + 1]) == 0xD9) {
      pictures.push_back(stream.substr(start, i + 2 - start));
      start = i + 2;
      ++i;
    }
  }
  return pictures;
}

struct Decoder {
  // attr is declared before handle, so it is built before HiMJPEGDecCreate reads it.
  Decoder() : handle(HiMJPEGDecCreate(&attr)) {}
  ~Decoder() { HiMJPEGDecDestroy(handle); }
  int Decode(const std::string& picture, HiDecPicture* out) {
    return HiMJPEGDecFrame(handle, reinterpret_cast<const uint8_t*>(picture.data()),
                           static_cast<uint32_t>(picture.size()), 0, 0, out, 0);
  }
  HiMJPEGDecAttr attr;
  HiMJPEGHandle handle;
};

TEST(HiMJPEGDec, GivesFourTwoZeroPicturesLikeFfmpeg) {
  const int w = 352, h = 288, cw = w / 2, ch = h / 2;
  // 352 * 288 luma bytes plus two 176 * 144 chroma planes make 152064 bytes per picture.
  const size_t frameBytes = static_cast<size_t>(w) * h + 2 * cw * ch;
  const struct {
    const char* file;
    bool exactChroma;  // 4:2:2 chroma is resampled; only close to ffmpeg's scaler
  } cases[] = {{"mjpeg_352x288_420.mjpeg", true}, {"mjpeg_352x288_422.mjpeg", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<std::string> pictures = SplitJpegs(test::ReadFile(DataFile(c.file)));
    std::string raw;
    // ffmpeg writes the reference as raw full-range 4:2:0 frames back to back on standard output.
    ASSERT_EQ(test::RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", DataFile(c.file), "-f",
                                "rawvideo", "-pix_fmt", "yuvj420p", "-"},
                               &raw),
              0);
    ASSERT_EQ(pictures.size(), 25u);
    ASSERT_EQ(raw.size(), pictures.size() * frameBytes);

    Decoder dec;
    ASSERT_NE(dec.handle, nullptr);
    for (size_t n = 0; n < pictures.size(); ++n) {
      HiDecPicture pic;
      ASSERT_EQ(dec.Decode(pictures[n], &pic), kHiDecOk) << "picture " << n;
      ASSERT_EQ(pic.width, uint32_t(w));
      ASSERT_EQ(pic.height, uint32_t(h));
      ASSERT_GE(pic.lumaStride, uint32_t(w));
      ASSERT_GE(pic.chromaStride, uint32_t(cw));
      const uint8_t* ref = reinterpret_cast<const uint8_t*>(raw.data()) + n * frameBytes;
      for (int y = 0; y < h; ++y)
        ASSERT_EQ(0, memcmp(pic.luma + y * pic.lumaStride, ref + y * w, w)) << "picture " << n << " row " << y;
      long diff = 0;
      int worst = 0;
      const uint8_t* planes[2] = {pic.u, pic.v};
      for (int p = 0; p < 2; ++p) {
        const uint8_t* refPlane = ref + w * h + p * cw * ch;
        for (int y = 0; y < ch; ++y)
          for (int x = 0; x < cw; ++x) {
            const int d = std::abs(planes[p][y * pic.chromaStride + x] - refPlane[y * cw + x]);
            diff += d;
            worst = std::max(worst, d);
          }
      }
      if (c.exactChroma) {
        ASSERT_EQ(diff, 0) << "picture " << n;
      } else {
        // The mean absolute difference per chroma sample must be at most 0.5, and no single sample
        // may differ by more than 8.
        EXPECT_LE(double(diff) / (2 * cw * ch), 0.5) << "picture " << n;
        EXPECT_LE(worst, 8) << "picture " << n;
      }
    }
  }
}

TEST(HiMJPEGDec, BadDataIsRefusedAndHarmsNothing) {
  const std::vector<std::string> pictures = SplitJpegs(test::ReadFile(DataFile("mjpeg_352x288_420.mjpeg")));
  ASSERT_FALSE(pictures.empty());
  Decoder dec;
  dec.attr.maxWidth = 176;  // smaller than the pictures: only a hint
  HiDecPicture pic;
  // A null handle or null data gives kHiDecBadArgs. A length of zero gives kHiDecNoPicture.
  EXPECT_EQ(HiMJPEGDecFrame(nullptr, reinterpret_cast<const uint8_t*>(pictures[0].data()), 10, 0, 0, &pic, 0),
            kHiDecBadArgs);
  EXPECT_EQ(HiMJPEGDecFrame(dec.handle, nullptr, 10, 0, 0, &pic, 0), kHiDecBadArgs);
  EXPECT_EQ(HiMJPEGDecFrame(dec.handle, reinterpret_cast<const uint8_t*>(pictures[0].data()), 0, 0, 0, &pic, 0),
            kHiDecNoPicture);
  // The bad inputs are noise with no markers, a picture cut off after 300 bytes, and SOI followed
  // straight by EOI.
  const std::string bad[] = {std::string(600, '\x55'), pictures[0].substr(0, 300), "\xFF\xD8\xFF\xD9"};
  for (const auto& data : bad) EXPECT_NE(dec.Decode(data, &pic), kHiDecOk);
  // After the rejected inputs, the same decoder still decodes a real picture at full size.
  ASSERT_EQ(dec.Decode(pictures[1], &pic), kHiDecOk);
  EXPECT_EQ(pic.width, 352u);
  HiMJPEGDecDestroy(nullptr);
}

}  // namespace
}  // namespace vimra
