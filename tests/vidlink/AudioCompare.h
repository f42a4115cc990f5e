// Comparing coded-and-decoded sound with its source: ffmpeg's decoding,
// samples from WAV files and bytes, and the signal-to-noise ratio at the
// best alignment.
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

struct Match {
  size_t offset = 0;    // where `got` starts in `reference`
  size_t compared = 0;  // samples compared
  double snrDb = -100;
};

// Finds where `got` lies in `reference` (at a multiple of `step` samples,
// searching the first `maxOffset`) and returns the signal-to-noise ratio
// there, over at most `length` samples.
inline Match BestMatch(const std::vector<int16_t>& reference, const std::vector<int16_t>& got, size_t step,
                       size_t maxOffset, size_t length) {
  Match best;
  for (size_t offset = 0; offset <= maxOffset && offset < reference.size(); offset += step) {
    const size_t n = std::min({length, got.size(), reference.size() - offset});
    if (n == 0) continue;
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i) {
      const double r = reference[offset + i];
      const double d = r - got[i];
      signal += r * r;
      noise += d * d;
    }
    const double snr = noise == 0 ? 100.0 : 10.0 * std::log10(signal / noise);
    if (snr > best.snrDb) best = Match{offset, n, snr};
  }
  return best;
}

}  // namespace vimra::test
