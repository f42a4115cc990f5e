// Comparing coded-and-decoded sound with its source: ffmpeg's decoding,
// samples from WAV files and bytes, and the signal-to-noise ratio of sound
// matched to its source frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "TestSupport.h"
#include "Wave.h"

namespace vimra::test {

// ffmpeg's decoding of a raw audio sample to 16-bit PCM.
inline std::string FfmpegPcm(const std::vector<std::string>& inputArgs) {
  std::vector<std::string> argv = {"ffmpeg", "-v", "error"};
  argv.insert(argv.end(), inputArgs.begin(), inputArgs.end());
  argv.insert(argv.end(), {"-f", "s16le", "-ac", "1", "-"});
  std::string pcm;
  EXPECT_EQ(RunProgram(argv, &pcm), 0);
  return pcm;
}

inline std::vector<int16_t> SamplesOf(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(GetLe16(&bytes[2 * i]));
  return out;
}

inline std::vector<uint8_t> BytesOf(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) PutLe16(&out[2 * i], static_cast<uint16_t>(samples[i]));
  return out;
}

// The 8 kHz mono 16-bit samples of a WAV file; empty when it is missing or
// of another format.
inline std::vector<int16_t> WavSamples(const std::string& path) {
  WaveFormat format;
  std::vector<uint8_t> data;
  if (!ReadWavFile(path, &format, &data) || !(format == WaveFormat{})) return {};
  return SamplesOf(data);
}

// Sound that passed a queue which keeps whole frames of `frame` samples in
// order but drops some when its reader falls behind (a loaded machine):
// each frame of `got` is matched to a frame of `reference` after the one
// before it, at most `maxSkip` frames further on. The walk ends with `got`,
// with `reference`, or at a frame that is none of those (under 10 dB
// signal-to-noise: what came after the reference ended).
struct FramesMatch {
  size_t frames = 0;      // frames of `got` matched
  size_t firstFrame = 0;  // the reference frame the first of them matched
  double snrDb = -100;    // over every matched frame
};

inline FramesMatch MatchFramesInOrder(const std::vector<int16_t>& reference, const std::vector<int16_t>& got,
                                      size_t frame, size_t maxSkip) {
  FramesMatch m;
  double signal = 0, noise = 0;
  const size_t referenceFrames = reference.size() / frame;
  size_t next = 0;  // the earliest reference frame the next frame of `got` may be
  for (size_t j = 0; (j + 1) * frame <= got.size() && next < referenceFrames; ++j) {
    size_t bestFrame = next;
    double bestNoise = -1, bestSignal = 0;
    for (size_t k = next; k < referenceFrames && k <= next + maxSkip; ++k) {
      double s = 0, n = 0;
      for (size_t i = 0; i < frame; ++i) {
        const double r = reference[k * frame + i];
        const double d = r - got[j * frame + i];
        s += r * r;
        n += d * d;
      }
      if (bestNoise < 0 || n < bestNoise) {
        bestFrame = k;
        bestNoise = n;
        bestSignal = s;
      }
    }
    if (bestNoise * 10 > bestSignal) break;
    if (m.frames == 0) m.firstFrame = bestFrame;
    signal += bestSignal;
    noise += bestNoise;
    ++m.frames;
    next = bestFrame + 1;
  }
  if (m.frames > 0) m.snrDb = noise == 0 ? 100.0 : 10.0 * std::log10(signal / noise);
  return m;
}

}  // namespace vimra::test
