// Snapshots: our baseline JPEG encoder against libjpeg's decoder, and the
// request and its serving on the display's side.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ClientContext.h"
#include "JpegDecode.h"
#include "JpegEncoder.h"
#include "Snapshot.h"
#include "TestSupport.h"

using namespace vimra::test;
using vimra::vidlink::DecodedPicture;
using vimra::vidlink::EncodeSnapshotJpeg;

namespace {

// Asks libjpeg for YCbCr output, so the decoded samples compare directly with the Y, U and V
// planes without any colour conversion.
DecodedJpeg DecodeYcc(const std::vector<uint8_t>& jpeg) { return DecodeJpeg(jpeg.data(), jpeg.size(), JCS_YCbCr); }

// A 4:2:0 picture held in planes with strides of our choosing.
struct Planes {
  // Strides may exceed the width. The corner case in the first test keeps the sample's 704 and 352
  // strides while shrinking width and height.
  int width = 0, height = 0, lumaStride = 0, chromaStride = 0;
  std::vector<uint8_t> y, u, v;
  DecodedPicture Picture() const { return {y.data(), u.data(), v.data(), width, height, lumaStride, chromaStride, {}}; }
  // c picks the plane: 0 is luma, 1 is U, and any other value is V. Chroma is read at half the row
  // and half the column, so one chroma sample covers a 2x2 luma block; for example, x=5 and row=3
  // read chroma index 1*chromaStride+2.
  uint8_t Sample(int c, int x, int row) const {
    if (c == 0) return y[static_cast<size_t>(row) * lumaStride + x];
    return (c == 1 ? u : v)[static_cast<size_t>(row / 2) * chromaStride + x / 2];
  }
};

// The sample's first picture as ffmpeg decodes it.
Planes SamplePicture() {
  std::string raw;
  // ffmpeg decodes only the first frame, as raw planar yuv420p on standard output, and must exit
  // with 0.
  EXPECT_EQ(RunProgram({"ffmpeg", "-v", "error", "-i", DataFile("h264_704x576.h264"), "-frames:v", "1", "-f",
                        "rawvideo", "-pix_fmt", "yuv420p", "-"},
                       &raw),
            0);
  Planes p;
  p.width = p.lumaStride = 704;
  p.height = 576;
  p.chromaStride = 352;
  // A 4:2:0 frame holds 704*576 = 405504 luma bytes plus two quarter-size chroma planes, 608256
  // bytes in all.
  EXPECT_EQ(raw.size(), 704u * 576 * 3 / 2);
  const auto* b = reinterpret_cast<const uint8_t*>(raw.data());
  p.y.assign(b, b + 704 * 576);
  // U runs from the end of luma at 405504 to 5/4 of it, 506880; V fills the rest, up to 608256.
  p.u.assign(b + 704 * 576, b + 704 * 576 * 5 / 4);
  p.v.assign(b + 704 * 576 * 5 / 4, b + 704 * 576 * 3 / 2);
  return p;
}

// PSNR of each of Y, Cb and Cr against the picture (chroma taken as the
// encoder upsamples it).
std::vector<double> Psnr(const Planes& p, const DecodedJpeg& d) {
  std::vector<double> out;
  for (int c = 0; c < 3; ++c) {
    double sum = 0;
    for (int row = 0; row < p.height; ++row) {
      for (int x = 0; x < p.width; ++x) {
        // Decoded samples are interleaved three per pixel, with rows d.width pixels long. Both
        // operands promote to int before subtracting, so e can be negative.
        const double e =
            static_cast<uint8_t>(d.samples[(static_cast<size_t>(row) * d.width + x) * 3 + c]) - p.Sample(c, x, row);
        sum += e * e;
      }
    }
    // Divides by the planes' pixel count, which the caller's checks make equal to the decoded
    // size.
    const double mse = sum / (static_cast<double>(p.width) * p.height);
    // A zero error gives 99 dB instead of dividing by zero. Otherwise PSNR is 10*log10(255²/MSE);
    // for example, MSE 65.025 gives 65025/65.025 = 1000, which is 30 dB, the floor the test
    // requires.
    out.push_back(mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse));
  }
  return out;
}

}  // namespace

TEST(Snapshot, EncodedPicturesDecodeCloseToThePicture) {
  const Planes sample = SamplePicture();
  // A corner of the sample whose size is no multiple of 8, read through
  // the sample's strides.
  Planes corner = sample;
  // The copy keeps the sample's planes and strides. 101 and 77 are not multiples of 8, so the
  // encoder must fill partial blocks and still step rows by stride 704, not by 101.
  corner.width = 101;
  corner.height = 77;
  const struct {
    const char* name;
    // The cases hold references, so the sample's planes are not copied again for each case.
    const Planes& planes;
  } cases[] = {{"704 x 576", sample}, {"101 x 77 inside wider planes", corner}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(EncodeSnapshotJpeg(c.planes.Picture(), &jpeg));
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    // SOI (2 bytes), the APP0 marker (2) and its length (2) put the JFIF identifier at offset 6.
    EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 11), std::string("JFIF\0", 5));
    const DecodedJpeg d = DecodeYcc(jpeg);
    ASSERT_TRUE(d.ok);
    // libjpeg must report no warnings while decoding.
    EXPECT_EQ(d.warnings, 0);
    EXPECT_EQ(d.width, c.planes.width);
    EXPECT_EQ(d.height, c.planes.height);
    ASSERT_EQ(d.components, 3);
    for (double db : Psnr(c.planes, d)) EXPECT_GE(db, 30.0);
  }
}

TEST(Snapshot, NoisyPictureOutgrowsTheFirstBuffer) {
  Planes noise;
  noise.width = noise.lumaStride = 64;
  noise.height = 48;
  noise.chromaStride = 32;
  // A fixed-seed linear congruential generator makes the noise, and so the JPEG's size, repeat on
  // every run. Bits 16 to 23 of the state become each sample.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245 + 12345;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (int i = 0; i < 64 * 48; ++i) noise.y.push_back(next());
  for (int i = 0; i < 32 * 24; ++i) noise.u.push_back(next()), noise.v.push_back(next());
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(EncodeSnapshotJpeg(noise.Picture(), &jpeg));
  // Random samples compress poorly, so the output must exceed 64*48 = 3072 bytes, the luma plane's
  // own size.
  EXPECT_GT(jpeg.size(), 64u * 48);
  const DecodedJpeg d = DecodeYcc(jpeg);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.warnings, 0);
  EXPECT_EQ(d.width, 64);
}

TEST(Snapshot, EncoderRefusesPicturesItCannotRead) {
  const uint8_t plane[64] = {};
  // A zeroed 64-byte plane serves as all three planes. This 8x8 picture with strides 8 and 4 is
  // accepted, so each refusal below comes from the one field that case changes.
  const DecodedPicture good{plane, plane, plane, 8, 8, 8, 4, {}};
  std::vector<uint8_t> out;
  ASSERT_TRUE(EncodeSnapshotJpeg(good, &out));
  const struct {
    const char* name;
    DecodedPicture picture;
  } cases[] = {
      {"no luma", {nullptr, plane, plane, 8, 8, 8, 4, {}}},
      {"no chroma", {plane, nullptr, plane, 8, 8, 8, 4, {}}},
      {"width 0", {plane, plane, plane, 0, 8, 8, 4, {}}},
      {"height too large", {plane, plane, plane, 8, 70000, 8, 4, {}}},
      {"luma stride short", {plane, plane, plane, 8, 8, 7, 4, {}}},
      {"chroma stride short", {plane, plane, plane, 9, 8, 9, 4, {}}},
  };
  // For width 9, the chroma rows need ceil(9/2) = 5 bytes, so stride 4 is short.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(EncodeSnapshotJpeg(c.picture, &out));
    // out was filled by the accepted call above, so a refusal must leave the vector empty, not
    // keep earlier bytes.
    EXPECT_TRUE(out.empty());
  }
}

TEST(Snapshot, RequestIsServedOnceIntoItsFolders) {
  TempDir dir;
  vimra::vidlink::ClientContext ctx;
  vimra::vidlink::CSnapshot snapshot(&ctx);
  // A relative path and a path with a 300-character file name are both refused, and neither leaves
  // a request pending.
  EXPECT_FALSE(snapshot.Request("relative/shot.jpg"));
  EXPECT_FALSE(snapshot.Request((dir.path() + "/" + std::string(300, 'x')).c_str()));
  EXPECT_FALSE(snapshot.Pending());

  // A newer request replaces the older one's path.
  ASSERT_TRUE(snapshot.Request(dir.file("first/shot.jpg").c_str()));
  ASSERT_TRUE(snapshot.Request(dir.file("a/b/shot.jpg").c_str()));
  // The first request's folder was created when it was requested, yet its file never appears,
  // because the newer path replaced it.
  EXPECT_TRUE(FileExists(dir.file("first")));
  EXPECT_TRUE(snapshot.Pending());
  const std::vector<uint8_t> frame = {0xFF, 0xD8, 1, 2, 3, 0, 0xFF, 0xD9};
  // A received JPEG is written byte for byte to the latest requested path and clears the pending
  // request.
  snapshot.SaveReceivedJpeg(frame.data(), static_cast<int32_t>(frame.size()));
  EXPECT_FALSE(snapshot.Pending());
  EXPECT_EQ(ReadFile(dir.file("a/b/shot.jpg")), std::string(frame.begin(), frame.end()));
  EXPECT_FALSE(FileExists(dir.file("first/shot.jpg")));

  ASSERT_TRUE(snapshot.Request(dir.file("decoded.jpg").c_str()));
  const uint8_t plane[16 * 16] = {};
  // Raw planes take the other path: the snapshot encodes them itself before writing.
  snapshot.SaveSnapshotJpeg({plane, plane, plane, 16, 16, 16, 8, {}});
  EXPECT_FALSE(snapshot.Pending());
  const std::string file = ReadFile(dir.file("decoded.jpg"));
  const DecodedJpeg d = DecodeYcc(std::vector<uint8_t>(file.begin(), file.end()));
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.width, 16);

  // A picture the encoder refuses leaves an empty file.
  ASSERT_TRUE(snapshot.Request(dir.file("refused.jpg").c_str()));
  // Null luma makes the encoder refuse the picture.
  snapshot.SaveSnapshotJpeg({nullptr, plane, plane, 16, 16, 16, 8, {}});
  EXPECT_TRUE(FileExists(dir.file("refused.jpg")));
  EXPECT_EQ(ReadFile(dir.file("refused.jpg")), "");
}
