// The voice engine against libavcodec's own G.711 and G.726 (through the
// ffmpeg program) and against itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VoiceEngine.h"
#include "Wave.h"

namespace vimra {
namespace {

using test::DataFile;
using test::ReadFile;
using test::RunProgram;

// At the 8000 samples per second given to ffmpeg below, 160 samples make the 20 ms frame the
// helpers code and decode.
constexpr int kFrameSamples = 160;

// Reads little-endian 16-bit samples, low byte first: bytes 0x34 0x12 give 0x1234. A trailing odd
// byte is dropped because the count is size / 2.
std::vector<int16_t> ToSamples(const std::string& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return s;
}

// ffmpeg's decode of a raw coded file, as 16-bit samples.
std::vector<int16_t> FfmpegDecode(std::vector<std::string> input) {
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error"};
  argv.insert(argv.end(), input.begin(), input.end());
  // Asks for raw signed 16-bit little-endian mono at 8 kHz on standard output ("-"), which
  // RunProgram captures for ToSamples.
  for (const char* a : {"-f", "s16le", "-ac", "1", "-ar", "8000", "-"}) argv.push_back(a);
  std::string out;
  EXPECT_EQ(RunProgram(argv, &out), 0);
  return ToSamples(out);
}

std::vector<std::string> RawInput(int codec, const std::string& path) {
  if (codec == kAudioG711A) return {"-f", "alaw", "-ar", "8000", "-ac", "1", "-i", path};
  if (codec == kAudioG711U) return {"-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", path};
  // Any codec other than the two G.711 ones is read as little-endian G.726, with code_size set to
  // the codec's bits per sample.
  return {"-f", "g726le", "-code_size", std::to_string(VoiceCodeBits(codec)), "-sample_rate", "8000", "-i", path};
}

std::vector<int16_t> SourceSamples() {
  WaveFormat format;
  std::vector<uint8_t> data;
  EXPECT_TRUE(ReadWavFile(DataFile("audio_8k.wav"), &format, &data));
  // EXPECT rather than ASSERT, so the samples are still returned when the format differs.
  EXPECT_EQ(format, WaveFormat{});
  return ToSamples(std::string(data.begin(), data.end()));
}

// Decodes coded bytes in 20 ms voice frames, as the receivers hand them over.
std::vector<int16_t> DecodeInFrames(int codec, const std::string& coded) {
  VoiceDecState state;
  EXPECT_EQ(HI_VOICE_DecReset(&state, codec), kVoiceOk);
  // Bytes per frame follow the code width: 160 * 4 / 8 = 80 for G.726 at 32 kbit/s, and 160 for
  // the 8-bit G.711 codes. The header counts 16-bit words, so 80 bytes are written as 40.
  const size_t frameBytes = kFrameSamples * VoiceCodeBits(codec) / 8;
  std::vector<int16_t> out;
  std::vector<uint8_t> frame(kVoiceFrameHeaderSize + frameBytes);
  int16_t pcm[kFrameSamples];
  // Only whole frames are decoded, and a trailing part is dropped. A single state is used across
  // all frames so that the codec's history carries over from frame to frame.
  for (size_t pos = 0; pos + frameBytes <= coded.size(); pos += frameBytes) {
    PutVoiceFrameHeader(frame.data(), static_cast<int>(frameBytes / 2));
    std::memcpy(frame.data() + kVoiceFrameHeaderSize, coded.data() + pos, frameBytes);
    int n = -1;
    EXPECT_EQ(HI_VOICE_DecodeFrame(&state, frame.data(), static_cast<int>(frame.size()), pcm, kFrameSamples, &n),
              kVoiceOk);
    EXPECT_EQ(n, kFrameSamples);
    out.insert(out.end(), pcm, pcm + n);
  }
  return out;
}

// Encodes in 20 ms frames, as talk does; returns the coded bytes without
// the frame headers.
std::string EncodeInFrames(int codec, const std::vector<int16_t>& pcm) {
  VoiceEncState state;
  EXPECT_EQ(HI_VOICE_EncReset(&state, codec), kVoiceOk);
  std::string coded;
  // There is room for the largest payload: 160 bytes for 8-bit G.711. G.726 needs at most 100, at
  // 5 bits.
  uint8_t frame[kVoiceFrameHeaderSize + kFrameSamples];
  for (size_t pos = 0; pos + kFrameSamples <= pcm.size(); pos += kFrameSamples) {
    int bytes = 0;
    EXPECT_EQ(HI_VOICE_EncodeFrame(&state, pcm.data() + pos, kFrameSamples, frame, sizeof frame, &bytes), kVoiceOk);
    // The first two header bytes are the 0x00 0x01 marker. A frame with them swapped is refused in
    // RefusesBadFramesAndCalls.
    EXPECT_EQ(frame[0], 0x00);
    EXPECT_EQ(frame[1], 0x01);
    EXPECT_EQ(VoiceFrameWords(frame) * 2 + kVoiceFrameHeaderSize, bytes);
    coded.append(reinterpret_cast<const char*>(frame) + kVoiceFrameHeaderSize, bytes - kVoiceFrameHeaderSize);
  }
  return coded;
}

TEST(VoiceEngine, DecodesTheSamplesLikeLibavcodec) {
  const struct {
    int codec;
    const char* file;
  } cases[] = {
      {kAudioG711A, "audio_8k.alaw"}, {kAudioG711U, "audio_8k.mulaw"}, {kAudioG726_32, "audio_8k_g726_32.g726"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = DataFile(c.file);
    const std::vector<int16_t> ours = DecodeInFrames(c.codec, ReadFile(path));
    const std::vector<int16_t> theirs = FfmpegDecode(RawInput(c.codec, path));
    // 32000 samples are four seconds at 8000 per second.
    ASSERT_EQ(ours.size(), 32000u);
    EXPECT_TRUE(ours == theirs);
  }
}

// Frame-by-frame coding must keep the codec's history: the stream equals
// what libavcodec makes of the whole file in one go, and decodes alike.
TEST(VoiceEngine, G726AtEveryRateMatchesLibavcodecBothWays) {
  test::TempDir dir;
  const std::vector<int16_t> source = SourceSamples();
  for (int codec : {kAudioG726_16, kAudioG726_24, kAudioG726_32, kAudioG726_40}) {
    SCOPED_TRACE(codec);
    const std::string path = dir.file("g726_" + std::to_string(codec));
    // The bit rate is bits per sample times 8000 samples per second, so 2 bits give "16k" and 5
    // bits give "40k".
    const std::string rate = std::to_string(VoiceCodeBits(codec) * 8) + "k";
    ASSERT_EQ(RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", DataFile("audio_8k.wav"), "-c:a",
                          "g726le", "-b:a", rate, "-f", "g726le", path},
                         nullptr),
              0);
    const std::string theirs = ReadFile(path);
    // The stream must be byte-identical, so any reset or loss of state between frames would make
    // it differ from ffmpeg's single pass.
    EXPECT_TRUE(EncodeInFrames(codec, source) == theirs);
    EXPECT_TRUE(DecodeInFrames(codec, theirs) == FfmpegDecode(RawInput(codec, path)));
  }
}

TEST(VoiceEngine, G711TablesAreStableAndClose) {
  for (int codec : {kAudioG711A, kAudioG711U}) {
    SCOPED_TRACE(codec);
    auto enc = codec == kAudioG711A ? G711LinearToAlaw : G711LinearToUlaw;
    auto dec = codec == kAudioG711A ? G711AlawToLinear : G711UlawToLinear;
    // Every decoded value is a fixed point of coding.
    for (int code = 0; code < 256; ++code) {
      const int16_t v = dec(static_cast<uint8_t>(code));
      ASSERT_EQ(dec(enc(v)), v) << "code " << code;
    }
    // Every input comes back within its segment's half step (plus the clip
    // at the top of mu-law).
    for (int x = -32768; x <= 32767; ++x) {
      const int back = dec(enc(static_cast<int16_t>(x)));
      // The allowed error grows with the magnitude: x = 1000 may come back within 78, and x =
      // 32767 within 2063.
      ASSERT_LE(std::abs(back - x), std::abs(x) / 16 + 16) << "sample " << x;
    }
  }
}

// Gives 10·log10 of signal energy over error energy, taken over the shorter of the two vectors.
// The noise is floored at 1, so identical inputs give a finite value instead of a division by
// zero.
double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < ref.size() && i < got.size(); ++i) {
    signal += double(ref[i]) * ref[i];
    noise += (double(ref[i]) - got[i]) * (double(ref[i]) - got[i]);
  }
  return 10 * std::log10(signal / std::max(noise, 1.0));
}

TEST(VoiceEngine, RoundTripKeepsTheSpeech) {
  const std::vector<int16_t> source = SourceSamples();
  const struct {
    int codec;
    double minSnr;
  } cases[] = {{kAudioG711A, 34},   {kAudioG711U, 34},   {kAudioG726_16, 14},
               {kAudioG726_24, 21}, {kAudioG726_32, 27}, {kAudioG726_40, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    const std::vector<int16_t> back = DecodeInFrames(c.codec, EncodeInFrames(c.codec, source));
    ASSERT_EQ(back.size(), source.size());
    EXPECT_GT(SnrDb(source, back), c.minSnr);
  }
}

TEST(VoiceEngine, RefusesBadFramesAndCalls) {
  VoiceDecState dec;
  uint8_t frame[8 + 160] = {};
  int16_t pcm[200];
  int n = 0;
  // A state that was never reset holds no codec and is refused, and so are codec numbers 3 and 0.
  EXPECT_EQ(HI_VOICE_DecodeFrame(&dec, frame, sizeof frame, pcm, 200, &n), kVoiceBadCodec);  // never reset
  EXPECT_EQ(HI_VOICE_DecReset(&dec, 3), kVoiceBadCodec);
  EXPECT_EQ(HI_VOICE_DecReset(&dec, 0), kVoiceBadCodec);
  ASSERT_EQ(HI_VOICE_DecReset(&dec, kAudioG711U), kVoiceOk);

  const struct {
    const char* name;
    uint8_t b0, b1;
    int words;
    int held;
    int room;
    int expect;
    int samples;
  } cases[] = {
      {"whole frame", 0x00, 0x01, 80, 164, 200, kVoiceOk, 160},
      {"extra bytes held", 0x00, 0x01, 4, 164, 200, kVoiceOk, 8},
      {"empty frame", 0x00, 0x01, 0, 4, 0, kVoiceOk, 0},
      {"wrong marker", 0x01, 0x00, 80, 164, 200, kVoiceBadFrame, 0},
      {"negative count", 0x00, 0x01, -1, 164, 200, kVoiceBadFrame, 0},
      {"count past the data", 0x00, 0x01, 81, 164, 200, kVoiceBadFrame, 0},
      {"count 2000", 0x00, 0x01, 2000, 164, 200, kVoiceBadFrame, 0},
      {"header only", 0x00, 0x01, 80, 3, 200, kVoiceBadFrame, 0},
      {"output too small", 0x00, 0x01, 80, 164, 159, kVoiceNoRoom, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutVoiceFrameHeader(frame, c.words);
    frame[0] = c.b0;
    frame[1] = c.b1;
    // n is preset to -1, so the check shows that it is set even when the frame is refused: to 0 in
    // every refused case.
    n = -1;
    EXPECT_EQ(HI_VOICE_DecodeFrame(&dec, frame, c.held, pcm, c.room, &n), c.expect);
    EXPECT_EQ(n, c.samples);
  }

  VoiceEncState enc;
  int bytes = -1;
  const int16_t silence[161] = {};
  EXPECT_EQ(HI_VOICE_EncodeFrame(&enc, silence, 160, frame, sizeof frame, &bytes), kVoiceBadCodec);
  ASSERT_EQ(HI_VOICE_EncReset(&enc, kAudioG726_24), kVoiceOk);
  // G.726-24 uses 3 bits per sample. 161 samples give 483 bits, which is not a whole number of
  // 16-bit words, while 160 give 480 bits: 60 bytes, or 30 words. With the 4-byte header that
  // makes 64 bytes, so a room of 63 is refused and 64 fits.
  EXPECT_EQ(HI_VOICE_EncodeFrame(&enc, silence, 161, frame, sizeof frame, &bytes), kVoiceBadFrame);  // not whole words
  EXPECT_EQ(HI_VOICE_EncodeFrame(&enc, silence, 160, frame, 63, &bytes), kVoiceNoRoom);
  EXPECT_EQ(HI_VOICE_EncodeFrame(&enc, silence, 160, frame, 64, &bytes), kVoiceOk);
  EXPECT_EQ(bytes, 64);
  EXPECT_EQ(VoiceFrameWords(frame), 30);
}

}  // namespace
}  // namespace vimra
